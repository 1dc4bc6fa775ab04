#include "platform/net/CurlHttp.h"

#include <curl/curl.h>

#include <mutex>

#include "engine/Log.h"

namespace platform {

struct CurlHttp::Multi {
  CURLM* handle = nullptr;
  ~Multi() {
    if (handle) curl_multi_cleanup(handle);
  }
};

namespace {

constexpr std::size_t kMaxHeaderBytes = 64 << 10;

class CurlRequest final : public engine::HttpRequest {
 public:
  CurlRequest(std::shared_ptr<CurlHttp::Multi> multi, std::string url, engine::HttpLimits limits)
      : multi_(std::move(multi)), url_(std::move(url)), limits_(limits) {}
  ~CurlRequest() override {
    if (!easy_) return;
    if (running_ && multi_->handle) curl_multi_remove_handle(multi_->handle, easy_);  // cancels it
    curl_easy_cleanup(easy_);
  }

  bool start() {
    easy_ = curl_easy_init();
    if (!easy_) return fail("cannot create a request");
    errorText_[0] = '\0';
    curl_easy_setopt(easy_, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(easy_, CURLOPT_PRIVATE, this);
    curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, errorText_);
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);  // no alarm signals in a game process
    curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy_, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(easy_, CURLOPT_USERAGENT, "Moolark");
    curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits_.connectSeconds * 1000));
    curl_easy_setopt(easy_, CURLOPT_TIMEOUT_MS, static_cast<long>(limits_.totalSeconds * 1000));
    // The body is not looked at: its first bytes are dropped, and then the transfer stops.
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t count, void* self) -> size_t {
      auto* request = static_cast<CurlRequest*>(self);
      request->bodyBytes_ += size * count;
      if (request->bodyBytes_ <= request->limits_.bodyBytes) return size * count;
      request->enoughBody_ = true;
      return 0;  // stops the transfer
    });
    curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, +[](char*, size_t size, size_t count, void* self) -> size_t {
      auto* request = static_cast<CurlRequest*>(self);
      request->headerBytes_ += size * count;
      return request->headerBytes_ <= kMaxHeaderBytes ? size * count : 0;
    });
    const CURLMcode added = curl_multi_add_handle(multi_->handle, easy_);
    if (added != CURLM_OK) return fail(curl_multi_strerror(added));
    running_ = true;
    return true;
  }

  /// The transfer ended with `code`.
  void finish(CURLcode code) {
    running_ = false;
    curl_multi_remove_handle(multi_->handle, easy_);
    done_ = true;
    if (code == CURLE_WRITE_ERROR && enoughBody_) code = CURLE_OK;  // stopped on purpose, status known
    if (code == CURLE_WRITE_ERROR && headerBytes_ > kMaxHeaderBytes) {
      error_ = "the answer's headers run over " + std::to_string(kMaxHeaderBytes >> 10) + " KiB";
      failed_ = true;
      return;
    }
    if (code != CURLE_OK) {
      error_ = errorText_[0] ? errorText_ : curl_easy_strerror(code);
      failed_ = true;
      return;
    }
    long status = 0;
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
    status_ = static_cast<int>(status);
    failed_ = status_ >= 400;
    if (failed_) error_ = "HTTP status " + std::to_string(status_);
  }

  bool done() const override { return done_; }
  bool failed() const override { return failed_; }
  int status() const override { return status_; }
  std::string error() const override { return error_; }

 private:
  bool fail(const std::string& why) {
    done_ = failed_ = true;
    error_ = why;
    return false;
  }

  std::shared_ptr<CurlHttp::Multi> multi_;
  std::string url_;
  engine::HttpLimits limits_;
  std::size_t bodyBytes_ = 0, headerBytes_ = 0;
  bool enoughBody_ = false;
  CURL* easy_ = nullptr;
  char errorText_[CURL_ERROR_SIZE];
  bool running_ = false, done_ = false, failed_ = false;
  int status_ = 0;
  std::string error_;
};

}  // namespace

CurlHttp::CurlHttp(engine::HttpLimits limits) : HttpClient(limits), multi_(std::make_shared<Multi>()) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  multi_->handle = curl_multi_init();
  if (!multi_->handle) engine::log::write("HTTP", "cannot start libcurl; every request fails");
}

CurlHttp::~CurlHttp() = default;

std::shared_ptr<engine::HttpRequest> CurlHttp::get(const std::string& url) {
  auto request = std::make_shared<CurlRequest>(multi_, url, limits());
  if (!multi_->handle || !request->start())
    engine::log::write("HTTP", "GET '" + url + "' not started [" + request->error() + "]");
  return request;
}

void CurlHttp::poll() {
  if (!multi_->handle) return;
  int running = 0;
  const CURLMcode code = curl_multi_perform(multi_->handle, &running);
  if (code != CURLM_OK) engine::log::write("HTTP", std::string("libcurl [") + curl_multi_strerror(code) + "]");
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_->handle, &left)) {
    if (message->msg != CURLMSG_DONE) continue;
    CurlRequest* request = nullptr;
    curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &request);
    if (request) request->finish(message->data.result);
  }
}

}  // namespace platform

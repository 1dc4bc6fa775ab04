/*
 * Runs HTTP GET requests through libcurl's multi interface without blocking the caller. get()
 * loads libcurl on first use, creates a request and adds it to the shared multi handle; nothing is
 * transferred until poll() is called. Each poll() moves the transfers on and hands finished ones
 * to their request's finish(), which settles status and error. A request that cannot start is
 * still returned, already done and failed. Requests share ownership of the multi handle with the
 * client, so they may outlive it.
 */
#include "platform/net/CurlHttp.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <mutex>

#include "engine/Log.h"

namespace platform {

namespace {

/// libcurl, opened at the first request rather than with the program: it and the TLS,
/// compression and directory libraries it stands on cost every start several milliseconds,
/// and most runs ask for nothing.
struct CurlApi {
  // Taking the types from curl.h lets the compiler check calls through these pointers as if the
  // library were linked.
  decltype(&curl_global_init) global_init = nullptr;
  decltype(&curl_multi_init) multi_init = nullptr;
  decltype(&curl_multi_cleanup) multi_cleanup = nullptr;
  decltype(&curl_multi_add_handle) multi_add_handle = nullptr;
  decltype(&curl_multi_remove_handle) multi_remove_handle = nullptr;
  decltype(&curl_multi_perform) multi_perform = nullptr;
  decltype(&curl_multi_info_read) multi_info_read = nullptr;
  decltype(&curl_multi_strerror) multi_strerror = nullptr;
  decltype(&curl_easy_init) easy_init = nullptr;
  decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&curl_easy_setopt) easy_setopt = nullptr;
  decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&curl_easy_strerror) easy_strerror = nullptr;

  /// The library, loaded and set up once; nullptr (logged once) when it cannot be.
  static const CurlApi* get() {
    static CurlApi api;
    static bool loaded = false;
    static std::once_flag once;
    // Runs once per process whatever the outcome, so a failed load is not tried again.
    std::call_once(once, [] { loaded = api.load(); });
    return loaded ? &api : nullptr;
  }

 private:
  bool load() {
    // RTLD_NOW makes unresolved functions fail here rather than in the middle of a request;
    // RTLD_LOCAL keeps the library's symbols from serving other libraries.
    void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      engine::log::write("HTTP", std::string("cannot load libcurl; every request fails [") + dlerror() + "]");
      return false;
    }
    bool found = true;
    auto bind = [&](auto& function, const char* name) {
      function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
      // One missing function makes the whole table unusable, and later successes do not reset
      // this.
      found = found && function;
    };
    bind(global_init, "curl_global_init");
    bind(multi_init, "curl_multi_init");
    bind(multi_cleanup, "curl_multi_cleanup");
    bind(multi_add_handle, "curl_multi_add_handle");
    bind(multi_remove_handle, "curl_multi_remove_handle");
    bind(multi_perform, "curl_multi_perform");
    bind(multi_info_read, "curl_multi_info_read");
    bind(multi_strerror, "curl_multi_strerror");
    bind(easy_init, "curl_easy_init");
    bind(easy_cleanup, "curl_easy_cleanup");
    bind(easy_setopt, "curl_easy_setopt");
    bind(easy_getinfo, "curl_easy_getinfo");
    bind(easy_strerror, "curl_easy_strerror");
    if (!found) {
      engine::log::write("HTTP", "cannot load libcurl; every request fails [a function is missing from libcurl.so.4]");
      return false;  // the library stays loaded: unloading a library that may have started threads is unsafe
    }
    // libcurl needs this before its other functions are used; call_once in get() ensures that
    // order.
    if (global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      engine::log::write("HTTP", "cannot start libcurl; every request fails");
      return false;
    }
    return true;
  }
};

}  // namespace

// The multi handle and the function table it needs for cleanup. It goes with its last owner,
// client or request, by which time each request has removed its own transfer.
struct CurlHttp::Multi {
  const CurlApi* curl = nullptr;
  CURLM* handle = nullptr;
  ~Multi() {
    if (handle) curl->multi_cleanup(handle);
  }
};

namespace {

constexpr std::size_t kMaxHeaderBytes = 64 << 10;

// One transfer, either refused or started, and later ended by finish(). libcurl holds its address
// for the callbacks, so the object must stay in place while the transfer runs; destroying it
// earlier cancels the transfer.
class CurlRequest final : public engine::HttpRequest {
 public:
  CurlRequest(std::shared_ptr<CurlHttp::Multi> multi, std::string url, engine::HttpLimits limits)
      : multi_(std::move(multi)), url_(std::move(url)), limits_(limits) {}
  ~CurlRequest() override {
    // A refused request has no easy handle and perhaps no function table either, so curl() must
    // not be reached.
    if (!easy_) return;
    // The handle has to leave the multi handle before it is cleaned up.
    if (running_ && multi_->handle) curl().multi_remove_handle(multi_->handle, easy_);  // cancels it
    curl().easy_cleanup(easy_);
  }

  bool start() {
    // Needs ready() to have succeeded, as both the function table and the multi handle are used.
    easy_ = curl().easy_init();
    if (!easy_) return fail("cannot create a request");
    errorText_[0] = '\0';
    curl().easy_setopt(easy_, CURLOPT_URL, url_.c_str());
    // Lets poll() get from a finished easy handle back to this object.
    curl().easy_setopt(easy_, CURLOPT_PRIVATE, this);
    curl().easy_setopt(easy_, CURLOPT_ERRORBUFFER, errorText_);
    curl().easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);  // no alarm signals in a game process
    curl().easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl().easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl().easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 1L);
    curl().easy_setopt(easy_, CURLOPT_MAXREDIRS, 10L);
    curl().easy_setopt(easy_, CURLOPT_USERAGENT, "Moolark");
    curl().easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits_.connectSeconds * 1000));
    curl().easy_setopt(easy_, CURLOPT_TIMEOUT_MS, static_cast<long>(limits_.totalSeconds * 1000));
    // The body is not looked at: its first bytes are dropped, and then the transfer stops.
    curl().easy_setopt(easy_, CURLOPT_WRITEDATA, this);
    // Returning fewer bytes than were offered makes libcurl end the transfer with a write error.
    // With a limit of 1000, a first piece of 600 is accepted and a second brings the count to
    // 1200, which returns 0 and sets enoughBody_.
    curl().easy_setopt(
        easy_, CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t count, void* self) -> size_t {
          auto* request = static_cast<CurlRequest*>(self);
          request->bodyBytes_ += size * count;
          if (request->bodyBytes_ <= request->limits_.bodyBytes) return size * count;
          request->enoughBody_ = true;
          return 0;  // stops the transfer
        });
    curl().easy_setopt(easy_, CURLOPT_HEADERDATA, this);
    // The count is not reset between answers, so the headers of followed redirects add to the same
    // total.
    curl().easy_setopt(
        easy_, CURLOPT_HEADERFUNCTION, +[](char*, size_t size, size_t count, void* self) -> size_t {
          auto* request = static_cast<CurlRequest*>(self);
          request->headerBytes_ += size * count;
          return request->headerBytes_ <= kMaxHeaderBytes ? size * count : 0;
        });
    const CURLMcode added = curl().multi_add_handle(multi_->handle, easy_);
    // The easy handle stays with the object and is freed by the destructor; running_ is still
    // false, so it is not removed from the multi handle.
    if (added != CURLM_OK) return fail(curl().multi_strerror(added));
    running_ = true;
    return true;
  }

  /// The transfer ended with `code`.
  void finish(CURLcode code) {
    running_ = false;
    curl().multi_remove_handle(multi_->handle, easy_);
    done_ = true;
    // Both callbacks stop a transfer with the same code, so enoughBody_ tells a full body from
    // oversized headers. This has to come before the error checks below.
    if (code == CURLE_WRITE_ERROR && enoughBody_) code = CURLE_OK;  // stopped on purpose, status known
    if (code == CURLE_WRITE_ERROR && headerBytes_ > kMaxHeaderBytes) {
      error_ = "the answer's headers run over " + std::to_string(kMaxHeaderBytes >> 10) + " KiB";
      failed_ = true;
      return;
    }
    if (code != CURLE_OK) {
      // The buffer holds the more detailed message when libcurl wrote one; start() emptied it so
      // that this test works.
      error_ = errorText_[0] ? errorText_ : curl().easy_strerror(code);
      failed_ = true;
      return;
    }
    long status = 0;
    curl().easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
    status_ = static_cast<int>(status);
    // Redirects are followed, so this is the status of the last answer: 404 counts as failed
    // although the transfer itself succeeded, and 204 does not.
    failed_ = status_ >= 400;
    if (failed_) error_ = "HTTP status " + std::to_string(status_);
  }

  /// Done and failed without starting.
  void refuse(const std::string& why) { fail(why); }

  bool done() const override { return done_; }
  bool failed() const override { return failed_; }
  int status() const override { return status_; }
  std::string error() const override { return error_; }

 private:
  // Valid only once ready() has filled in the function table.
  const CurlApi& curl() const { return *multi_->curl; }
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

CurlHttp::CurlHttp(engine::HttpLimits limits) : HttpClient(limits), multi_(std::make_shared<Multi>()) {}

CurlHttp::~CurlHttp() = default;

bool CurlHttp::ready() {
  // started_ remembers a failed attempt, so later requests are refused at once without another try
  // or log line.
  if (multi_->handle || started_) return multi_->handle != nullptr;
  started_ = true;
  multi_->curl = CurlApi::get();
  if (multi_->curl) multi_->handle = multi_->curl->multi_init();
  if (multi_->curl && !multi_->handle) engine::log::write("HTTP", "cannot start libcurl; every request fails");
  return multi_->handle != nullptr;
}

std::shared_ptr<engine::HttpRequest> CurlHttp::get(const std::string& url) {
  // Created before libcurl is ready so that a failure can be reported through it; the shared Multi
  // is filled in afterwards.
  auto request = std::make_shared<CurlRequest>(multi_, url, limits());
  if (!ready()) request->refuse("libcurl is not there");
  // A refused request has already failed, which keeps start() from running without libcurl.
  if (request->failed() || !request->start())
    engine::log::write("HTTP", "GET '" + url + "' not started [" + request->error() + "]");
  return request;
}

void CurlHttp::poll() {
  if (!multi_->handle) return;
  int running = 0;
  const CurlApi& curl = *multi_->curl;
  // Does what can be done now and returns without waiting. The body and header callbacks run
  // inside this call.
  const CURLMcode code = curl.multi_perform(multi_->handle, &running);
  if (code != CURLM_OK) engine::log::write("HTTP", std::string("libcurl [") + curl.multi_strerror(code) + "]");
  int left = 0;
  while (CURLMsg* message = curl.multi_info_read(multi_->handle, &left)) {
    if (message->msg != CURLMSG_DONE) continue;
    CurlRequest* request = nullptr;
    curl.easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &request);
    // finish() takes the result by value, because removing the easy handle there invalidates the
    // message.
    if (request) request->finish(message->data.result);
  }
}

}  // namespace platform

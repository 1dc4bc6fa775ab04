#include "platform/web/FetchHttp.h"

#include <emscripten.h>

#include <cctype>

namespace platform {

namespace {

// The page keeps each request's state under its id until it is dropped.
EM_JS(int, fetchStart, (const char* url, int totalMs),
      { return Module.moolarkFetch.start(UTF8ToString(url), totalMs); });
// 0 while running; 1 done with a response (status in *status), 2 failed (text in *error).
EM_JS(int, fetchState, (int id, int* status, char* error, int errorSize), {
  const s = Module.moolarkFetch.state(id);
  if (!s) return 2;
  HEAP32[status >> 2] = s.status;
  stringToUTF8(s.error || "", error, errorSize);
  return s.state;
});
EM_JS(void, fetchDrop, (int id), { Module.moolarkFetch.drop(id); });

bool isHttpAddress(const std::string& url) {
  std::string scheme;
  for (const char c : url.substr(0, url.find(':')))
    scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return (scheme == "http" || scheme == "https") && url.find(':') != std::string::npos;
}

}  // namespace

struct FetchHttp::Request final : engine::HttpRequest {
  int id = 0;  // 0: never started
  bool done_ = false, failed_ = false;
  int status_ = 0;
  std::string error_;

  ~Request() override {
    if (id) fetchDrop(id);  // aborts it if it still runs
  }
  bool done() const override { return done_; }
  bool failed() const override { return failed_; }
  int status() const override { return status_; }
  std::string error() const override { return error_; }

  /// False once finished.
  bool update() {
    int status = 0;
    char error[256] = {};
    const int state = fetchState(id, &status, error, sizeof error);
    if (state == 0) return true;
    done_ = true;
    status_ = status;
    // An answer with status 400 or above counts as failed, though its status is kept.
    failed_ = state == 2 || status >= 400;
    error_ = state == 2 ? error : failed_ ? "HTTP status " + std::to_string(status) : "";
    return false;
  }
};

FetchHttp::FetchHttp(engine::HttpLimits limits) : HttpClient(limits) {}
FetchHttp::~FetchHttp() = default;

std::shared_ptr<engine::HttpRequest> FetchHttp::get(const std::string& url) {
  auto request = std::make_shared<Request>();
  if (!isHttpAddress(url)) {
    request->done_ = request->failed_ = true;
    request->error_ = "only http and https addresses are fetched";
    return request;
  }
  // The browser connects as it sees fit: the time limit is on the whole request.
  request->id = fetchStart(url.c_str(), static_cast<int>(limits().totalSeconds * 1000));
  running_.emplace(request->id, request);
  return request;
}

void FetchHttp::poll() {
  for (auto it = running_.begin(); it != running_.end();) {
    const auto request = it->second.lock();
    if (!request || !request->update()) it = running_.erase(it);
    else ++it;
  }
}

}  // namespace platform

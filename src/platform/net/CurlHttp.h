#pragma once
// HTTP GET on libcurl's multi interface, the library loaded at the first request: requests
// never block; poll() moves them all on once per frame. Only http and https are spoken,
// redirects included (a probe address that is a setting must not turn into a file read).
// Each request keeps to the client's limits: it fails once out of time, and reads no more of
// an answer than its status, its headers (at most 64 KiB) and the first bytes of its body.
#include <memory>
#include <string>

#include "engine/Http.h"

namespace platform {

class CurlHttp final : public engine::HttpClient {
 public:
  explicit CurlHttp(engine::HttpLimits limits = {});
  ~CurlHttp() override;
  CurlHttp(const CurlHttp&) = delete;
  CurlHttp& operator=(const CurlHttp&) = delete;

  /// A request that cannot even be set up (libcurl out of memory) is done and failed at once.
  std::shared_ptr<engine::HttpRequest> get(const std::string& url) override;
  void poll() override;

  struct Multi;

 private:
  /// libcurl loaded and its multi handle made, at the first request; false (logged) when not.
  bool ready();

  std::shared_ptr<Multi> multi_;  // shared with the requests, which may outlive the client
  bool started_ = false;          // ready() has been tried
};

}  // namespace platform

#pragma once
// HTTP GET through the browser's fetch(). The browser allows a page to read the answer of
// another site only when that site says so (CORS); otherwise the request is made again in
// "no-cors" mode, whose answer is opaque: it tells that the site was reached, not its status,
// and counts as a success with status 0. Only http and https addresses are fetched. A request
// fails once the client's time limit is out, and the body of an answer is not read.
#include <memory>
#include <string>
#include <unordered_map>

#include "engine/Http.h"

namespace platform {

class FetchHttp final : public engine::HttpClient {
 public:
  explicit FetchHttp(engine::HttpLimits limits = {});
  ~FetchHttp() override;
  FetchHttp(const FetchHttp&) = delete;
  FetchHttp& operator=(const FetchHttp&) = delete;

  std::shared_ptr<engine::HttpRequest> get(const std::string& url) override;
  void poll() override;

  struct Request;

 private:
  std::unordered_map<int, std::weak_ptr<Request>> running_;
};

}  // namespace platform

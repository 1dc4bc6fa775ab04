#pragma once
// HTTP GET requests that run while the frame loop goes on. The platform's client advances
// every request once per frame (Runtime::runFrame); a frame task waits on done().
#include <cstddef>
#include <memory>
#include <string>

namespace engine {

/// What a client allows each request: a server that accepts and never answers, or answers
/// without end, costs a few seconds and a few kilobytes, not a request pending for ever.
struct HttpLimits {
  double connectSeconds = 3;         ///< to reach the server
  double totalSeconds = 5;           ///< for the whole request, redirects included
  std::size_t bodyBytes = 16 << 10;  ///< of the answer's body read; the rest is not fetched
};

class HttpRequest {
 public:
  virtual ~HttpRequest() = default;
  /// The request has finished, with or without an error.
  virtual bool done() const = 0;
  /// Finished with a failed connection (no network, unknown or unreachable host) or with a
  /// response status of 400 or above.
  virtual bool failed() const = 0;
  /// The response status; 0 when no response came.
  virtual int status() const = 0;
  /// The client's own text for a failure ("" when none).
  virtual std::string error() const = 0;
};

class HttpClient {
 public:
  explicit HttpClient(HttpLimits limits = {}) : limits_(limits) {}
  virtual ~HttpClient() = default;
  /// Every request is done within limits().totalSeconds (failed when it ran out of time).
  const HttpLimits& limits() const { return limits_; }
  /// Starts a GET of `url`; never blocks. Dropping the handle cancels the request.
  virtual std::shared_ptr<HttpRequest> get(const std::string& url) = 0;
  /// Moves every running request on without blocking; the runtime calls this once per frame.
  virtual void poll() = 0;

 private:
  HttpLimits limits_;
};

}  // namespace engine

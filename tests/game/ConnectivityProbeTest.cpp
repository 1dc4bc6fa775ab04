// The connectivity probe on libcurl against a real HTTP server on 127.0.0.1: the status
// decides the answer, a closed port answers false, and frames keep running while it waits.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "engine/Component.h"
#include "engine/Node.h"
#include "engine/Runtime.h"
#include "engine/Scene.h"
#include "platform/net/CurlHttp.h"
#include "support/TestSupport.h"
#include "ui/SFun.h"

namespace {

/// A one-thread HTTP/1.1 server on an ephemeral loopback port: /ok 200, /missing 404,
/// /moved 302 to /ok, /held 200 once release() is called, /silent never answers, /endless
/// 200 with a body of a gigabyte that it sends until the reader hangs up. It stops with the
/// object.
class LoopbackServer {
 public:
  // Binding with port 0 lets the kernel pick a free port, and getsockname() reads the number back
  // into `a`. port_ is stored before the thread starts, so url() is usable as soon as the object
  // exists. When a call fails the constructor returns early, leaving port_ at 0 and thread_ not
  // joinable, which is why the destructor checks joinable().
  LoopbackServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener_, 8) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return;
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  // The join comes before the close because serve() polls and accepts on listener_. recv() and
  // send() in that thread block, so the join can also wait for a connected client to send
  // something or hang up.
  ~LoopbackServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  void release() { released_ = true; }
  int requests() const { return requests_; }
  /// Bytes of /endless's body sent before the reader hung up.
  std::size_t sent() const { return sent_; }
  bool hungUp() const { return hungUp_; }

 private:
  void serve() {
    while (!stop_) {
      // The 20 ms timeout brings the loop back to stop_ even when nobody connects.
      pollfd p{listener_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const int client = ::accept(listener_, nullptr, nullptr);
      if (client < 0) continue;
      std::string request;
      char buffer[1024];
      // A request can arrive in pieces, so it is collected until the blank line that ends the
      // headers, or until the peer closes.
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, static_cast<std::size_t>(n));
      }
      // Counted before the path is looked at, so a request to /held shows in requests() while its
      // answer is still being withheld.
      ++requests_;
      // For "GET /ok HTTP/1.1" the path starts at index 4 and the next space is at 7, so 7 - 4 = 3
      // characters give "/ok".
      const std::string path = request.substr(4, request.find(' ', 4) - 4);
      std::string status = "200 OK", extra;
      if (path == "/missing") status = "404 Not Found";
      // The comma joins both assignments into one statement, so the Location header is set under
      // the same condition as the status.
      if (path == "/moved") status = "302 Found", extra = "Location: /ok\r\n";
      if (path == "/held")  // bounded: a test that never releases still ends
        for (int i = 0; i < 250 && !released_ && !stop_; ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (path == "/silent") {  // until the client hangs up
        pollfd c{client, POLLIN, 0};
        // poll() returns 0 for each 20 ms without an event and something else once the client
        // closes, which ends the wait. 250 rounds bound it to about five seconds.
        for (int i = 0; i < 250 && !stop_ && ::poll(&c, 1, 20) == 0; ++i) {
        }
        ::close(client);
        continue;
      }
      if (path == "/endless") {
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 1073741824\r\n\r\n";
        ::send(client, head.data(), head.size(), MSG_NOSIGNAL);
        const std::string block(64 << 10, 'x');
        // send() blocks while the socket buffers are full and fails once the reader has closed.
        // MSG_NOSIGNAL turns that failure into a return value where SIGPIPE would end the test
        // program. The bound 1 << 30 equals the announced Content-Length of 1073741824.
        while (!stop_ && sent_ < (1 << 30) && ::send(client, block.data(), block.size(), MSG_NOSIGNAL) > 0)
          sent_ += block.size();
        ::close(client);
        // Set after the loop, when this request adds nothing more to sent_, so a test waits for
        // hungUp() before it reads sent().
        hungUp_ = true;
        continue;
      }
      // Each connection carries one request, hence "Connection: close". A client that follows
      // /moved therefore connects a second time for /ok.
      const std::string response =
          "HTTP/1.1 " + status + "\r\n" + extra + "Content-Length: 2\r\nConnection: close\r\n\r\nok";
      ::send(client, response.data(), response.size(), MSG_NOSIGNAL);
      ::close(client);
    }
  }

  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  // These flags and the counters below are shared between the test's thread and the server thread,
  // so they are atomic.
  std::atomic<bool> stop_{false}, released_{false}, hungUp_{false};
  std::atomic<int> requests_{0};
  std::atomic<std::size_t> sent_{0};
};

/// A port on which nothing listens: bound once, then let go.
int closedPort() {
  // The socket is bound but listen() is not called. The kernel's choice of port is read back
  // before the close.
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(s);
  return ntohs(a.sin_port);
}

struct Probe {
  explicit Probe(engine::HttpLimits limits = {}) : http(limits), runtime(engine::RuntimeConfig{}, services()) {
    host = runtime.scenes()
               .persistentScene()
               .addRoot(std::make_unique<engine::Node>("host"))
               ->addComponent<engine::Component>();
  }
  // Called from the initialiser list while runtime is being built. It may use http, which is
  // declared first and so already constructed, but not host or runtime.
  engine::RuntimeServices services() {
    engine::RuntimeServices s;
    s.http = &http;
    return s;
  }
  /// Starts the probe of `address`; the answer lands in `answer`.
  void start(const std::string& address) {
    // The address is shared by all probes and keeps its value after the test, so it is set before
    // each start. The callback captures `this`, so the Probe must stay in place while the task can
    // still answer.
    SFun::probeAddress = address;
    host->startTask(SFun::checkInternetConnection([this](bool ok) {
      EXPECT_FALSE(answer.has_value()) << "the probe answers once";
      answer = ok;
    }));
  }
  /// Runs frames until the probe answers (at most about five seconds of wall time).
  void runUntilAnswered() {
    for (int i = 0; i < 2500 && !answer; ++i) {
      runtime.runFrame(1.0f / 60);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  // The order of these two matters: the runtime holds a pointer to http, so http is built before
  // it and destroyed after it.
  platform::CurlHttp http;
  engine::Runtime runtime;
  engine::Component* host = nullptr;
  std::optional<bool> answer;
};

}  // namespace

TEST(ConnectivityProbeTest, AnswersFromTheResponseStatusOrTheConnection) {
  LoopbackServer server;
  const std::pair<std::string, bool> cases[] = {
      {server.url("/ok"), true},       {server.url("/missing"), false},
      {server.url("/moved"), true},    {"http://127.0.0.1:" + std::to_string(closedPort()) + "/", false},
      {"file:///etc/hostname", false},  // only http and https are spoken
  };
  for (const auto& [address, expected] : cases) {
    // A new Probe for each case starts with an empty answer, which the callback in start() insists
    // on. The server is shared by all cases.
    Probe probe;
    probe.start(address);
    probe.runUntilAnswered();
    ASSERT_TRUE(probe.answer.has_value()) << address;
    EXPECT_EQ(*probe.answer, expected) << address;
  }
}

TEST(ConnectivityProbeTest, LibcurlIsLoadedAtTheFirstRequestNotWithTheProgram) {
  auto loaded = [] {
    // RTLD_NOLOAD yields a handle only if the library is already in the process. That handle adds
    // a reference, so dlclose() gives it back and the check does not keep the library loaded.
    void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_NOLOAD);
    if (library) dlclose(library);
    return library != nullptr;
  };
  // Loading is a property of the whole process: with libcurl already present, the checks below
  // would prove nothing, so the test stops here.
  ASSERT_FALSE(loaded()) << "the test program itself brings libcurl";
  LoopbackServer server;
  Probe probe;
  probe.runtime.runFrame(1.0f / 60);
  probe.http.poll();
  EXPECT_FALSE(loaded()) << "a run that asks for nothing never loads it";
  probe.start(server.url("/ok"));
  // True before another frame has run, so the request is made inside startTask() itself.
  EXPECT_TRUE(loaded());
  probe.runUntilAnswered();
  EXPECT_EQ(probe.answer, true);
}

TEST(ConnectivityProbeTest, FramesKeepRunningWhileTheProbeWaits) {
  LoopbackServer server;
  Probe probe;
  probe.start(server.url("/held"));
  // 30 frames with 5 ms of sleep each give the request at least 150 ms to reach the server, which
  // holds it until release().
  for (int i = 0; i < 30; ++i) {
    probe.runtime.runFrame(1.0f / 60);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(probe.runtime.frameCount(), 30);
  EXPECT_FALSE(probe.answer.has_value()) << "the server has not answered yet";
  EXPECT_EQ(server.requests(), 1);
  server.release();
  probe.runUntilAnswered();
  EXPECT_EQ(probe.answer, std::optional<bool>(true));
}

TEST(ConnectivityProbeTest, HostWithoutHttpAnswersFalse) {
  // No services are passed, so there is no HTTP client to ask.
  engine::Runtime runtime(engine::RuntimeConfig{});
  auto* host = runtime.scenes()
                   .persistentScene()
                   .addRoot(std::make_unique<engine::Node>("host"))
                   ->addComponent<engine::Component>();
  std::optional<bool> answer;
  host->startTask(SFun::checkInternetConnection([&](bool ok) { answer = ok; }));
  // The answer is already there without a single frame: the task reaches its callback inside
  // startTask().
  EXPECT_EQ(answer, std::optional<bool>(false));
}

// The client's limits: a server that never answers is given up, and one that never stops
// answering is read no further than its status and a few kilobytes.
TEST(ConnectivityProbeTest, AServerThatNeverAnswersOrNeverEndsCostsSecondsAndKilobytes) {
  LoopbackServer server;
  // The last value is 4096 bytes. Both times are far below the five seconds for which the server
  // holds /silent, so it is the client that gives up.
  const engine::HttpLimits limits{0.5, 1.0, 4 << 10};
  {
    // The server handles one connection at a time. /endless is accepted only after the /silent
    // client has gone or its wait has run out, so this probe gets a scope of its own.
    Probe probe(limits);
    probe.start(server.url("/silent"));
    probe.runUntilAnswered();
    EXPECT_EQ(probe.answer, std::optional<bool>(false)) << "out of time is no connection";
  }
  Probe probe(limits);
  probe.start(server.url("/endless"));
  probe.runUntilAnswered();
  EXPECT_EQ(probe.answer, std::optional<bool>(true)) << "the status came, and was 200";
  // The server thread notices the closed connection slightly after the probe has answered, so the
  // test allows it up to five seconds.
  for (int i = 0; i < 250 && !server.hungUp(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(server.hungUp());
  // 16 MiB is 256 blocks of 64 KiB, against 16384 blocks for the whole body.
  EXPECT_LT(server.sent(), std::size_t{16} << 20) << "what the sockets buffer, not the gigabyte";
}

namespace {

/// A client whose requests never finish: only the probe's own bound can end its wait.
struct StuckHttp final : engine::HttpClient {
  // Neither done nor failed, so the request gives the probe no outcome to act on.
  struct Never final : engine::HttpRequest {
    bool done() const override { return false; }
    bool failed() const override { return false; }
    int status() const override { return 0; }
    std::string error() const override { return ""; }
  };
  // Short limits keep the test short: the loop that waits for the answer lasts at least 500 * 5 ms
  // = 2.5 s if none comes.
  StuckHttp() : HttpClient(engine::HttpLimits{0.05, 0.1, 1024}) {}
  std::shared_ptr<engine::HttpRequest> get(const std::string&) override { return std::make_shared<Never>(); }
  void poll() override {}
};

}  // namespace

TEST(ConnectivityProbeTest, TheProbeAnswersFalseWhenItsRequestOutlivesTheClientsLimit) {
  StuckHttp http;
  engine::RuntimeServices services;
  services.http = &http;
  testsupport::LogLines log;
  engine::Runtime runtime(engine::RuntimeConfig{}, services);
  auto* host = runtime.scenes()
                   .persistentScene()
                   .addRoot(std::make_unique<engine::Node>("host"))
                   ->addComponent<engine::Component>();
  // Nothing connects to this address, because get() ignores its argument. It matters for the log
  // line checked at the end.
  SFun::probeAddress = "http://127.0.0.1:9/";
  std::optional<bool> answer;
  host->startTask(SFun::checkInternetConnection([&](bool ok) { answer = ok; }));
  for (int i = 0; i < 500 && !answer; ++i) {
    runtime.runFrame(1.0f / 60);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(answer, std::optional<bool>(false));
  EXPECT_TRUE(log.contains("SFun: the probe of 'http://127.0.0.1:9/' had no answer in time"));
}

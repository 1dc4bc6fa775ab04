// The connectivity probe in a browser page: SFun.checkInternetConnection through the page's
// fetch(), once for each address given, in turn, while the page's frames run. Prints
// "probe <address> true|false" for each and "probe done" at the end (test_page.py reads them).
#include <emscripten.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Node.h"
#include "engine/Runtime.h"
#include "engine/Scene.h"
#include "platform/web/FetchHttp.h"
#include "ui/SFun.h"

namespace {

struct Probe {
  std::vector<std::string> addresses;
  std::size_t next = 0;
  bool waiting = false;
  // A short time limit, so that the address that never answers is given up soon.
  platform::FetchHttp http{engine::HttpLimits{1, 2, 16 << 10}};
  std::unique_ptr<engine::Runtime> runtime;
  engine::Component* host = nullptr;
};

void frame(void* arg) {
  auto& p = *static_cast<Probe*>(arg);
  if (!p.waiting) {
    if (p.next == p.addresses.size()) {
      std::puts("probe done");
      emscripten_cancel_main_loop();
      return;
    }
    const std::string address = p.addresses[p.next++];
    SFun::probeAddress = address;
    p.waiting = true;
    p.host->startTask(SFun::checkInternetConnection([&p, address](bool ok) {
      std::printf("probe %s %s\n", address.c_str(), ok ? "true" : "false");
      p.waiting = false;
    }));
  }
  p.runtime->runFrame(1.0f / 60);
}

}  // namespace

int main(int argc, char** argv) {
  auto* p = new Probe;  // lives as long as the page
  p->addresses.assign(argv + 1, argv + argc);
  engine::RuntimeServices services;
  services.http = &p->http;
  p->runtime = std::make_unique<engine::Runtime>(engine::RuntimeConfig{}, services);
  p->host = p->runtime->scenes()
                .persistentScene()
                .addRoot(std::make_unique<engine::Node>("host"))
                ->addComponent<engine::Component>();
  emscripten_set_main_loop_arg(&frame, p, 0, false);
  return 0;
}

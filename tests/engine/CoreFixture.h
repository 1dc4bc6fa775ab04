/*
 * Lets a test build a scene from JSON text, run frames on it and read back the order in which
 * component hooks were called. Probe objects all append to one log shared by the process, and
 * their tags tell them apart. The fixture makes a new runtime for each test; load() comes before
 * node(), which looks paths up in the active scene.
 */
#pragma once
// Shared by the engine tests: a runtime with no platform and a component that records its hooks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Reflect.h"
#include "engine/Runtime.h"

namespace enginetest {

// A static inside an inline function is one object for the whole program, so a test and the probes
// see the same log whichever source file they are compiled in.
inline std::vector<std::string>& hookLog() {
  static std::vector<std::string> log;
  return log;
}

/// Records "tag:Hook" for every hook into hookLog().
class Probe : public engine::Component {
 public:
  std::string tag = "probe";
  int updates = 0;
  engine::Ref<engine::Node> other;
  engine::Ref<Probe> peer;
  std::vector<engine::Ref<engine::Node>> list;
  void Awake() override { hookLog().push_back(tag + ":Awake"); }
  void OnEnable() override { hookLog().push_back(tag + ":OnEnable"); }
  void Start() override { hookLog().push_back(tag + ":Start"); }
  void Update() override {
    ++updates;
    hookLog().push_back(tag + ":Update");
  }
  void OnDisable() override { hookLog().push_back(tag + ":OnDisable"); }
  void OnDestroy() override { hookLog().push_back(tag + ":OnDestroy"); }
  void Ping() { hookLog().push_back(tag + ":Ping"); }
  void Say(std::string s) { hookLog().push_back(tag + ":Say " + s); }
  // These names are what the engine knows the members by. The three reference fields cover a node,
  // a component and a list of nodes; the two operations cover a call without an argument and one
  // with a string.
  static void reflect(engine::TypeBuilder<Probe>& t) {
    t.field("tag", &Probe::tag).field("other", &Probe::other).field("peer", &Probe::peer).field("list", &Probe::list);
    t.op("Ping", &Probe::Ping).op("Say", &Probe::Say);
  }
};

class CoreTest : public ::testing::Test {
 protected:
  CoreTest() : rt(makeConfig()) {
    engine::TypeRegistry::global().addComponent<Probe>("Probe");
    // Cleared once the runtime exists, so each test starts from an empty log whatever the previous
    // test or its teardown wrote.
    hookLog().clear();
  }
  static engine::RuntimeConfig makeConfig() {
    engine::RuntimeConfig c;
    c.assetDir = MOOLARK_ASSET_DIR;
    c.screenSize = {1080, 1920};
    return c;
  }
  /// Loads a scene from JSON text; fails the test on a load error.
  void load(const std::string& json) {
    std::string error;
    // A failed ASSERT leaves this helper, not the calling test, which carries on after recording
    // the failure.
    ASSERT_TRUE(rt.scenes().loadSceneFromJson(nlohmann::json::parse(json), "test.json", &error)) << error;
  }
  engine::Node& node(const std::string& path) {
    engine::Node* n = rt.scenes().activeScene()->findPath(path);
    EXPECT_NE(n, nullptr) << path;
    return *n;
  }
  void frame(int n = 1) {
    for (int i = 0; i < n; ++i) rt.runFrame(1.0f / 60.0f);
  }
  engine::Runtime rt;
};

}  // namespace enginetest

/*
 * Pins down when component hooks run, from Awake on loading or first showing to OnDestroy in a
 * later frame. Most tests load a small JSON scene whose Probe components write "tag:hook" entries
 * to a shared log, then compare the log with the expected order. Entries pile up until the log is
 * cleared, so tests clear it where only later hooks matter.
 */
#include <gtest/gtest.h>

#include "CoreFixture.h"

using namespace engine;
using enginetest::CoreTest;
using enginetest::hookLog;
using enginetest::Probe;

namespace {

using Log = std::vector<std::string>;

struct LateProbe : Probe {
  // Set here because this probe is added from code, with no scene JSON to give it a tag.
  LateProbe() { tag = "late"; }
};

/// Adds a probe to its own node during its first Update.
class Spawner : public Component {
 public:
  void Update() override {
    // Without this check each later frame would add another probe.
    if (spawned) return;
    spawned = true;
    node().addComponent<LateProbe>();
  }
  bool spawned = false;
  static void reflect(TypeBuilder<Spawner>&) {}
};

TEST_F(CoreTest, HooksRunInOrderAcrossTheTree) {
  load(R"({"nodes":[{"name":"a","components":[{"type":"Probe","tag":"a"}],
                     "children":[{"name":"b","components":[{"type":"Probe","tag":"b"}]}]}]})");
  EXPECT_EQ(hookLog(), (Log{"a:Awake", "a:OnEnable", "b:Awake", "b:OnEnable"}));
  hookLog().clear();
  frame();
  // Start runs for both nodes before either gets its first Update.
  EXPECT_EQ(hookLog(), (Log{"a:Start", "b:Start", "a:Update", "b:Update"}));
}

TEST_F(CoreTest, ComponentCreatedDuringAFrameStartsBeforeItsFirstUpdate) {
  TypeRegistry::global().addComponent<Spawner>("Spawner");
  load(R"({"nodes":[{"name":"a","components":[{"type":"Spawner"}]}]})");
  frame();  // Spawner adds "late" during Update: woken at once, started next frame
  EXPECT_EQ(hookLog(), (Log{"late:Awake", "late:OnEnable"}));
  hookLog().clear();
  frame();
  EXPECT_EQ(hookLog(), (Log{"late:Start", "late:Update"}));
}

TEST_F(CoreTest, HiddenNodeWakesOnlyWhenFirstShown) {
  load(R"({"nodes":[{"name":"dialog","active":false,"components":[{"type":"Probe","tag":"d"}]}]})");
  frame();
  EXPECT_TRUE(hookLog().empty());
  EXPECT_FALSE(node("dialog").getComponent<Probe>()->isAwake());
  node("dialog").setActive(true);
  EXPECT_EQ(hookLog(), (Log{"d:Awake", "d:OnEnable"}));
  frame();
  node("dialog").setActive(false);
  frame();
  node("dialog").setActive(true);
  // The log was not cleared, so it holds the whole history. The frame run while hidden adds
  // nothing, and the second showing brings OnEnable without another Awake.
  EXPECT_EQ(hookLog(), (Log{"d:Awake", "d:OnEnable", "d:Start", "d:Update", "d:OnDisable", "d:OnEnable"}));
}

TEST_F(CoreTest, NoHooksAfterDestruction) {
  load(R"({"nodes":[{"name":"a","components":[{"type":"Probe","tag":"a"}]}]})");
  frame();
  node("a").destroy();
  hookLog().clear();
  frame(3);
  // The log was cleared after destroy, so all three entries come from the frames that follow. The
  // node still gets one Update before it goes, and the remaining frames add nothing.
  EXPECT_EQ(hookLog(), (Log{"a:Update", "a:OnDisable", "a:OnDestroy"}));
}

TEST_F(CoreTest, UpdatesSkipHiddenSubtrees) {
  load(R"({"nodes":[{"name":"a","children":[{"name":"b","components":[{"type":"Probe","tag":"b"}]}]}]})");
  frame();
  node("a").setActive(false);
  // Read after hiding a, so the next two frames must leave the count as it is.
  const int before = node("a/b").getComponent<Probe>()->updates;
  frame(2);
  EXPECT_EQ(node("a/b").getComponent<Probe>()->updates, before);
}

}  // namespace

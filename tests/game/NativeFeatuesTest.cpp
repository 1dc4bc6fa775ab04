// The native plug-in's calls as the desktop's Java bridge receives them.
#include <gtest/gtest.h>

#include <functional>

#include "GameWorld.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "platform/desktop/DesktopOverlay.h"
#include "platform/java/DesktopJava.h"
#include "share/NativeFeatues.h"
#include "support/TestSupport.h"

using namespace gametest;

namespace {

// Adds one root node carrying the component to an otherwise empty game scene. The default class
// name is the one the desktop bridge knows, so the lookup succeeds; any other name leaves the
// static class handle null.
Json withNativeFeatues(const std::string& className = platform::DesktopJava::kPluginClass) {
  Json scene = gameScene(Json::array(), Json::array());
  scene["nodes"].push_back(
      {{"name", "NativeFeatues"}, {"components", {{{"type", "NativeFeatues"}, {"javaClassName", className}}}}});
  return scene;
}

}  // namespace

TEST(NativeFeatuesTest, EachOperationMakesItsOneStaticCall) {
  platform::DesktopJava java(true);
  WorldOptions options;
  // The world only borrows the bridge. `java` is declared before `w`, so it is destroyed after it
  // and the pointer stays good through the world's teardown.
  options.services.java = &java;
  World w(withNativeFeatues(), options);
  w.frame();
  // Setup must have made exactly this one call, because the total checked after the loop counts
  // it.
  ASSERT_EQ(java.calls(), std::vector<std::string>{"NativeFeatures.SetContext(Activity)"});
  NativeFeatues& n = *NativeFeatues::inst;
  // The order matters for the overlay checks at the end: the short toast has to be asked for
  // before the long one, which then queues behind it.
  const std::pair<std::function<void()>, std::string> cases[] = {
      {[&] { n.ShowShortToast("Hello"); }, "NativeFeatures.ShowToast(Hello, false)"},
      {[&] { n.ShowLongToast("Hello"); }, "NativeFeatures.ShowToast(Hello, true)"},
      {[&] { n.ShowAlertDialog(); },
       "NativeFeatures.ShowAlertDialog(This is alert dialog title., Sample message, Dismiss, true)"},
      {[&] { n.Share(); }, "NativeFeatures.Share(This is shared text., Example share intent)"},
      {[&] { n.OpenCamera(); }, "NativeFeatures.OpenCamera()"},
      {[&] { n.SendNotification(); }, "NativeFeatures.SendNotification(Notification title, Notification content)"},
  };
  // Comparing only the newest call ties each operation to its own text. The total afterwards rules
  // out extra calls: 1 from setup plus 6 operations makes 7.
  for (const auto& [operation, call] : cases) {
    operation();
    EXPECT_EQ(java.calls().back(), call);
  }
  EXPECT_EQ(java.calls().size(), 7u);
  auto& overlay = platform::DesktopOverlay::of(w.runtime(), true);
  EXPECT_EQ(overlay.toastText(), "Hello") << "the short toast shows first; the long one waits";
  EXPECT_TRUE(overlay.notificationShown());
  EXPECT_EQ(overlay.shareSheet().title, "Example share intent");
}

TEST(NativeFeatuesTest, LaterCopyRemovesItsNodeWithoutSettingThePluginUpAgain) {
  platform::DesktopJava java(true);
  WorldOptions options;
  options.services.java = &java;
  World w(withNativeFeatues(), options);
  w.frame();
  // The plain address is kept so that the check after the second load can tell the same component
  // from a new one in its place.
  NativeFeatues* first = NativeFeatues::inst.get();
  std::string error;
  ASSERT_TRUE(w.runtime().scenes().loadSceneFromJson(withNativeFeatues(), "again.json", &error)) << error;
  w.frame();
  EXPECT_EQ(NativeFeatues::inst.get(), first);
  // A null here, while `inst` still answers with the first component, shows that the copy took its
  // whole node away and not just itself.
  EXPECT_EQ(w.runtime().scenes().activeScene()->find("NativeFeatues"), nullptr);
  EXPECT_EQ(java.calls().size(), 1u) << "SetContext once";
}

TEST(NativeFeatuesTest, WithoutThePluginClassEveryOperationIsASilentNoOp) {
  platform::DesktopJava java(true);
  WorldOptions options;
  options.services.java = &java;
  World w(withNativeFeatues("com.example.Missing"), options);
  w.frame();
  EXPECT_EQ(NativeFeatues::nativeJavaClass, nullptr);
  // Capturing starts after the setup frame, so only what the two operations log is counted.
  testsupport::LogLines log;
  NativeFeatues::inst->ShowLongToast("x");
  NativeFeatues::inst->OpenCamera();
  // Also covers setup: without the class not even SetContext is called.
  EXPECT_TRUE(java.calls().empty());
  EXPECT_TRUE(log.lines.empty());
}

// The plug-in's class is the bridge's: it goes with the run that found it, and the next run
// (another runtime, another bridge) finds it again.
TEST(NativeFeatuesTest, TheClassHandleEndsWithItsRun) {
  // One run would only show that the handle is cleared; the second shows that a cleared handle is
  // found again through a new bridge.
  for (int run = 0; run < 2; ++run) {
    platform::DesktopJava java(true);
    WorldOptions options;
    options.services.java = &java;
    {
      // The inner block ends the world while its bridge is still alive, so the null handle below
      // is the work of the world's teardown.
      World w(withNativeFeatues(), options);
      w.frame();
      ASSERT_NE(NativeFeatues::nativeJavaClass, nullptr) << run;
      EXPECT_EQ(java.calls(), std::vector<std::string>{"NativeFeatures.SetContext(Activity)"}) << run;
    }
    EXPECT_EQ(NativeFeatues::nativeJavaClass, nullptr) << "not kept past its bridge";
    EXPECT_FALSE(NativeFeatues::inst);
  }
}

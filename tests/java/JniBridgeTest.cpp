// The JNI bridge on a real Java VM (Debian's OpenJDK, started in this process), against
// stand-in Android classes that record every call: the share intents and the native
// plug-in's calls in order with their arguments, strings across the boundary, exceptions
// logged and cleared, and no Java object kept alive by a leaked reference.
#include <gtest/gtest.h>
#include <jni.h>

#include <filesystem>
#include <sstream>

#include "engine/Node.h"
#include "engine/Runtime.h"
#include "engine/Scene.h"
#include "platform/image/PngCodec.h"
#include "platform/java/JniBridge.h"
#include "share/NativeFeatues.h"
#include "share/Share.h"
#include "support/TestSupport.h"

// The VM lives until the process ends and keeps its allocations (and its class libraries'
// buffers, zip inflaters among them) to itself; they are not this program's leaks.
extern "C" const char* __lsan_default_suppressions() {
  // LeakSanitizer finds this hook by its C name. Each line is one pattern, and a leak is dropped
  // when any frame of its allocation stack matches one.
  return "leak:libjvm.so\nleak:libjava.so\nleak:libzip.so\nleak:Java_java_\nleak:inflateInit2_\n";
}

namespace {

/// One VM for the process: JNI allows no second one after the first is destroyed.
JavaVM* javaVm() {
  // The static runs the start-up once and keeps its result, a failure included: after a null,
  // every later test fails in SetUp without trying again.
  static JavaVM* vm = [] {
    // The options below point into this string's buffer, so it must live until JNI_CreateJavaVM
    // has returned.
    std::string classPath = std::string("-Djava.class.path=") + MOOLARK_JAVA_STUBS;
    JavaVMOption options[2];
    options[0].optionString = classPath.data();
    options[1].optionString = const_cast<char*>("-Xcheck:jni");  // JNI misuse fails loudly
    JavaVMInitArgs args{};
    args.version = JNI_VERSION_1_8;
    args.nOptions = 2;
    args.options = options;
    // With JNI_FALSE a VM that does not know an option refuses to start rather than running
    // without it.
    args.ignoreUnrecognized = JNI_FALSE;
    JavaVM* created = nullptr;
    JNIEnv* env = nullptr;
    // Success also attaches the calling thread. The env belongs to that thread alone, so it is
    // dropped here and SetUp asks the VM for it again.
    if (JNI_CreateJavaVM(&created, reinterpret_cast<void**>(&env), &args) != JNI_OK)
      return static_cast<JavaVM*>(nullptr);
    return created;
  }();
  return vm;
}

// Empty text gives an empty list, and a final newline adds no empty entry, so a drained record
// compares equal to an empty vector.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

class JniBridgeTest : public ::testing::Test {
 protected:
  // A failed ASSERT leaves SetUp early and skips the test body, but TearDown still runs, so
  // TearDown has to cope with members that were never set.
  void SetUp() override {
    vm = javaVm();
    ASSERT_NE(vm, nullptr) << "no Java VM could be started";
    ASSERT_EQ(vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_8), JNI_OK);
    jclass activityClass = env->FindClass("android/app/Activity");
    ASSERT_NE(activityClass, nullptr);
    // Raw JNI names classes with slashes, while the bridge's findClass is given dotted names in
    // the tests below.
    jobject activity = env->NewObject(activityClass, env->GetMethodID(activityClass, "<init>", "()V"));
    bridge = std::make_unique<platform::JniBridge>(vm, activity);
    // This native thread never returns to Java, which would release its local references, so they
    // are deleted by hand once the bridge has been built.
    env->DeleteLocalRef(activity);
    env->DeleteLocalRef(activityClass);
    // The record lives in the VM, which all tests share. It is emptied before the components are
    // added, so that the SetContext call they cause stays in it.
    calls();  // a clean record for each test

    engine::RuntimeConfig config;
    config.dataDir = data.path.string();
    engine::RuntimeServices services;
    // The services are plain pointers to fixture members, so the bridge and the codec must outlive
    // the runtime.
    services.java = bridge.get();
    services.images = &codec;
    runtime = std::make_unique<engine::Runtime>(config, services);
    auto root = std::make_unique<engine::Node>("Services");
    root->addComponent<Share>();
    // The class name is set before the root joins the scene, since SetContext is already recorded
    // by the time a test body starts, with no frame run.
    root->addComponent<NativeFeatues>()->javaClassName = "com.moolark.nativefeatures.NativeFeatures";
    runtime->scenes().persistentScene().addRoot(std::move(root));
  }
  void TearDown() override {
    // The runtime goes first because it still points at the bridge.
    runtime.reset();
    bridge.reset();
    if (env) {
      EXPECT_FALSE(env->ExceptionCheck()) << "no exception is left pending";
    }
  }

  /// The calls the stand-ins recorded since the last look.
  std::vector<std::string> calls() {
    // Taking the record also empties it, so a second look straight after the first finds nothing.
    return lines(engine::javaStringOf(
        bridge->callStatic(bridge->findClass("com.moolark.test.Calls"), "take", "()Ljava/lang/String;", {})));
  }
  /// The intent the activity was last asked to start, as the stand-in writes it.
  std::string lastStarted() {
    const engine::JavaRef activityClass = bridge->findClass("android.app.Activity");
    const engine::JavaRef intent =
        engine::javaObjectOf(bridge->getStaticField(activityClass, "lastStarted", "Landroid/content/Intent;"));
    return engine::javaStringOf(bridge->callMethod(intent, "toString", "()Ljava/lang/String;", {}));
  }
  // A 4 by 3 picture at 4 bytes a pixel: 48 bytes, all 200.
  static std::shared_ptr<engine::Texture> picture() {
    auto t = std::make_shared<engine::Texture>(4, 3);
    std::vector<std::uint8_t> px(4 * 3 * 4, 200);
    t->setPixels(px);
    return t;
  }

  // Members are destroyed in reverse order, so the runtime goes before the bridge, the codec and
  // the data directory it was given, even without TearDown's resets.
  JavaVM* vm = nullptr;
  JNIEnv* env = nullptr;
  testsupport::TempDir data{"jni"};
  testsupport::LogLines log;
  platform::PngCodec codec;
  std::unique_ptr<platform::JniBridge> bridge;
  std::unique_ptr<engine::Runtime> runtime;
};

}  // namespace

TEST_F(JniBridgeTest, PictureShareMakesTheIntentCallsInOrderAndStartsTheChooser) {
  EXPECT_EQ(calls(), std::vector<std::string>{"NativeFeatures.SetContext(Activity)"});
  Share::Instance->OnShareTextWithImage("I milked \xd0\xb2\xd0\xb5\xd0\xb4\xd1\x80\xd0\xbe", picture(), "img_123456");
  // One frame is enough for the share to finish; the last test checks that no task is left after
  // it.
  runtime->runFrame(1.0f / 60);
  const std::string path = data.file("img_123456.png");
  const std::vector<std::string> expected = {
      "Intent.<init>()",
      "Intent.setAction(android.intent.action.SEND)",
      "Intent.setType(image/*)",
      "Intent.putExtra(android.intent.extra.TEXT, I milked \xd0\xb2\xd0\xb5\xd0\xb4\xd1\x80\xd0\xbe)",
      "Uri.fromFile(File)",
      "Intent.putExtra(android.intent.extra.STREAM, Uri)",
      "Intent.createChooser(Intent, Share)",
      "Activity.startActivity(Intent)",
  };
  EXPECT_EQ(calls(), expected);
  EXPECT_TRUE(log.contains("File exist : True"));
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(lastStarted(),
            "{android.intent.action.CHOOSER null {android.intent.extra.INTENT={android.intent.action.SEND "
            "image/* {android.intent.extra.TEXT=I milked \xd0\xb2\xd0\xb5\xd0\xb4\xd1\x80\xd0\xbe, "
            "android.intent.extra.STREAM=file://" +
                path + "}}, android.intent.extra.TITLE=Share}}");
}

TEST_F(JniBridgeTest, TextAndAudioSharesStartTheirIntentWithoutAChooser) {
  // Drops the SetContext call left by SetUp, so the expected list starts with the first share.
  calls();
  Share::Instance->OnShareSimpleText("text only");
  // The file is missing on purpose: the intent still starts and a URI is still made, but no STREAM
  // extra is put.
  Share::Instance->OnShareTextWithAudio("with sound", data.file("missing.ogg"));
  runtime->runFrame(1.0f / 60);
  const std::vector<std::string> expected = {
      "Intent.<init>()",
      "Intent.setAction(android.intent.action.SEND)",
      "Intent.setType(image/*)",
      "Intent.putExtra(android.intent.extra.TEXT, text only)",
      "Activity.startActivity(Intent)",
      "Intent.<init>()",
      "Intent.setAction(android.intent.action.SEND)",
      "Intent.setType(audio/*)",
      "Intent.putExtra(android.intent.extra.TEXT, with sound)",
      "Uri.fromFile(File)",
      "Activity.startActivity(Intent)",
  };
  EXPECT_EQ(calls(), expected);
  EXPECT_TRUE(log.contains("File exist : False"));
  // Both shares ran in the same frame, and only the later one, the audio share, is kept as last
  // started.
  EXPECT_EQ(lastStarted(), "{android.intent.action.SEND audio/* {android.intent.extra.TEXT=with sound}}");
}

TEST_F(JniBridgeTest, EveryNativeFeatuesOperationMakesItsStaticCall) {
  calls();
  NativeFeatues& n = *NativeFeatues::inst;
  n.ShowShortToast("Hello");
  n.ShowLongToast("Hello");
  n.ShowAlertDialog();
  n.Share();
  n.OpenCamera();
  n.SendNotification();
  // No frame is run before the check, so each method must reach Java before it returns. The
  // toast's flag is true for the long one.
  const std::vector<std::string> expected = {
      "NativeFeatures.ShowToast(Hello, false)",
      "NativeFeatures.ShowToast(Hello, true)",
      "NativeFeatures.ShowAlertDialog(This is alert dialog title., Sample message, Dismiss, true)",
      "NativeFeatures.Share(This is shared text., Example share intent)",
      "NativeFeatures.OpenCamera()",
      "NativeFeatures.SendNotification(Notification title, Notification content)",
  };
  EXPECT_EQ(calls(), expected);
}

TEST_F(JniBridgeTest, JavaExceptionsAreLoggedAndClearedAndTheNextCallWorks) {
  NativeFeatues::inst->ShowShortToast("boom");
  EXPECT_TRUE(
      log.contains("Java: com.moolark.nativefeatures.NativeFeatures.ShowToast(Ljava/lang/String;Z)V threw "
                   "java.lang.IllegalStateException: no window for a toast"));
  // The bridge calls run on this same thread, so an exception they left pending would show here.
  EXPECT_FALSE(env->ExceptionCheck());
  const engine::JavaRef intentClass = bridge->findClass("android.content.Intent");
  EXPECT_EQ(bridge->findClass("android.content.NoSuchThing"), nullptr);
  EXPECT_TRUE(log.contains("threw java.lang.ClassNotFoundException: android.content.NoSuchThing"));
  const engine::JavaRef intent = bridge->newObject(intentClass, "()V", {});
  // A failed call gives the empty alternative, which is also what tells it from a call that
  // returned a value.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(bridge->callMethod(intent, "noSuchMethod", "()V", {})));
  EXPECT_TRUE(log.contains("threw java.lang.NoSuchMethodError: noSuchMethod"));
  // JNI looks a field up by name and type together, so asking for this string constant as an int
  // finds no field.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(bridge->getStaticField(intentClass, "ACTION_SEND", "I")));
  EXPECT_TRUE(log.contains("threw java.lang.NoSuchFieldError: ACTION_SEND"));
  // A bool is passed where the signature wants a string. The bridge reports the mismatch itself,
  // counting arguments from 1.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(
      bridge->callMethod(intent, "setType", "(Ljava/lang/String;)Landroid/content/Intent;", {true})));
  EXPECT_TRUE(log.contains("argument 1 does not fit 'Ljava/lang/String;'"));
  // Clears what the failing calls above recorded, so only the last toast is compared.
  calls();
  NativeFeatues::inst->ShowShortToast("after");
  EXPECT_EQ(calls(), std::vector<std::string>{"NativeFeatures.ShowToast(after, false)"});
}

TEST_F(JniBridgeTest, StringsCrossAsUtf8BothWays) {
  const engine::JavaRef callsClass = bridge->findClass("com.moolark.test.Calls");
  // The number echoed after the colon is the length in UTF-16 units. The cow line has 4 for "cow "
  // and 2 for the surrogate pair, 6 in all; the malformed one has 4, 1 for the replacement
  // character and 4, so 9.
  const std::pair<std::string, std::string> cases[] = {
      {"", ":0"},
      {"\xd0\x9c\xd1\x83\xd0\xbb\xd1\x8f\xd1\x80\xd0\xba",
       "\xd0\x9c\xd1\x83\xd0\xbb\xd1\x8f\xd1\x80\xd0\xba:6"},  // Мулярк
      {"cow \xf0\x9f\x90\x84", "cow \xf0\x9f\x90\x84:6"},      // outside the BMP: a surrogate pair
      {"bad \xff end", "bad \xef\xbf\xbd end:9"},              // malformed UTF-8 becomes U+FFFD
  };
  for (const auto& [in, out] : cases)
    EXPECT_EQ(
        engine::javaStringOf(bridge->callStatic(callsClass, "echo", "(Ljava/lang/String;)Ljava/lang/String;", {in})),
        out);
}

TEST_F(JniBridgeTest, NoJavaObjectOutlivesTheSharesThatMadeIt) {
  // Several shares go through one frame, so a reference kept by each would add up in the count.
  for (int i = 0; i < 3; ++i) Share::Instance->OnShareTextWithImage("t", picture(), "img_" + std::to_string(i));
  Share::Instance->OnShareSimpleText("t");
  runtime->runFrame(1.0f / 60);
  // An unfinished share could still rightly hold its objects, which would make the count below
  // meaningless.
  ASSERT_EQ(runtime->tasks().count(), 0);
  const engine::JavaRef activityClass = bridge->findClass("android.app.Activity");
  bridge->callStatic(activityClass, "forget", "()V", {});
  const engine::JavaRef callsClass = bridge->findClass("com.moolark.test.Calls");
  const auto live = bridge->callStatic(callsClass, "liveTracked", "()I", {});
  // Checked first because a failed call holds no int, and std::get would then throw.
  ASSERT_TRUE(std::holds_alternative<std::int32_t>(live));
  EXPECT_EQ(std::get<std::int32_t>(live), 0) << "every intent and URI was collected: no reference leaked";
}

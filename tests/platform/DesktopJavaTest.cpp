// The desktop's Java stand-in answers what it does not know as the JNI bridge does: logged,
// empty; and it reads signatures the way JNI writes them.
#include <gtest/gtest.h>

#include "platform/java/DesktopJava.h"
#include "platform/java/JavaSignature.h"
#include "support/TestSupport.h"

TEST(DesktopJavaTest, SignaturesSplitIntoParametersAndResult) {
  // Array brackets stay with their element type, so the third row gives three parameters: a byte
  // array, an int and a two-level Object array. The refused rows lack the closing semicolon, the
  // class name, the result or the parentheses, or have a second result.
  const std::tuple<const char*, bool, std::vector<std::string>, const char*> cases[] = {
      {"()V", true, {}, "V"},
      {"(Ljava/lang/String;Z)V", true, {"Ljava/lang/String;", "Z"}, "V"},
      {"([BI[[Ljava/lang/Object;)Landroid/net/Uri;", true, {"[B", "I", "[[Ljava/lang/Object;"}, "Landroid/net/Uri;"},
      {"(Ljava/lang/String)V", false, {}, ""},
      {"(L;)V", false, {}, ""},
      {"()", false, {}, ""},
      {"()VV", false, {}, ""},
      {"I", false, {}, ""},
  };
  for (const auto& [text, ok, parameters, result] : cases) {
    platform::JavaSignature sig;
    EXPECT_EQ(platform::parseJavaSignature(text, sig), ok) << text;
    // After a refusal the contents of sig are not looked at, so nothing here promises what they
    // are.
    if (!ok) continue;
    EXPECT_EQ(sig.parameters, parameters) << text;
    EXPECT_EQ(sig.result, result) << text;
  }
}

TEST(DesktopJavaTest, UnknownClassesMethodsAndArgumentsAreLoggedAndAnswerNothing) {
  testsupport::LogLines log;
  platform::DesktopJava java(true);
  EXPECT_EQ(java.findClass("android.widget.Toast"), nullptr);
  EXPECT_TRUE(log.contains("no class 'android.widget.Toast' [java.lang.ClassNotFoundException]"));
  const engine::JavaRef intentClass = java.findClass("android.content.Intent");
  const engine::JavaRef intent = java.newObject(intentClass, "()V", {});
  ASSERT_NE(intent, nullptr);
  // The method is looked up by name and signature together, and the log line repeats both.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(
      java.callMethod(intent, "setData", "(Landroid/net/Uri;)Landroid/content/Intent;", {engine::JavaRef()})));
  EXPECT_TRUE(
      log.contains("no method android.content.Intent.setData(Landroid/net/Uri;)Landroid/content/Intent; "
                   "[java.lang.NoSuchMethodError]"));
  // Here the method is known, but an int is passed where the signature asks for a String.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(
      java.callMethod(intent, "setType", "(Ljava/lang/String;)Landroid/content/Intent;", {1})));
  EXPECT_TRUE(log.contains("argument 1 does not fit 'Ljava/lang/String;'"));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(
      java.callMethod(nullptr, "setType", "(Ljava/lang/String;)Landroid/content/Intent;", {std::string("x")})));
  EXPECT_TRUE(log.contains("[java.lang.NullPointerException]"));
  EXPECT_EQ(engine::javaStringOf(java.getStaticField(intentClass, "ACTION_SEND", "Ljava/lang/String;")),
            "android.intent.action.SEND");
  EXPECT_TRUE(
      std::holds_alternative<std::monostate>(java.getStaticField(intentClass, "ACTION_VIEW", "Ljava/lang/String;")));
  // The list is compared whole: the one successful constructor call is in it, while class lookups
  // and static field reads leave no entry.
  EXPECT_EQ(java.calls(), std::vector<std::string>{"Intent.<init>()"}) << "refused calls are not recorded";
}

TEST(DesktopJavaTest, FileExistsLooksAtTheRealFile) {
  testsupport::TempDir dir("desktop-java");
  platform::DesktopJava java(true);
  const engine::JavaRef fileClass = java.findClass("java.io.File");
  const std::string present = dir.write("here.png", "x");
  // Both paths lie in the same temporary folder, so the file itself is the only difference.
  // Creating the File object has to work for the absent one too, as in Java.
  for (const auto& [path, exists] : {std::pair{present, true}, std::pair{dir.file("gone.png"), false}}) {
    const engine::JavaRef file = java.newObject(fileClass, "(Ljava/lang/String;)V", {path});
    EXPECT_EQ(engine::javaBoolOf(java.callMethod(file, "exists", "()Z", {})), exists) << path;
  }
}

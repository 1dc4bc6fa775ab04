#pragma once
// The Java bridge: Android classes by name, their objects, fields and methods, and the host
// activity. The JNI implementation (platform/java) is what a phone build uses; the desktop
// has a stand-in that speaks the same interface.
//
// Methods are named with their JNI type descriptor, so an overloaded Java method is always
// the one meant:
//   auto intent = java.newObject(java.findClass("android.content.Intent"), "()V", {});
//   java.callMethod(intent, "setType", "(Ljava/lang/String;)Landroid/content/Intent;", {"image/*"});
//
// Failures (an unknown class or method, a Java exception) are logged once per call, naming
// the class and method, and the call returns an empty value. No failure reaches the game.
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace engine {

/// A Java object or class held by the bridge; the reference is released with the last handle.
class JavaObject {
 public:
  virtual ~JavaObject() = default;
};
using JavaRef = std::shared_ptr<JavaObject>;

/// An argument or a result. Strings cross as UTF-8; a JavaRef may be empty (Java null).
/// Results follow the descriptor's return type: V gives monostate, Z bool, I int,
/// Ljava/lang/String; a string, any other reference type a JavaRef.
using JavaValue = std::variant<std::monostate, bool, std::int32_t, std::string, JavaRef>;

inline JavaValue javaString(std::string s) { return JavaValue(std::move(s)); }

class JavaBridge {
 public:
  virtual ~JavaBridge() = default;

  /// The class by its dotted name ("android.content.Intent"); empty when there is none.
  virtual JavaRef findClass(const std::string& dottedName) = 0;
  /// A new instance through the constructor with `signature` ("()V", "(Ljava/lang/String;)V").
  virtual JavaRef newObject(const JavaRef& cls, const std::string& signature, const std::vector<JavaValue>& args) = 0;
  /// A static field of descriptor `type` ("Ljava/lang/String;").
  virtual JavaValue getStaticField(const JavaRef& cls, const std::string& name, const std::string& type) = 0;
  virtual JavaValue callMethod(const JavaRef& object, const std::string& name, const std::string& signature,
                               const std::vector<JavaValue>& args) = 0;
  virtual JavaValue callStatic(const JavaRef& cls, const std::string& name, const std::string& signature,
                               const std::vector<JavaValue>& args) = 0;
  /// The activity that hosts the game; empty when there is none.
  virtual JavaRef activity() = 0;
};

/// The string a result holds, or "".
inline std::string javaStringOf(const JavaValue& v) {
  const std::string* s = std::get_if<std::string>(&v);
  return s ? *s : std::string();
}
inline bool javaBoolOf(const JavaValue& v) {
  const bool* b = std::get_if<bool>(&v);
  return b && *b;
}
inline JavaRef javaObjectOf(const JavaValue& v) {
  const JavaRef* r = std::get_if<JavaRef>(&v);
  return r ? *r : JavaRef();
}

}  // namespace engine

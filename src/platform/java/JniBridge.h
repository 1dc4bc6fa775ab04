#pragma once
// The Java bridge on JNI: what a phone build uses. Every call runs in a local reference frame
// of its own, so no local reference outlives the call; objects handed back are global
// references released with their last handle. A Java exception is logged with the class and
// method, cleared, and the call answers an empty value.
//
// Classes are found through the host activity's class loader when there is an activity (an
// app's own classes are not visible to FindClass from a native thread), else by FindClass.
#include <jni.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/Java.h"

namespace platform {

class JniBridge final : public engine::JavaBridge {
 public:
  /// `vm` is the process's Java VM, which must outlive every object the bridge hands out;
  /// `activity` (may be null) is the host activity, kept through a global reference. Calls
  /// are made on the calling thread, which is attached to the VM if it is not yet.
  JniBridge(JavaVM* vm, jobject activity);
  ~JniBridge() override;
  JniBridge(const JniBridge&) = delete;
  JniBridge& operator=(const JniBridge&) = delete;

  engine::JavaRef findClass(const std::string& dottedName) override;
  engine::JavaRef newObject(const engine::JavaRef& cls, const std::string& signature,
                            const std::vector<engine::JavaValue>& args) override;
  engine::JavaValue getStaticField(const engine::JavaRef& cls, const std::string& name,
                                   const std::string& type) override;
  engine::JavaValue callMethod(const engine::JavaRef& object, const std::string& name, const std::string& signature,
                               const std::vector<engine::JavaValue>& args) override;
  engine::JavaValue callStatic(const engine::JavaRef& cls, const std::string& name, const std::string& signature,
                               const std::vector<engine::JavaValue>& args) override;
  engine::JavaRef activity() override { return activity_; }

  /// The JNI object a handle of this bridge holds (a global reference), or nullptr.
  static jobject objectOf(const engine::JavaRef& ref);
  /// A handle holding a new global reference to `object` (nullptr for a null object).
  engine::JavaRef wrap(JNIEnv* env, jobject object);

 private:
  JNIEnv* env();
  engine::JavaValue invoke(const engine::JavaRef& target, bool isStatic, const std::string& name,
                           const std::string& signature, const std::vector<engine::JavaValue>& args);

  JavaVM* vm_;
  engine::JavaRef activity_;
};

/// UTF-8 and the UTF-16 that Java strings hold; malformed UTF-8 becomes U+FFFD.
std::u16string utf8ToUtf16(const std::string& s);
std::string utf16ToUtf8(const std::u16string& s);

}  // namespace platform

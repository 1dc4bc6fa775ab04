/*
 * Carries bridge calls over JNI and converts values and strings in both directions. Constructor
 * and method calls first check the signature and arguments without touching the VM, then get this
 * thread's JNIEnv, open a local frame, look up the ID, convert the arguments, call, and wrap the
 * result. Pending exceptions are checked between these steps, because JNI allows very few calls
 * while one is pending. Objects cross calls as JniObject handles, which objectOf opens and wrap
 * creates. Java strings come back as UTF-8 text through the two converters at the end.
 */
#include "platform/java/JniBridge.h"

#include <functional>

#include "engine/Log.h"
#include "platform/java/JavaSignature.h"

namespace platform {

namespace {

using engine::JavaRef;
using engine::JavaValue;

// Owns one global reference. It keeps the VM rather than a JNIEnv, because a JNIEnv belongs to a
// single thread and the last handle may be dropped on another one.
struct JniObject final : engine::JavaObject {
  JniObject(JavaVM* vm, jobject global) : vm(vm), global(global) {}
  ~JniObject() override {
    JNIEnv* env = nullptr;
    if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) == JNI_OK && env) env->DeleteGlobalRef(global);
  }
  JavaVM* vm;
  jobject global;
};

/// Every local reference made while it lives is released when it goes.
class LocalFrame {
 public:
  // A failed push leaves an OutOfMemoryError pending, which is why the users of a frame call
  // caught() right after opening it.
  LocalFrame(JNIEnv* env, std::size_t capacity)
      : env_(env), pushed_(env->PushLocalFrame(static_cast<jint>(capacity)) == 0) {}
  ~LocalFrame() {
    // Null means that no local reference is carried out of the frame. A result must therefore be
    // wrapped or copied before the return; the return value is built before this destructor runs.
    if (pushed_) env_->PopLocalFrame(nullptr);
  }
  LocalFrame(const LocalFrame&) = delete;
  LocalFrame& operator=(const LocalFrame&) = delete;

 private:
  JNIEnv* env_;
  bool pushed_;
};

jstring toJava(JNIEnv* env, const std::string& s) {
  // NewString takes UTF-16 units with a length. NewStringUTF would expect JNI's modified UTF-8,
  // which encodes zero characters and those above U+FFFF differently from std::string text.
  const std::u16string u = utf8ToUtf16(s);
  return env->NewString(reinterpret_cast<const jchar*>(u.data()), static_cast<jsize>(u.size()));
}

std::string fromJava(JNIEnv* env, jstring s) {
  if (!s) return {};
  const jsize n = env->GetStringLength(s);
  // The length counts UTF-16 units, not characters, and the region copy writes no terminator.
  std::u16string u(static_cast<std::size_t>(n), u'\0');
  env->GetStringRegion(s, 0, n, reinterpret_cast<jchar*>(u.data()));
  return utf16ToUtf8(u);
}

/// `object.toString()`, or `fallback` when that fails too.
std::string toStringOf(JNIEnv* env, jobject object, const std::string& fallback) {
  if (!object) return "null";
  jclass cls = env->GetObjectClass(object);
  jmethodID toString = cls ? env->GetMethodID(cls, "toString", "()Ljava/lang/String;") : nullptr;
  std::string text = fallback;
  if (toString && !env->ExceptionCheck()) {
    auto* s = static_cast<jstring>(env->CallObjectMethod(object, toString));
    if (!env->ExceptionCheck() && s) text = fromJava(env, s);
    if (s) env->DeleteLocalRef(s);
  }
  // toString may itself throw; clearing that here keeps the fallback text and lets the caller go
  // on using JNI.
  env->ExceptionClear();
  if (cls) env->DeleteLocalRef(cls);
  return text;
}

/// Logs and clears a pending Java exception; true when there was one. `where` names the call.
bool caught(JNIEnv* env, const std::function<std::string()>& where) {
  if (!env->ExceptionCheck()) return false;
  // Must come before the clear, after which the VM no longer hands the exception out.
  jthrowable exception = env->ExceptionOccurred();
  env->ExceptionClear();  // nothing more may be called with an exception pending
  const std::string what = toStringOf(env, exception, "an exception");
  if (exception) env->DeleteLocalRef(exception);
  // The callback runs only now because it may make JNI calls of its own to find a class name,
  // which needs the exception cleared. Successful calls never pay for building the text.
  engine::log::write("Java", where() + " threw " + what);
  return true;
}

/// The name of a class object ("android.content.Intent").
std::string classNameOf(JNIEnv* env, jobject cls) {
  // The argument is itself a class object, so getName is looked up on java.lang.Class and not on
  // the class it describes.
  jclass classClass = env->FindClass("java/lang/Class");
  jmethodID getName = classClass ? env->GetMethodID(classClass, "getName", "()Ljava/lang/String;") : nullptr;
  std::string name = "?";
  if (getName && cls) {
    auto* s = static_cast<jstring>(env->CallObjectMethod(cls, getName));
    if (!env->ExceptionCheck()) name = fromJava(env, s);
    if (s) env->DeleteLocalRef(s);
  }
  env->ExceptionClear();
  if (classClass) env->DeleteLocalRef(classClass);
  return name;
}

/// Arguments as JNI values; strings become new local references of the current frame.
std::vector<jvalue> toJValues(JNIEnv* env, const JavaSignature& sig, const std::vector<JavaValue>& args) {
  // Needs arguments that passed javaArgumentsFit for the same signature: parameters are indexed by
  // argument position, and std::get throws when a value holds another type.
  std::vector<jvalue> out(args.size());
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& t = sig.parameters[i];
    jvalue& v = out[i];
    // The tests run on the parameter type first and then on the value, so a null given for a
    // string parameter reaches the last branch and becomes a null object.
    if (t == "Z") v.z = std::get<bool>(args[i]) ? JNI_TRUE : JNI_FALSE;
    else if (t == "I") v.i = std::get<std::int32_t>(args[i]);
    else if (const auto* s = std::get_if<std::string>(&args[i])) v.l = toJava(env, *s);
    else v.l = JniBridge::objectOf(std::get<JavaRef>(args[i]));
  }
  return out;
}

}  // namespace

JniBridge::JniBridge(JavaVM* vm, jobject activity) : vm_(vm) {
  // With no activity, or no usable JNIEnv, the handle stays empty and findClass falls back to
  // FindClass.
  if (JNIEnv* e = env(); e && activity) activity_ = wrap(e, activity);
}

JniBridge::~JniBridge() = default;

JNIEnv* JniBridge::env() {
  JNIEnv* e = nullptr;
  // Asked anew for each call, since a JNIEnv is valid only on its own thread. Any status other
  // than success or "detached" leaves the pointer null, and the caller then returns an empty
  // value.
  const jint status = vm_->GetEnv(reinterpret_cast<void**>(&e), JNI_VERSION_1_6);
  if (status == JNI_EDETACHED && vm_->AttachCurrentThread(reinterpret_cast<void**>(&e), nullptr) != JNI_OK) e = nullptr;
  if (!e) engine::log::write("Java", "this thread cannot reach the Java VM; the call is dropped");
  return e;
}

jobject JniBridge::objectOf(const JavaRef& ref) {
  // An empty handle, or one that holds another kind of JavaObject, gives null through the cast.
  // The returned reference is borrowed: it stays valid only while a handle keeps the object.
  const auto* o = dynamic_cast<const JniObject*>(ref.get());
  return o ? o->global : nullptr;
}

JavaRef JniBridge::wrap(JNIEnv* env, jobject object) {
  if (!object) return nullptr;
  // The caller keeps its own reference; the handle gets a separate one that survives the closing
  // of the local frame.
  jobject global = env->NewGlobalRef(object);
  return global ? std::make_shared<JniObject>(vm_, global) : nullptr;
}

JavaRef JniBridge::findClass(const std::string& dottedName) {
  JNIEnv* e = env();
  if (!e) return nullptr;
  LocalFrame frame(e, 8);
  auto where = [&] { return "class '" + dottedName + "'"; };
  if (caught(e, where)) return nullptr;
  jobject cls = nullptr;
  jobject loader = nullptr;
  if (jobject activity = objectOf(activity_)) {
    // getClassLoader is a method of java.lang.Class, so it is looked up there and called on the
    // activity's class object, not on the activity.
    jclass activityClass = e->GetObjectClass(activity);
    jclass classClass = e->FindClass("java/lang/Class");
    jmethodID getLoader = e->GetMethodID(classClass, "getClassLoader", "()Ljava/lang/ClassLoader;");
    if (!caught(e, where) && getLoader) loader = e->CallObjectMethod(activityClass, getLoader);
    // Covers the call to getClassLoader. A failed lookup was already cleared by the check above
    // and leaves the loader null, which leads to FindClass below.
    if (caught(e, where)) return nullptr;
  }
  if (loader) {
    jclass loaderClass = e->FindClass("java/lang/ClassLoader");
    jmethodID loadClass = e->GetMethodID(loaderClass, "loadClass", "(Ljava/lang/String;)Ljava/lang/Class;");
    // loadClass takes the dotted name as it is, while FindClass wants slashes: "android.net.Uri"
    // becomes "android/net/Uri" in the other branch.
    if (!caught(e, where) && loadClass) cls = e->CallObjectMethod(loader, loadClass, toJava(e, dottedName));
  } else {
    std::string slashed = dottedName;
    for (char& c : slashed)
      if (c == '.') c = '/';
    cls = e->FindClass(slashed.c_str());
  }
  // An unknown class arrives here as a Java exception from either path; it is logged and answered
  // with an empty handle.
  if (caught(e, where) || !cls) return nullptr;
  return wrap(e, cls);
}

JavaRef JniBridge::newObject(const JavaRef& cls, const std::string& signature, const std::vector<JavaValue>& args) {
  JavaSignature sig;
  std::string why;
  // A constructor's descriptor must return V. Another return type leaves the reason empty, so it
  // is logged as a malformed constructor signature.
  if (!parseJavaSignature(signature, sig) || sig.result != "V" || !javaArgumentsFit(sig, args, &why)) {
    engine::log::write("Java", "new " + signature + ": " + (why.empty() ? "malformed constructor signature" : why));
    return nullptr;
  }
  auto* c = static_cast<jclass>(objectOf(cls));
  if (!c) {
    engine::log::write("Java", "new " + signature + " of no class [java.lang.NullPointerException]");
    return nullptr;
  }
  JNIEnv* e = env();
  if (!e) return nullptr;
  // Room for the lookups plus one local reference per argument, as each string argument creates
  // one.
  LocalFrame frame(e, 8 + args.size());
  auto where = [&] { return "new " + classNameOf(e, c) + signature; };
  if (caught(e, where)) return nullptr;
  // "<init>" is the name JNI gives to constructors.
  jmethodID init = e->GetMethodID(c, "<init>", signature.c_str());
  if (caught(e, where) || !init) return nullptr;
  const std::vector<jvalue> values = toJValues(e, sig, args);
  // Creating the argument strings can run out of memory, and the constructor must not be called
  // with that exception pending.
  if (caught(e, where)) return nullptr;
  jobject object = e->NewObjectA(c, init, values.data());
  if (caught(e, where)) return nullptr;
  return wrap(e, object);
}

JavaValue JniBridge::getStaticField(const JavaRef& cls, const std::string& name, const std::string& type) {
  auto* c = static_cast<jclass>(objectOf(cls));
  if (!c) {
    engine::log::write("Java", "static field '" + name + "' of no class [java.lang.NullPointerException]");
    return {};
  }
  JNIEnv* e = env();
  if (!e) return {};
  LocalFrame frame(e, 8);
  auto where = [&] { return "static field " + classNameOf(e, c) + "." + name + " '" + type + "'"; };
  if (caught(e, where)) return {};
  jfieldID id = e->GetStaticFieldID(c, name.c_str(), type.c_str());
  if (caught(e, where) || !id) return {};
  JavaValue result;
  if (type == "Z") {
    result = e->GetStaticBooleanField(c, id) != JNI_FALSE;
  } else if (type == "I") {
    result = static_cast<std::int32_t>(e->GetStaticIntField(c, id));
  } else if (!type.empty() && (type[0] == 'L' || type[0] == '[')) {
    jobject value = e->GetStaticObjectField(c, id);
    // A null string field becomes an empty object handle rather than "", so the two stay
    // distinguishable.
    if (!caught(e, where))
      result = isJavaStringType(type) && value ? JavaValue(fromJava(e, static_cast<jstring>(value)))
                                               : JavaValue(wrap(e, value));
  } else {
    engine::log::write("Java", where() + ": the bridge reads fields of type Z, I or a reference only");
    return {};
  }
  if (caught(e, where)) return {};
  return result;
}

JavaValue JniBridge::callMethod(const JavaRef& object, const std::string& name, const std::string& signature,
                                const std::vector<JavaValue>& args) {
  return invoke(object, false, name, signature, args);
}

JavaValue JniBridge::callStatic(const JavaRef& cls, const std::string& name, const std::string& signature,
                                const std::vector<JavaValue>& args) {
  return invoke(cls, true, name, signature, args);
}

JavaValue JniBridge::invoke(const JavaRef& target, bool isStatic, const std::string& name, const std::string& signature,
                            const std::vector<JavaValue>& args) {
  JavaSignature sig;
  std::string why;
  // The A forms of the JNI calls read raw jvalues without checking them, so a mismatch has to be
  // stopped here.
  if (!parseJavaSignature(signature, sig) || !javaArgumentsFit(sig, args, &why)) {
    engine::log::write("Java", name + signature + ": " + (why.empty() ? "malformed signature" : why));
    return {};
  }
  jobject self = objectOf(target);
  if (!self) {
    engine::log::write("Java", name + signature + " called on null [java.lang.NullPointerException]");
    return {};
  }
  JNIEnv* e = env();
  if (!e) return {};
  LocalFrame frame(e, 8 + args.size());
  // For a static call the target is the class itself. For an instance it is the object's runtime
  // class, through which inherited methods are found too.
  jclass cls = isStatic ? static_cast<jclass>(self) : e->GetObjectClass(self);
  auto where = [&] { return classNameOf(e, cls) + "." + name + signature; };
  if (caught(e, where)) return {};
  jmethodID id = isStatic ? e->GetStaticMethodID(cls, name.c_str(), signature.c_str())
                          : e->GetMethodID(cls, name.c_str(), signature.c_str());
  if (caught(e, where) || !id) return {};
  const std::vector<jvalue> values = toJValues(e, sig, args);
  if (caught(e, where)) return {};
  const jvalue* v = values.data();
  // A parsed signature never has an empty result, and its first character settles the kind: 'L'
  // for "Ljava/lang/String;", '[' for "[B".
  const char kind = sig.result[0];
  JavaValue result;
  switch (kind) {
    case 'V':
      if (isStatic) e->CallStaticVoidMethodA(cls, id, v);
      else e->CallVoidMethodA(self, id, v);
      break;
    case 'Z':
      result = (isStatic ? e->CallStaticBooleanMethodA(cls, id, v) : e->CallBooleanMethodA(self, id, v)) != JNI_FALSE;
      break;
    case 'I':
      result =
          static_cast<std::int32_t>(isStatic ? e->CallStaticIntMethodA(cls, id, v) : e->CallIntMethodA(self, id, v));
      break;
    case 'L':
    case '[': {
      jobject object = isStatic ? e->CallStaticObjectMethodA(cls, id, v) : e->CallObjectMethodA(self, id, v);
      // Checked before the result is touched, since it means nothing after a throw and converting
      // it makes further JNI calls.
      if (caught(e, where)) return {};
      result = isJavaStringType(sig.result) && object ? JavaValue(fromJava(e, static_cast<jstring>(object)))
                                                      : JavaValue(wrap(e, object));
      break;
    }
    // Return types such as J or D parse correctly but end here, before the Java method has run.
    default:
      engine::log::write("Java", where() + ": the bridge calls methods returning V, Z, I or a reference only");
      return {};
  }
  // Covers the void, boolean and int calls, whose result is discarded if the method threw.
  if (caught(e, where)) return {};
  return result;
}

// --- strings --------------------------------------------------------------------------------

std::u16string utf8ToUtf16(const std::string& s) {
  std::u16string out;
  // Enough for the whole result: no byte yields more than one unit, and a four-byte form yields
  // two.
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    // Starts out as malformed, consuming one byte, so bad input still advances the loop.
    char32_t cp = 0xFFFD;
    std::size_t len = 1;
    if (c < 0x80) {
      cp = c;
    } else if (c >= 0xC2 && c <= 0xF4) {
      // The excluded lead bytes can only start overlong forms (0xC0, 0xC1) or values past U+10FFFF
      // (0xF5 and up).
      len = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      // Keeps the payload bits of the lead byte. For E2 82 AC the length is 3 and the mask 0x0F,
      // so the value goes 0x2, 0x82, 0x20AC.
      char32_t value = c & (0xFF >> (len + 1));
      bool ok = i + len <= s.size();
      for (std::size_t k = 1; ok && k < len; ++k) {
        const auto cc = static_cast<unsigned char>(s[i + k]);
        ok = (cc & 0xC0) == 0x80;
        value = (value << 6) | (cc & 0x3F);
      }
      // Overlong forms, surrogates and values past U+10FFFF are not characters.
      static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
      // kMin is indexed by length. E0 80 80 decodes to 0, below 0x800, so it is refused; going
      // back to a length of 1 rereads the other bytes, giving three U+FFFD in all.
      if (ok && value >= kMin[len] && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF)) cp = value;
      else len = 1;
    }
    if (cp >= 0x10000) {
      // Splits into a surrogate pair: U+1F600 less 0x10000 is 0xF600, whose top bits 0x3D give
      // D83D and low bits 0x200 give DE00.
      out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
    i += len;
  }
  return out;
}

std::string utf16ToUtf8(const std::u16string& s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    char32_t cp = s[i];
    // Joins a high surrogate with the low one after it, so D83D DE00 gives U+1F600 again. The
    // extra step skips the second unit; a high surrogate at the end falls to the next branch.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;  // a lone surrogate
    }
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      // Three bytes carry 4, 6 and 6 bits: U+20AC becomes E2 82 AC.
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

}  // namespace platform

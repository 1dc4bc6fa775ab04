/*
 * Answers Java calls on a desktop by emulating a small set of Android classes, matched by name and
 * signature. Classes and objects are both Emulated records, told apart by isClass. callMethod and
 * callStatic meet in call(), which checks the target, the signature and the arguments, looks the
 * method up, records it and only then acts. Intents gather an action, a type and extras until
 * startActivity turns a SEND intent, bare or inside a chooser, into a share sheet on the
 * DesktopOverlay. Unknown names are logged with the matching Java error and answered with null or
 * an empty value.
 */
#include "platform/java/DesktopJava.h"

#include <filesystem>
#include <utility>

#include "engine/Log.h"
#include "engine/Runtime.h"
#include "platform/desktop/DesktopOverlay.h"
#include "platform/java/JavaSignature.h"

namespace platform {

namespace {

using engine::JavaRef;
using engine::JavaValue;

constexpr const char* kIntent = "android.content.Intent";
constexpr const char* kUri = "android.net.Uri";
constexpr const char* kFile = "java.io.File";
constexpr const char* kActivity = "android.app.Activity";

constexpr const char* kActionSend = "android.intent.action.SEND";
constexpr const char* kActionChooser = "android.intent.action.CHOOSER";
constexpr const char* kExtraText = "android.intent.extra.TEXT";
constexpr const char* kExtraStream = "android.intent.extra.STREAM";
constexpr const char* kExtraTitle = "android.intent.extra.TITLE";
constexpr const char* kExtraIntent = "android.intent.extra.INTENT";

constexpr const char* kString = "Ljava/lang/String;";

/// A class or an object of one of the emulated classes.
struct Emulated final : engine::JavaObject {
  Emulated(std::string cls, bool isClass) : className(std::move(cls)), isClass(isClass) {}
  std::string className;  // dotted
  bool isClass;
  std::string action, type, path;  // an intent's action and type; a file's or a URI's path
  // Keys are unique, because putExtra replaces an existing one. Lookups walk the list from the
  // start.
  std::vector<std::pair<std::string, JavaValue>> extras;

  // Null when the key is absent. The pointer leads into `extras`, so a later putExtra on the same
  // intent may invalidate it.
  const JavaValue* extra(const std::string& key) const {
    for (const auto& [k, v] : extras)
      if (k == key) return &v;
    return nullptr;
  }
  void putExtra(const std::string& key, JavaValue value) {
    for (auto& [k, v] : extras)
      if (k == key) {
        v = std::move(value);
        return;
      }
    extras.emplace_back(key, std::move(value));
  }
};

// Null for a null reference and for a JavaObject of another kind, so one test covers both. The
// result owns nothing and lives as long as the object behind `ref`.
Emulated* emulated(const JavaRef& ref) { return dynamic_cast<Emulated*>(ref.get()); }

// "android.content.Intent" gives "Intent". Without a dot, npos + 1 wraps to 0 and the whole name
// comes back.
std::string simpleName(const std::string& dotted) { return dotted.substr(dotted.find_last_of('.') + 1); }

/// How a call's argument is written in the call list: strings as they are, objects by class.
std::string describe(const JavaValue& v) {
  if (const auto* b = std::get_if<bool>(&v)) return *b ? "true" : "false";
  if (const auto* i = std::get_if<std::int32_t>(&v)) return std::to_string(*i);
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  if (const auto* r = std::get_if<JavaRef>(&v)) {
    const Emulated* e = emulated(*r);
    // A null reference and an object that isn't emulated are both written as null.
    return e ? simpleName(e->className) : "null";
  }
  return "";
}

// at() throws on a missing argument; callers get here after javaArgumentsFit has accepted the list
// for the signature.
std::string str(const std::vector<JavaValue>& args, std::size_t i) { return engine::javaStringOf(args.at(i)); }

bool isKnownClass(const std::string& name) {
  return name == kIntent || name == kUri || name == kFile || name == kActivity || name == DesktopJava::kPluginClass;
}

}  // namespace

// The activity is made once, so activity() answers the same object on every call.
DesktopJava::DesktopJava(bool headless)
    : headless_(headless), activity_(std::make_shared<Emulated>(kActivity, false)) {}

JavaRef DesktopJava::findClass(const std::string& name) {
  if (!isKnownClass(name)) {
    engine::log::write("Java", "no class '" + name + "' [java.lang.ClassNotFoundException]");
    return nullptr;
  }
  // Each lookup makes a new class object, so classes have to be compared by className and not by
  // reference.
  return std::make_shared<Emulated>(name, true);
}

JavaRef DesktopJava::activity() { return activity_; }

// Adds one line to the call list, such as Intent.setType(image/png), with the class name shortened
// and the arguments separated by commas.
void DesktopJava::record(const std::string& owner, const std::string& name, const std::vector<JavaValue>& args) {
  std::string line = simpleName(owner) + "." + name + "(";
  for (std::size_t i = 0; i < args.size(); ++i) line += (i ? ", " : "") + describe(args[i]);
  calls_.push_back(line + ")");
}

JavaRef DesktopJava::newObject(const JavaRef& cls, const std::string& signature, const std::vector<JavaValue>& args) {
  const Emulated* c = emulated(cls);
  JavaSignature sig;
  std::string why;
  if (!c || !c->isClass) {
    engine::log::write("Java", "new: no class given [java.lang.NullPointerException]");
    return nullptr;
  }
  // A signature that can't be parsed skips the second test and leaves `why` empty, which is how
  // the message tells the two failures apart.
  if (!parseJavaSignature(signature, sig) || !javaArgumentsFit(sig, args, &why)) {
    engine::log::write("Java", "new " + c->className + signature + ": " + (why.empty() ? "malformed signature" : why));
    return nullptr;
  }
  // Constructors are matched by the exact text of the signature, and only those that exist are
  // recorded.
  if (c->className == kIntent && signature == "()V") {
    record(c->className, "<init>", args);
    return std::make_shared<Emulated>(kIntent, false);
  }
  if (c->className == kFile && signature == "(Ljava/lang/String;)V") {
    record(c->className, "<init>", args);
    auto file = std::make_shared<Emulated>(kFile, false);
    // The path is kept as given; the disk isn't looked at until exists() is called.
    file->path = str(args, 0);
    return file;
  }
  engine::log::write("Java", "no constructor " + c->className + signature + " [java.lang.NoSuchMethodError]");
  return nullptr;
}

JavaValue DesktopJava::getStaticField(const JavaRef& cls, const std::string& name, const std::string& type) {
  const Emulated* c = emulated(cls);
  // The constants offered are String fields of Intent; another class or field type falls through
  // to the error.
  if (c && c->isClass && c->className == kIntent && type == kString) {
    static const std::pair<const char*, const char*> kFields[] = {
        {"ACTION_SEND", kActionSend},   {"ACTION_CHOOSER", kActionChooser}, {"EXTRA_TEXT", kExtraText},
        {"EXTRA_STREAM", kExtraStream}, {"EXTRA_TITLE", kExtraTitle},       {"EXTRA_INTENT", kExtraIntent}};
    // The value is wrapped in std::string because a bare const char* could end up as the bool
    // alternative of the variant.
    for (const auto& [field, value] : kFields)
      if (name == field) return std::string(value);
  }
  engine::log::write("Java", "no static field " + (c ? c->className : std::string("null")) + "." + name + " of type '" +
                                 type + "' [java.lang.NoSuchFieldError]");
  return {};
}

JavaValue DesktopJava::callMethod(const JavaRef& object, const std::string& name, const std::string& signature,
                                  const std::vector<JavaValue>& args) {
  return call(object, false, name, signature, args);
}

JavaValue DesktopJava::callStatic(const JavaRef& cls, const std::string& name, const std::string& signature,
                                  const std::vector<JavaValue>& args) {
  return call(cls, true, name, signature, args);
}

JavaValue DesktopJava::call(const JavaRef& target, bool isStatic, const std::string& name, const std::string& signature,
                            const std::vector<JavaValue>& args) {
  Emulated* self = emulated(target);
  // A static call needs a class and an instance call needs an object; a mismatch is refused just
  // like null.
  if (!self || self->isClass != isStatic) {
    engine::log::write("Java", "call " + name + signature + (self ? " on the wrong kind of target" : " on null") +
                                   " [java.lang.NullPointerException]");
    return {};
  }
  JavaSignature sig;
  std::string why;
  if (!parseJavaSignature(signature, sig) || !javaArgumentsFit(sig, args, &why)) {
    engine::log::write("Java",
                       self->className + "." + name + signature + ": " + (why.empty() ? "malformed signature" : why));
    return {};
  }
  const std::string& cls = self->className;
  // Class, name and signature must all match exactly. The signature tells overloads apart, such as
  // the two forms of putExtra.
  auto is = [&](const char* c, const char* n, const char* s) { return cls == c && name == n && signature == s; };
  // Decided before anything is recorded or done, so the call list holds supported methods only,
  // and the branches below can go by the name alone.
  const bool answered = [&] {
    if (cls == kIntent && !isStatic)
      return is(kIntent, "setAction", "(Ljava/lang/String;)Landroid/content/Intent;") ||
             is(kIntent, "setType", "(Ljava/lang/String;)Landroid/content/Intent;") ||
             is(kIntent, "putExtra", "(Ljava/lang/String;Ljava/lang/String;)Landroid/content/Intent;") ||
             is(kIntent, "putExtra", "(Ljava/lang/String;Landroid/os/Parcelable;)Landroid/content/Intent;") ||
             is(kIntent, "getAction", "()Ljava/lang/String;") || is(kIntent, "getType", "()Ljava/lang/String;");
    // Instance calls on an Intent have returned above, so this is the static side.
    if (cls == kIntent)
      return is(kIntent, "createChooser", "(Landroid/content/Intent;Ljava/lang/CharSequence;)Landroid/content/Intent;");
    if (cls == kUri && isStatic) return is(kUri, "fromFile", "(Ljava/io/File;)Landroid/net/Uri;");
    if (cls == kUri) return is(kUri, "toString", "()Ljava/lang/String;") || is(kUri, "getPath", "()Ljava/lang/String;");
    if (cls == kFile) return is(kFile, "exists", "()Z") || is(kFile, "getPath", "()Ljava/lang/String;");
    if (cls == kActivity) return is(kActivity, "startActivity", "(Landroid/content/Intent;)V");
    if (cls == kPluginClass && isStatic)
      return is(kPluginClass, "SetContext", "(Landroid/content/Context;)V") ||
             is(kPluginClass, "ShowToast", "(Ljava/lang/String;Z)V") ||
             is(kPluginClass, "ShowAlertDialog", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Z)V") ||
             is(kPluginClass, "Share", "(Ljava/lang/String;Ljava/lang/String;)V") ||
             is(kPluginClass, "OpenCamera", "()V") ||
             is(kPluginClass, "SendNotification", "(Ljava/lang/String;Ljava/lang/String;)V");
    return false;
  }();
  if (!answered) {
    engine::log::write("Java", "no method " + cls + "." + name + signature + " [java.lang.NoSuchMethodError]");
    return {};
  }
  // Recorded before it is carried out, so a call that then fails, like fromFile(null), is in the
  // list as well.
  record(cls, name, args);

  if (cls == kIntent && !isStatic) {
    // The value of putExtra is stored as it came, text or object; startActivity sorts out which it
    // is when it reads the extra.
    if (name == "setAction") self->action = str(args, 0);
    else if (name == "setType") self->type = str(args, 0);
    else if (name == "putExtra") self->putExtra(str(args, 0), args[1]);
    else if (name == "getAction") return self->action;
    else if (name == "getType") return self->type;
    return target;  // the builder methods answer the intent itself
  }
  if (cls == kIntent) {  // createChooser
    auto chooser = std::make_shared<Emulated>(kIntent, false);
    chooser->action = kActionChooser;
    // The wrapped intent and the title become extras of the chooser, where startActivity looks for
    // them.
    chooser->putExtra(kExtraIntent, args[0]);
    chooser->putExtra(kExtraTitle, args[1]);
    return JavaRef(chooser);
  }
  if (cls == kUri && isStatic) {
    const Emulated* file = emulated(engine::javaObjectOf(args[0]));
    if (!file) {
      engine::log::write("Java", "android.net.Uri.fromFile(null) [java.lang.NullPointerException]");
      return {};
    }
    auto uri = std::make_shared<Emulated>(kUri, false);
    uri->path = file->path;
    return JavaRef(uri);
  }
  if (cls == kUri) return name == "toString" ? "file://" + self->path : self->path;
  if (cls == kFile) {
    if (name == "getPath") return self->path;
    // With an error_code, exists() answers false on a file system error instead of throwing. An
    // empty path is false without asking.
    std::error_code ec;
    return !self->path.empty() && std::filesystem::exists(self->path, ec);
  }
  if (cls == kActivity) {
    startActivity(engine::javaObjectOf(args[0]));
    return {};
  }

  // The plug-in: what a phone shows, drawn over the game.
  engine::Runtime* runtime = engine::Runtime::current();
  // Handled before the runtime is tested, so the context is noted even when there is no runtime.
  // Only whether one was given is kept, not the object.
  if (name == "SetContext") {
    pluginContext_ = engine::javaObjectOf(args[0]) != nullptr;
    return {};
  }
  // Without a runtime there is nothing to draw on; the call has been recorded and does nothing
  // more.
  if (!runtime) return {};
  DesktopOverlay& overlay = DesktopOverlay::of(*runtime, headless_);
  if (name == "ShowToast") {
    overlay.showToast(str(args, 0), engine::javaBoolOf(args[1]));
  } else if (name == "ShowAlertDialog") {
    overlay.showAlertDialog(str(args, 0), str(args, 1), str(args, 2), engine::javaBoolOf(args[3]));
  } else if (name == "Share") {
    // The second argument goes into the sheet first and the first one second, the reverse of the
    // Java parameters. The third field stays empty.
    overlay.showShareSheet({str(args, 1), str(args, 0), ""});
  } else if (name == "OpenCamera") {
    // There is nothing to open, so the player gets a toast and the log a line.
    engine::log::write("Camera", "no camera on this computer");
    overlay.showToast(DesktopOverlay::phrase(DesktopOverlay::Phrase::NoCamera), false);
  } else if (name == "SendNotification") {
    overlay.showNotification(str(args, 0), str(args, 1));
  }
  return {};
}

void DesktopJava::startActivity(const JavaRef& intentRef) {
  const Emulated* intent = emulated(intentRef);
  if (!intent) {
    engine::log::write("Java", "startActivity(null) [java.lang.NullPointerException]");
    return;
  }
  std::string title;
  const Emulated* target = intent;
  // A chooser is unwrapped by one level: the title comes from the chooser, the content from the
  // intent inside. A chooser within a chooser is refused below, since its action isn't SEND.
  if (intent->action == kActionChooser) {
    if (const JavaValue* t = intent->extra(kExtraTitle)) title = engine::javaStringOf(*t);
    const JavaValue* inner = intent->extra(kExtraIntent);
    // Stays null when the inner intent is missing or isn't an emulated object; the next test then
    // logs an empty action.
    target = inner ? emulated(engine::javaObjectOf(*inner)) : nullptr;
  }
  if (!target || target->action != kActionSend) {
    engine::log::write("Java", "no activity handles the intent '" + (target ? target->action : std::string()) +
                                   "' [android.content.ActivityNotFoundException]");
    return;
  }
  DesktopOverlay::ShareSheet sheet;
  sheet.title = title;
  sheet.mimeType = target->type;
  // Text and picture are both optional, and a field whose extra is absent keeps its default.
  if (const JavaValue* text = target->extra(kExtraText)) sheet.text = engine::javaStringOf(*text);
  // The stream extra is expected to hold a URI made by fromFile, whose path is the picture's file.
  // A value that isn't an emulated object is passed over.
  if (const JavaValue* stream = target->extra(kExtraStream))
    if (const Emulated* uri = emulated(engine::javaObjectOf(*stream))) sheet.picturePath = uri->path;
  // The checks above run and log with or without a runtime; only the drawing depends on one.
  if (engine::Runtime* runtime = engine::Runtime::current())
    DesktopOverlay::of(*runtime, headless_).showShareSheet(sheet);
}

}  // namespace platform

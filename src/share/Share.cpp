#include "share/Share.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/ImageCodec.h"
#include "engine/Java.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Runtime.h"

namespace {

constexpr const char* kString = "Ljava/lang/String;";
constexpr const char* kIntentClass = "android.content.Intent";
constexpr const char* kIntentBuilder = "(Ljava/lang/String;)Landroid/content/Intent;";
constexpr const char* kPutText = "(Ljava/lang/String;Ljava/lang/String;)Landroid/content/Intent;";
constexpr const char* kPutStream = "(Ljava/lang/String;Landroid/os/Parcelable;)Landroid/content/Intent;";

/// One share intent being built on the bridge.
class SendIntent {
 public:
  /// A new intent of the class's ACTION_SEND with `type`.
  SendIntent(engine::JavaBridge& java, const char* type) : java_(java), class_(java.findClass(kIntentClass)) {
    intent_ = java_.newObject(class_, "()V", {});
    java_.callMethod(intent_, "setAction", kIntentBuilder, {field("ACTION_SEND")});
    java_.callMethod(intent_, "setType", kIntentBuilder, {std::string(type)});
  }
  void putText(const std::string& text) {
    java_.callMethod(intent_, "putExtra", kPutText, {field("EXTRA_TEXT"), text});
  }
  /// Adds the file at `path` as the stream if it exists; logs whether it does, as the phone's
  /// debug log shows it.
  void putFileIfExists(const std::string& path) {
    const engine::JavaRef file = java_.newObject(java_.findClass("java.io.File"), "(Ljava/lang/String;)V", {path});
    const engine::JavaRef uri = engine::javaObjectOf(
        java_.callStatic(java_.findClass("android.net.Uri"), "fromFile", "(Ljava/io/File;)Landroid/net/Uri;", {file}));
    const bool exists = engine::javaBoolOf(java_.callMethod(file, "exists", "()Z", {}));
    engine::log::debug(std::string("File exist : ") + (exists ? "True" : "False"));
    if (exists) java_.callMethod(intent_, "putExtra", kPutStream, {field("EXTRA_STREAM"), uri});
  }
  /// The system's chooser around this intent, titled `title`.
  engine::JavaRef chooser(const std::string& title) {
    return engine::javaObjectOf(java_.callStatic(
        class_, "createChooser", "(Landroid/content/Intent;Ljava/lang/CharSequence;)Landroid/content/Intent;",
        {intent_, title}));
  }
  const engine::JavaRef& intent() const { return intent_; }
  void start(const engine::JavaRef& intent) {
    java_.callMethod(java_.activity(), "startActivity", "(Landroid/content/Intent;)V", {intent});
  }

 private:
  engine::JavaValue field(const char* name) { return java_.getStaticField(class_, name, kString); }

  engine::JavaBridge& java_;
  engine::JavaRef class_;
  engine::JavaRef intent_;
};

/// The bridge, or nullptr with a line saying what was not shared.
engine::JavaBridge* bridgeFor(const std::string& what) {
  engine::JavaBridge* java = engine::Runtime::get().java();
  if (!java) engine::log::write("Share", "no Java bridge on this host; not shared: " + what);
  return java;
}

bool isPlainFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

/// A share picture the game itself wrote: "img_" and the number text of a game time (digits,
/// and an exponent's "E+" and digits), ".png", and ".part" while it is being written.
bool isOwnPicture(std::string_view name, bool part) {
  constexpr std::string_view kPrefix = "img_", kExtension = ".png", kPart = ".part";
  if (part) {
    if (!name.ends_with(kPart)) return false;
    name.remove_suffix(kPart.size());
  }
  if (!name.starts_with(kPrefix) || !name.ends_with(kExtension)) return false;
  std::string_view number = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kExtension.size());
  const auto digits = [](std::string_view d) {
    return !d.empty() && std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  const auto exponent = number.find("E+");
  return exponent == std::string_view::npos ? digits(number)
                                            : digits(number.substr(0, exponent)) && digits(number.substr(exponent + 2));
}

/// The game's own pictures (or ".part" files) in `folder`, newest first; links are never
/// among them, whatever they point to.
std::vector<std::filesystem::path> ownPictures(const std::string& folder, bool part) {
  namespace fs = std::filesystem;
  std::vector<std::pair<fs::file_time_type, fs::path>> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    std::error_code entryError;
    if (!isOwnPicture(entry.path().filename().string(), part) || !entry.is_regular_file(entryError) ||
        entry.is_symlink(entryError))
      continue;
    const auto written = entry.last_write_time(entryError);
    if (!entryError) found.emplace_back(written, entry.path());
  }
  std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return a.first != b.first ? a.first > b.first : a.second > b.second; });
  std::vector<fs::path> out;
  for (auto& [time, path] : found) out.push_back(std::move(path));
  return out;
}

}  // namespace

void Share::Awake() {
  if (!engine::claimLongLivedInstance(Instance, *this)) return;
  // Pictures whose write was cut short (the game was killed mid-share) are never finished.
  engine::Runtime& runtime = engine::Runtime::get();
  const std::string dataDir = runtime.system().dataDir();
  if (dataDir.empty() || runtime.config().dataReadOnly) return;
  std::error_code ec;
  for (const auto& part : ownPictures(dataDir, true)) std::filesystem::remove(part, ec);
}

void Share::removeOldPictures(const std::string& latest) {
  const std::filesystem::path kept(latest);
  const auto pictures = ownPictures(kept.parent_path().string(), false);
  std::error_code ec;
  for (std::size_t i = kKeptPictures; i < pictures.size(); ++i)
    if (pictures[i] != kept) std::filesystem::remove(pictures[i], ec);
}

void Share::OnShareTextWithImage(std::string text, std::shared_ptr<engine::Texture> texture, std::string filename) {
  startTask(SaveAndShare(std::move(text), std::move(texture), std::move(filename)));
}

void Share::OnShareSimpleText(std::string text) { startTask(ShareAndroidText(std::move(text))); }

void Share::OnShareTextWithAudio(std::string text, std::string path) {
  startTask(ShareTextAudio(std::move(text), std::move(path)));
}

std::string Share::picturePath(const std::string& filename) {
  // The name is the game's own ("img_" and a number); anything that would lead out of the
  // data folder is refused rather than written somewhere else.
  if (!isPlainFileName(filename)) {
    engine::log::write("Share", "refused the picture name '" + filename + "' [not a plain file name]");
    return {};
  }
  const std::string dataDir = engine::Runtime::get().system().dataDir();
  if (dataDir.empty()) {
    engine::log::write("Share", "no data folder for the picture '" + filename + "'; nothing shared");
    return {};
  }
  return dataDir + "/" + filename + ".png";
}

bool Share::writePicture(const engine::Texture& texture, const std::string& path) {
  engine::ImageCodec* codec = engine::Runtime::get().images();
  std::vector<std::uint8_t> png;
  std::string error;
  if (!codec) {
    error = "no PNG encoder on this host";
  } else if (codec->encodePng(texture.width(), texture.height(), texture.pixels().data(), png, &error)) {
    // Written beside and renamed over: a share target never reads half a picture, and a
    // failed write leaves an earlier picture of that name whole.
    const std::string partial = path + ".part";
    {
      std::ofstream out(partial, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
      out.close();
      if (!out) error = std::strerror(errno);
    }
    std::error_code ec;
    if (error.empty()) std::filesystem::rename(partial, path, ec);
    if (error.empty() && !ec) return true;
    if (ec) error = ec.message();
    std::filesystem::remove(partial, ec);
  }
  engine::log::write("Share", "cannot write the picture '" + path + "' [" + error + "]; nothing shared");
  return false;
}

engine::Task Share::SaveAndShare(std::string text, std::shared_ptr<engine::Texture> texture, std::string filename) {
  co_await engine::endOfFrame();
  if (!texture) {
    engine::log::write("Share", "no picture to share as '" + filename + "'; nothing shared");
    co_return;
  }
  const std::string path = picturePath(filename);
  if (path.empty() || !writePicture(*texture, path)) co_return;
  removeOldPictures(path);
  engine::JavaBridge* java = bridgeFor("'" + text + "' with '" + path + "'");
  if (!java) co_return;
  SendIntent send(*java, "image/*");
  send.putText(text);
  send.putFileIfExists(path);
  send.start(send.chooser("Share"));
}

engine::Task Share::ShareAndroidText(std::string text) {
  co_await engine::endOfFrame();
  engine::JavaBridge* java = bridgeFor("'" + text + "'");
  if (!java) co_return;
  // The picture share's type, although only text goes: the phone's share targets are the same.
  SendIntent send(*java, "image/*");
  send.putText(text);
  send.start(send.intent());
}

engine::Task Share::ShareTextAudio(std::string text, std::string path) {
  co_await engine::endOfFrame();
  engine::JavaBridge* java = bridgeFor("'" + text + "' with '" + path + "'");
  if (!java) co_return;
  SendIntent send(*java, "audio/*");
  send.putText(text);
  send.putFileIfExists(path);
  send.start(send.intent());
}

void Share::reflect(engine::TypeBuilder<Share>& t) { t.op("OnShareSimpleText", &Share::OnShareSimpleText); }

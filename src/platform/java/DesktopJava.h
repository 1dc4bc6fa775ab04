#pragma once
// The desktop's stand-in for the Java bridge. It knows the few Android classes the game
// uses, just far enough to behave as a phone would, and the game's native plug-in:
//   android.content.Intent   ACTION_SEND, EXTRA_TEXT, EXTRA_STREAM, EXTRA_TITLE, setAction,
//                            setType, putExtra (text or a Parcelable), createChooser
//   android.net.Uri          fromFile, toString, getPath
//   java.io.File             new File(path), exists (of the real file), getPath
//   the host activity        startActivity: a share intent opens the desktop share sheet
//   the native plug-in       SetContext, ShowToast, ShowAlertDialog, Share, OpenCamera,
//                            SendNotification: drawn over the game (DesktopOverlay)
// Anything else is answered as the JNI bridge answers a missing class or method: logged, empty.
#include <string>
#include <vector>

#include "engine/Java.h"

namespace platform {

class DesktopJava final : public engine::JavaBridge {
 public:
  /// The plug-in's class as the game's scene data names it.
  static constexpr const char* kPluginClass = "com.moolark.nativefeatures.NativeFeatures";

  /// `headless`: the share sheet neither touches the clipboard nor opens files.
  explicit DesktopJava(bool headless);

  engine::JavaRef findClass(const std::string& dottedName) override;
  engine::JavaRef newObject(const engine::JavaRef& cls, const std::string& signature,
                            const std::vector<engine::JavaValue>& args) override;
  engine::JavaValue getStaticField(const engine::JavaRef& cls, const std::string& name,
                                   const std::string& type) override;
  engine::JavaValue callMethod(const engine::JavaRef& object, const std::string& name, const std::string& signature,
                               const std::vector<engine::JavaValue>& args) override;
  engine::JavaValue callStatic(const engine::JavaRef& cls, const std::string& name, const std::string& signature,
                               const std::vector<engine::JavaValue>& args) override;
  engine::JavaRef activity() override;

  /// Every call the bridge answered, in order, as "Intent.setType(image/*)": for tests and
  /// for reading a run's log.
  const std::vector<std::string>& calls() const { return calls_; }
  /// The context the plug-in was given ("" until SetContext).
  bool pluginHasContext() const { return pluginContext_; }

 private:
  engine::JavaValue call(const engine::JavaRef& target, bool isStatic, const std::string& name,
                         const std::string& signature, const std::vector<engine::JavaValue>& args);
  void record(const std::string& owner, const std::string& name, const std::vector<engine::JavaValue>& args);
  void startActivity(const engine::JavaRef& intent);

  bool headless_;
  bool pluginContext_ = false;
  engine::JavaRef activity_;
  std::vector<std::string> calls_;
};

}  // namespace platform

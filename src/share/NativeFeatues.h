#pragma once
// The bridge to the game's native plug-in on the phone: toasts, an alert dialog, a share, the
// camera and a notification, each one static Java call on the plug-in's class. The first
// component claims `inst` and survives scene changes; a later one removes its own node.
// Every operation is a silent no-op while the plug-in's class is not known (no Java bridge,
// or the class could not be found).
#include <string>

#include "engine/Component.h"
#include "engine/Java.h"
#include "engine/Object.h"
#include "engine/Reflect.h"

class NativeFeatues : public engine::Component {
 public:
  /// The plug-in's class, a handle of the run's Java bridge: empty until the first component
  /// is created, and again once the component that claimed `inst` is destroyed (at the latest
  /// with its runtime), so that it never outlives the bridge that made it.
  static inline engine::JavaRef nativeJavaClass;
  static inline engine::Ref<NativeFeatues> inst;

  /// The plug-in's fully qualified (dotted) class name; a setting.
  std::string javaClassName = "com.moolark.nativefeatures.NativeFeatures";

  void Awake() override;
  void OnDestroy() override;

  /// "ShowToast"(mes, false): the platform's short toast.
  void ShowShortToast(std::string mes);
  /// "ShowToast"(mes, true): the platform's long toast. The game tells the player this way
  /// that an advertisement cannot be shown.
  void ShowLongToast(std::string mes);
  void ShowAlertDialog();
  void Share();
  void OpenCamera();
  void SendNotification();

  static void reflect(engine::TypeBuilder<NativeFeatues>& t);

 private:
  void callPlugin(const char* method, const char* signature, std::vector<engine::JavaValue> args);
};

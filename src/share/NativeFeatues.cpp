/*
 * Looks up the plug-in's Java class once, in the instance that claims inst, and keeps the handle
 * in a static shared by all instances. The public operations only pack their arguments and go
 * through callPlugin, which drops the call when the class or the bridge is absent.
 */
#include "share/NativeFeatues.h"

#include "engine/Node.h"
#include "engine/Runtime.h"

void NativeFeatues::Awake() {
  // A later duplicate stops here, so it neither replaces the class handle nor sets the context
  // again.
  if (!engine::claimLongLivedInstance(inst, *this)) return;
  engine::JavaBridge* java = engine::Runtime::get().java();
  if (!java) return;
  nativeJavaClass = java->findClass(javaClassName);
  // The plug-in receives the activity as its context here, before any operation can reach it
  // through callPlugin.
  if (nativeJavaClass)
    java->callStatic(nativeJavaClass, "SetContext", "(Landroid/content/Context;)V", {java->activity()});
}

void NativeFeatues::OnDestroy() {
  // The class handle belongs to the bridge of the run that is ending.
  if (inst.get() == this) nativeJavaClass.reset();
}

void NativeFeatues::callPlugin(const char* method, const char* signature, std::vector<engine::JavaValue> args) {
  if (!nativeJavaClass) return;
  // Uses current() and checks it for null, so a call made while no runtime exists is dropped.
  engine::Runtime* runtime = engine::Runtime::current();
  engine::JavaBridge* java = runtime ? runtime->java() : nullptr;
  if (java) java->callStatic(nativeJavaClass, method, signature, args);
}

void NativeFeatues::ShowShortToast(std::string mes) {
  // The JNI signature reads as a String and a boolean (Z), returning void (V); the arguments must
  // match it in number, order and type.
  callPlugin("ShowToast", "(Ljava/lang/String;Z)V", {std::move(mes), false});
}

void NativeFeatues::ShowLongToast(std::string mes) {
  callPlugin("ShowToast", "(Ljava/lang/String;Z)V", {std::move(mes), true});
}

void NativeFeatues::ShowAlertDialog() {
  // Three strings, then the boolean, in the order the signature lists them.
  callPlugin("ShowAlertDialog", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Z)V",
             {std::string("This is alert dialog title."), std::string("Sample message"), std::string("Dismiss"), true});
}

void NativeFeatues::Share() {
  callPlugin("Share", "(Ljava/lang/String;Ljava/lang/String;)V",
             {std::string("This is shared text."), std::string("Example share intent")});
}

void NativeFeatues::OpenCamera() { callPlugin("OpenCamera", "()V", {}); }

void NativeFeatues::SendNotification() {
  callPlugin("SendNotification", "(Ljava/lang/String;Ljava/lang/String;)V",
             {std::string("Notification title"), std::string("Notification content")});
}

void NativeFeatues::reflect(engine::TypeBuilder<NativeFeatues>& t) {
  // The operations are registered under these names beside the field, so renaming one here changes
  // the name it is found by.
  t.field("javaClassName", &NativeFeatues::javaClassName)
      .op("ShowShortToast", &NativeFeatues::ShowShortToast)
      .op("ShowLongToast", &NativeFeatues::ShowLongToast)
      .op("ShowAlertDialog", &NativeFeatues::ShowAlertDialog)
      .op("Share", &NativeFeatues::Share)
      .op("OpenCamera", &NativeFeatues::OpenCamera)
      .op("SendNotification", &NativeFeatues::SendNotification);
}

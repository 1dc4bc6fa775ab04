package com.moolark.nativefeatures;

import android.content.Context;
import com.moolark.test.Calls;

/** Stand-in for the game's native plug-in: records each call; a toast of "boom" throws. */
public final class NativeFeatures {
  private NativeFeatures() {}

  public static void SetContext(Context context) {
    Calls.add("NativeFeatures", "SetContext", context);
  }

  public static void ShowToast(String message, boolean longDuration) {
    Calls.add("NativeFeatures", "ShowToast", message, longDuration);
    if ("boom".equals(message)) throw new IllegalStateException("no window for a toast");
  }

  public static void ShowAlertDialog(String title, String message, String button, boolean cancelable) {
    Calls.add("NativeFeatures", "ShowAlertDialog", title, message, button, cancelable);
  }

  public static void Share(String text, String title) {
    Calls.add("NativeFeatures", "Share", text, title);
  }

  public static void OpenCamera() {
    Calls.add("NativeFeatures", "OpenCamera");
  }

  public static void SendNotification(String title, String content) {
    Calls.add("NativeFeatures", "SendNotification", title, content);
  }
}

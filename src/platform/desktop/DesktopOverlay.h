#pragma once
// What a phone's system draws over an app, drawn over the game on the desktop: toasts, an
// alert dialog, a notification and the share sheet. Plain UI nodes on a canvas of their own,
// on top of every other, in the persistent scene; laid out in dp (1 dp = the screen's short
// side / 360), every button at least 48 dp each way.
//
// A toast takes no touches. The dialog and the share sheet take the focus while open: touches
// below them and the Back key do not reach the game (Back closes them, as on a phone).
#include <deque>
#include <string>

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/Reflect.h"

namespace engine {
class Node;
class Runtime;
class Text;
}  // namespace engine

namespace platform {

class DesktopOverlay final : public engine::Component, public engine::BackKeyHandler {
 public:
  /// A phone's short and long toast durations, in seconds of real time.
  static constexpr float kShortToastSeconds = 2.0f;
  static constexpr float kLongToastSeconds = 3.5f;
  static constexpr float kNotificationSeconds = 5.0f;

  struct ShareSheet {
    std::string title;        ///< the chooser's title ("" when the intent came without one)
    std::string text;         ///< the text shared
    std::string picturePath;  ///< a file shared with it, or ""
    std::string mimeType;     ///< the intent's type: a thumbnail only for "image/..."
  };

  /// The overlay's own words. A phone's system says them in the device's language, not the
  /// game's: so do we, in English where we have none of its own.
  enum class Phrase { CopyText, OpenPicture, OpenFile, Close, Copied, NoCamera };
  static const char* phrase(Phrase phrase, const std::string& language);
  /// `phrase` in the running device's language.
  static const char* phrase(Phrase phrase);

  /// The overlay of `runtime`, made on first use. `headless` keeps the clipboard and the
  /// system's file opener out of it (they are logged instead).
  static DesktopOverlay& of(engine::Runtime& runtime, bool headless);

  /// Toasts wait for the one on screen, as a phone queues them.
  void showToast(const std::string& text, bool longDuration);
  void showAlertDialog(const std::string& title, const std::string& message, const std::string& button,
                       bool cancelable);
  void showNotification(const std::string& title, const std::string& content);
  /// Replaces a sheet that is open.
  void showShareSheet(const ShareSheet& sheet);
  void closeShareSheet();
  void closeAlertDialog();
  /// The sheet's two actions, as its buttons run them.
  void copyShareText();
  void openSharePicture();

  // --- what is on screen (tests, tree dumps) ------------------------------------------------
  /// The toast on screen, or "".
  std::string toastText() const { return toast_.text; }
  bool shareSheetOpen() const;
  bool alertDialogOpen() const;
  bool notificationShown() const;
  const ShareSheet& shareSheet() const { return sheet_; }
  /// The text last put on the clipboard (also kept when headless, where no clipboard is).
  const std::string& copiedText() const { return copied_; }
  engine::Node* shareSheetNode() const { return sheetNode_.get(); }
  engine::Node* alertDialogNode() const { return dialogNode_.get(); }

  void Update() override;
  /// Back closes the share sheet, or a dialog that may be cancelled (one that may not keeps
  /// the key too); a toast or a notification leaves it to the game.
  bool OnBackKey() override;
  static void reflect(engine::TypeBuilder<DesktopOverlay>& t);

 private:
  struct Toast {
    std::string text;
    float seconds = 0;
    float shownFor = 0;
  };
  void build();
  void startToast(Toast toast);

  bool headless_ = false;
  engine::Ref<engine::Node> toastNode_, sheetNode_, dialogNode_, notificationNode_;
  engine::Ref<engine::Text> toastLabel_;
  Toast toast_;
  std::deque<Toast> queue_;
  float notificationShownFor_ = 0;
  bool dialogCancelable_ = false;
  ShareSheet sheet_;
  std::string copied_;
};

}  // namespace platform

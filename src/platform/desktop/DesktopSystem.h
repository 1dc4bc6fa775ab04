#pragma once
// The desktop's system services: language, URLs, quit, screen saver, camera permission and
// the per-user data folder, on SDL.
#include <string>

#include "engine/Platform.h"

namespace platform {

class DesktopSystem final : public engine::SystemServices {
 public:
  /// `language` overrides the system's ("" = ask the system each time). `dataDir` "" picks
  /// SDL's per-user folder. A headless system logs URLs instead of opening a browser.
  DesktopSystem(std::string language, bool headless);
  ~DesktopSystem() override;
  DesktopSystem(const DesktopSystem&) = delete;
  DesktopSystem& operator=(const DesktopSystem&) = delete;

  /// Resolves and creates the data folder and takes its lock (one game per data folder: two
  /// would overwrite each other's preferences). False with one line naming the folder when it
  /// cannot be made, another game holds it, or a link stands in the lock's place. A folder
  /// that exists but cannot be written is taken without a lock, read-only, with one line.
  bool openDataDir(const std::string& dataDir, std::string* error);
  /// The data folder was opened read-only: nothing the game keeps is saved.
  bool dataDirReadOnly() const { return readOnly_; }

  std::string deviceLanguage() const override;
  /// Opens http(s) addresses and a mail address with the system, and a store link
  /// (market://) as the store's web page for the same request; anything else is logged and
  /// refused.
  void openUrl(const std::string& url) override;
  void quit() override;
  void setKeepScreenAwake(bool awake) override;
  void requestCameraPermission() override;
  std::string dataDir() const override { return dataDir_; }

  /// The address a URL request would open, or "" when it is refused (no allowed scheme,
  /// spaces or control characters, a mail link that is not one plain address). A mail link
  /// keeps only its address, subject and body.
  static std::string checkedUrl(const std::string& url);
  /// The web page of a phone's store link: "market://search?q=X" is the store's search for X,
  /// "market://details?id=X" the page of app X; any other store link is "" (refused). Other
  /// addresses come back unchanged.
  static std::string webAddress(const std::string& url);
  bool quitRequested() const { return quit_; }

 private:
  std::string language_;
  std::string dataDir_;
  int lockFd_ = -1;  // open while the folder is ours; the lock goes with it
  bool readOnly_ = false;
  bool headless_;
  bool quit_ = false;
};

}  // namespace platform

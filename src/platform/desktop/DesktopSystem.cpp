#include "platform/desktop/DesktopSystem.h"

#include <SDL.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "engine/Format.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "platform/desktop/DesktopPaths.h"
#ifdef __EMSCRIPTEN__
#include "platform/web/WebPage.h"
#endif

namespace platform {

namespace {

bool startsWithNoCase(const std::string& s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  return true;
}

}  // namespace

DesktopSystem::DesktopSystem(std::string language, bool headless)
    : language_(std::move(language)), headless_(headless) {}

bool DesktopSystem::openDataDir(const std::string& dataDir, std::string* error) {
  if (lockFd_ >= 0) ::close(lockFd_);  // a second call gives up the first folder
  lockFd_ = -1;
  dataDir_.clear();
  readOnly_ = false;
  std::string dir = dataDir;
  if (dir.empty()) {
#if defined(__linux__) && !defined(__ANDROID__)
    // The XDG rules, which SDL keeps only in part: an empty XDG_DATA_HOME counts as unset,
    // where SDL would make the folder at the root of the file system.
    dir = userDataFolder(XdgDataDirs::fromEnvironment());
    if (dir.empty()) {
      if (error)
        *error = "System: no per-user data folder (HOME names no folder, nor does the account); pass --data-dir DIR";
      return false;
    }
    createPrivateFolders(dir);  // what cannot be made is reported below
#else
    // Creates the folder as well.
    char* pref = SDL_GetPrefPath("Moolark", "Moolark");
    if (!pref) {
      if (error) *error = std::string("System: no per-user data folder [") + SDL_GetError() + "]; pass --data-dir DIR";
      return false;
    }
    dir = pref;
    SDL_free(pref);
    while (dir.size() > 1 && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
#endif
  }
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec || !std::filesystem::is_directory(dir, ec)) {
    if (error)
      *error = "System: cannot create the data folder '" + dir + "' [" + (ec ? ec.message() : "not a folder") + "]";
    return false;
  }
  dataDir_ = dir;
  // A folder the game cannot write to cannot be damaged by a second game either: the game
  // plays on it with what it holds, saves nothing, and locks nothing.
  const int writable = ::faccessat(AT_FDCWD, dir.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
  if (writable == EROFS || writable == EACCES || writable == EPERM) {
    readOnly_ = true;
    engine::log::write("System", "the data folder '" + dir + "' cannot be written [" + std::strerror(writable) +
                                     "]; the game plays on and saves nothing this time");
    return true;
  }
  // An advisory lock on a file of its own: the kernel drops it when the process ends, however
  // it ends, so a crashed game never keeps the folder. A link in its place is not followed: it
  // could make the game create or truncate a file anywhere.
  const std::string lockPath = dir + "/moolark.lock";
  const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    const int why = errno;
    dataDir_.clear();
    if (error)
      *error = why == ELOOP ? "System: cannot lock the data folder '" + dir + "' ['" + lockPath +
                                  "' is a link, not the game's lock file; remove it]"
                            : "System: cannot lock the data folder '" + dir + "' [" + std::strerror(why) + "]";
    return false;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int why = errno;
    ::close(fd);
    dataDir_.clear();
    if (error)
      *error = why == EWOULDBLOCK ? "System: another Moolark is running on the data folder '" + dir +
                                        "' (one game per data folder; pick another with --data-dir)"
                                  : "System: cannot lock the data folder '" + dir + "' [" + std::strerror(why) + "]";
    return false;
  }
  lockFd_ = fd;
  return true;
}

DesktopSystem::~DesktopSystem() {
  if (lockFd_ >= 0) ::close(lockFd_);
}

std::string DesktopSystem::deviceLanguage() const {
  if (!language_.empty()) return language_;
  SDL_Locale* locales = SDL_GetPreferredLocales();
  if (!locales) return "Unknown";
  std::string locale;
  // SDL's list ends with an entry whose language is null, so an empty list leaves locale empty.
  // Language "en" with country "US" becomes "en_US"; without a country it stays "en".
  if (locales[0].language) {
    locale = locales[0].language;
    if (locales[0].country) locale += std::string("_") + locales[0].country;
  }
  SDL_free(locales);
  return engine::languageNameFromLocale(locale);
}

namespace {

bool allOf(std::string_view s, std::string_view allowed) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [allowed](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || allowed.find(c) != std::string_view::npos;
  });
}

/// "mailto:" with one address and at most a subject and a body, or "": any other field (an
/// attachment, more recipients) is dropped, and an address that is not plainly one is refused.
std::string plainMailAddress(const std::string& url) {
  const std::string rest = url.substr(std::string_view("mailto:").size());
  const std::string address = rest.substr(0, rest.find('?'));
  const auto at = address.find('@');
  if (at == std::string::npos || !allOf(address.substr(0, at), "._%+-") || !allOf(address.substr(at + 1), ".-"))
    return {};
  std::string subject, body;
  if (address.size() < rest.size()) {
    std::string_view query = std::string_view(rest).substr(address.size() + 1);
    while (!query.empty()) {
      const std::string_view field = query.substr(0, query.find('&'));
      query.remove_prefix(std::min(query.size(), field.size() + 1));
      const auto equals = field.find('=');
      std::string name(field.substr(0, equals));
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      const std::string value(equals == std::string_view::npos ? std::string_view() : field.substr(equals + 1));
      if (name == "subject" && subject.empty()) subject = value;
      else if (name == "body" && body.empty()) body = value;
    }
  }
  std::string out = "mailto:" + address;
  if (!subject.empty()) out += "?subject=" + subject;
  if (!body.empty()) out += (subject.empty() ? "?body=" : "&body=") + body;
  return out;
}

}  // namespace

std::string DesktopSystem::checkedUrl(const std::string& url) {
  if (!startsWithNoCase(url, "http://") && !startsWithNoCase(url, "https://") && !startsWithNoCase(url, "mailto:"))
    return {};
  // Spaces and control characters never belong in an address; refusing them keeps a crafted
  // string from reaching the system's opener as something else.
  for (const unsigned char c : url)
    if (c <= 0x20 || c == 0x7f) return {};
  return startsWithNoCase(url, "mailto:") ? plainMailAddress(url) : url;
}

std::string DesktopSystem::webAddress(const std::string& url) {
  static constexpr std::string_view kScheme = "market://";
  if (!startsWithNoCase(url, kScheme)) return url;
  // Only the store's two requests, each with one plain value: nothing of the link may reach
  // another page of the store, or another field of its address.
  const std::string rest = url.substr(kScheme.size());
  static constexpr std::string_view kDetails = "details?id=", kSearch = "search?q=";
  if (rest.starts_with(kDetails) && allOf(std::string_view(rest).substr(kDetails.size()), "._"))
    return "https://play.google.com/store/apps/" + rest;
  if (rest.starts_with(kSearch) && allOf(std::string_view(rest).substr(kSearch.size()), "._~:%+-"))
    return "https://play.google.com/store/" + rest + "&c=apps";
  return {};
}

void DesktopSystem::openUrl(const std::string& url) {
  const std::string checked = checkedUrl(webAddress(url));
  if (checked.empty()) {
    engine::log::write("System", "refused to open URL '" + engine::printable(url, 200) +
                                     "' (only http, https, a mail address and the store's app and search pages)");
    return;
  }
  if (headless_) {
    engine::log::write("System", "open URL '" + checked + "' (headless: not opened)");
    return;
  }
  engine::log::write("System", "open URL '" + checked + "'");
  if (SDL_OpenURL(checked.c_str()) != 0)
    engine::log::write("System", "cannot open URL '" + checked + "' [" + SDL_GetError() + "]");
}

void DesktopSystem::quit() {
  // Set even when no runtime exists, so quitRequested() still reports the request.
  quit_ = true;
  if (engine::Runtime* runtime = engine::Runtime::current()) runtime->requestQuit();
}

void DesktopSystem::setKeepScreenAwake(bool awake) {
#ifdef __EMSCRIPTEN__
  web::keepScreenAwake(awake);  // SDL has no screen saver to hold off in a page
#else
  if (awake) SDL_DisableScreenSaver();
  else SDL_EnableScreenSaver();
#endif
}

void DesktopSystem::requestCameraPermission() {
  // A desktop has no permission prompt; the request is only recorded.
  engine::log::write("System", "camera permission requested (granted: the desktop does not ask)");
}

}  // namespace platform

/*
 * Finds folders on a POSIX system from environment variables, the account database and
 * /proc/self/exe. fromEnvironment() feeds raw values to from(), whose result serves both
 * assetFolderCandidates() and userDataFolder(). findAssetFolder() then probes the candidates on
 * disk. A folder that cannot be determined comes back as an empty string, which callers have to
 * test.
 */
#include "platform/desktop/DesktopPaths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace platform {

namespace {

bool isAbsolute(const char* path) { return path && path[0] == '/'; }

std::string homeFolder() {
  if (const char* home = std::getenv("HOME"); isAbsolute(home)) return home;
  // A service or a sandbox may start the game without HOME: the account's own entry says it.
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf() answers -1 when it has no size to suggest, hence the fallback size.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // An account without an entry also returns 0, but leaves `found` null. pw_dir points into
  // `buffer`, so it must be copied into the result before returning.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && isAbsolute(found->pw_dir))
    return found->pw_dir;
  return {};
}

}  // namespace

XdgDataDirs XdgDataDirs::from(const char* xdgDataHome, const char* xdgDataDirs, const std::string& home) {
  XdgDataDirs dirs;
  if (isAbsolute(xdgDataHome)) dirs.dataHome = xdgDataHome;
  else if (!home.empty()) dirs.dataHome = home + "/.local/share";
  const std::string list = xdgDataDirs ? xdgDataDirs : "";
  // `<=` lets the piece after the last colon through: "/a::/b" gives "/a", "" and "/b", and the
  // empty one is dropped as not absolute.
  for (std::size_t start = 0; start <= list.size();) {
    const std::size_t end = std::min(list.find(':', start), list.size());
    const std::string dir = list.substr(start, end - start);
    if (isAbsolute(dir.c_str())) dirs.dataDirs.push_back(dir);
    start = end + 1;
  }
  if (dirs.dataDirs.empty()) dirs.dataDirs = {"/usr/local/share", "/usr/share"};
  return dirs;
}

XdgDataDirs XdgDataDirs::fromEnvironment() {
  return from(std::getenv("XDG_DATA_HOME"), std::getenv("XDG_DATA_DIRS"), homeFolder());
}

std::string programFolder() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : self.parent_path().string();
}

std::vector<std::string> assetFolderCandidates(const std::string& programFolder, const std::string& relativeDataDir,
                                               const XdgDataDirs& xdg) {
  std::vector<std::string> candidates;
  auto add = [&](const std::filesystem::path& dir) {
    // Normalized so that equal places compare equal: "/opt/game/bin" with "../share/moolark"
    // becomes "/opt/game/share/moolark".
    const std::string d = dir.lexically_normal().string();
    for (const std::string& c : candidates)
      if (c == d) return;
    candidates.push_back(d);
  };
  if (!programFolder.empty()) {
    add(std::filesystem::path(programFolder) / "assets");
    add(std::filesystem::path(programFolder) / relativeDataDir);
  }
  if (!xdg.dataHome.empty()) add(std::filesystem::path(xdg.dataHome) / "moolark");
  for (const std::string& dir : xdg.dataDirs) add(std::filesystem::path(dir) / "moolark");
  return candidates;
}

std::string findAssetFolder(const std::vector<std::string>& candidates, std::string* error) {
  std::error_code ec;
  for (const std::string& dir : candidates)
    if (std::filesystem::is_regular_file(dir + "/scenes/build.json", ec)) return dir;
  if (error) {
    std::string places;
    for (const std::string& dir : candidates) places += (places.empty() ? "" : ", ") + dir;
    *error = "no game assets found (looked in " + (places.empty() ? std::string("no place") : places) +
             "); pass --assets DIR";
  }
  return {};
}

std::string userDataFolder(const XdgDataDirs& xdg) {
  return xdg.dataHome.empty() ? std::string() : xdg.dataHome + "/Moolark/Moolark";
}

void createPrivateFolders(const std::string& path) {
  // Searching from 1 skips the root's slash: "/a/b" makes "/a", then "/a/b".
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return;
    if (slash == std::string::npos) return;
  }
}

}  // namespace platform

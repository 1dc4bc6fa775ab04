#pragma once
// Where a desktop program's files are: the packaged assets, found from the program's own place
// (so an installed tree plays wherever it is copied) or through the XDG data folders, and the
// per-user data folder. The XDG base directory rules: an empty or relative value counts as unset.
#include <string>
#include <vector>

namespace platform {

/// The XDG data folders, read from the environment (or given, in tests).
struct XdgDataDirs {
  std::string dataHome;               ///< $XDG_DATA_HOME, else ~/.local/share; "" without a home
  std::vector<std::string> dataDirs;  ///< $XDG_DATA_DIRS, else /usr/local/share and /usr/share

  /// `home` "" = no home folder known. Null values are unset variables.
  static XdgDataDirs from(const char* xdgDataHome, const char* xdgDataDirs, const std::string& home);
  static XdgDataDirs fromEnvironment();
};

/// The folder the running program's file is in ("" when the system does not say).
std::string programFolder();

/// The places packaged assets may be, in the order they are tried: `<programFolder>/assets` (a
/// build tree), `<programFolder>/<relativeDataDir>` (an installed tree: "../share/moolark"), then
/// "moolark" under the XDG data home and each XDG data folder.
std::vector<std::string> assetFolderCandidates(const std::string& programFolder, const std::string& relativeDataDir,
                                               const XdgDataDirs& xdg);

/// The first candidate that holds a scene build list, or "" with one line in `error` that
/// names every place looked at.
std::string findAssetFolder(const std::vector<std::string>& candidates, std::string* error);

/// The per-user data folder: `<data home>/Moolark/Moolark` (the folder earlier versions kept
/// preferences in). "" when there is no home folder.
std::string userDataFolder(const XdgDataDirs& xdg);

/// Makes `path` and the folders above it that are missing, for the user alone (the XDG rule
/// for a data folder the program has to make). Stops at the first that cannot be made.
void createPrivateFolders(const std::string& path);

}  // namespace platform

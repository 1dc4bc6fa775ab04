// Where the desktop program looks for its assets and keeps its data: the XDG base directory
// rules, and the program's own folder first.
#include "platform/desktop/DesktopPaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

using platform::XdgDataDirs;
using Dirs = std::vector<std::string>;

// Checks how the data and asset folders are worked out and used. The environment values come in as
// plain arguments and become an XdgDataDirs, from which the data folder and an ordered list of
// asset candidates are derived; the search then takes the first candidate that holds a build list.
// These steps need no change to the real environment. The last two tests ask the system itself:
// for the running program's folder and for the modes of new folders.
TEST(DesktopPathsTest, XdgVariablesThatAreEmptyOrRelativeCountAsUnset) {
  struct Case {
    const char* dataHome;
    const char* dataDirs;
    std::string home;
    std::string wantHome;
    Dirs wantDirs;
  };
  const Dirs standard = {"/usr/local/share", "/usr/share"};
  // The fourth row splits into "/opt/share", an empty entry, "relative" and "/usr/share", of which
  // the two absolute ones stay in order. A lone ":" has only empty entries, so the standard list
  // applies. With neither variable nor home, the data home stays empty.
  const Case cases[] = {
      {nullptr, nullptr, "/home/kid", "/home/kid/.local/share", standard},
      {"", "", "/home/kid", "/home/kid/.local/share", standard},
      {"data", "share:other", "/home/kid", "/home/kid/.local/share", standard},
      {"/xdg/home", "/opt/share::relative:/usr/share", "/home/kid", "/xdg/home", {"/opt/share", "/usr/share"}},
      {"/xdg/home", ":", "", "/xdg/home", standard},
      {"", nullptr, "", "", standard},
  };
  for (const Case& c : cases) {
    const XdgDataDirs dirs = XdgDataDirs::from(c.dataHome, c.dataDirs, c.home);
    // A null pointer stands for an unset variable and must not reach the std::string constructor.
    const std::string name =
        std::string(c.dataHome ? c.dataHome : "(unset)") + " | " + (c.dataDirs ? c.dataDirs : "(unset)");
    EXPECT_EQ(dirs.dataHome, c.wantHome) << name;
    EXPECT_EQ(dirs.dataDirs, c.wantDirs) << name;
  }
}

TEST(DesktopPathsTest, TheDataFolderKeepsItsNameUnderTheDataHome) {
  EXPECT_EQ(platform::userDataFolder(XdgDataDirs::from("", nullptr, "/home/kid")),
            "/home/kid/.local/share/Moolark/Moolark");
  EXPECT_EQ(platform::userDataFolder(XdgDataDirs::from("/xdg", nullptr, "/home/kid")), "/xdg/Moolark/Moolark");
  // With no data home the result is empty, not a path starting at the root.
  EXPECT_EQ(platform::userDataFolder(XdgDataDirs::from(nullptr, nullptr, "")), "");
}

TEST(DesktopPathsTest, AssetsAreLookedForBesideTheProgramFirstThenInTheXdgDataFolders) {
  const XdgDataDirs xdg = XdgDataDirs::from("/home/kid/.local/share", "/usr/share:/opt/share/", "/home/kid");
  // The ".." is resolved, so "bin/../share" turns into "share" beside "bin", and the trailing
  // slash of "/opt/share/" is not doubled.
  EXPECT_EQ(platform::assetFolderCandidates("/opt/moolark/bin", "../share/moolark", xdg),
            (Dirs{"/opt/moolark/bin/assets", "/opt/moolark/share/moolark", "/home/kid/.local/share/moolark",
                  "/usr/share/moolark", "/opt/share/moolark"}));
  // Installed under /usr: the program's own place and the data folders name it once.
  EXPECT_EQ(
      platform::assetFolderCandidates("/usr/games", "../share/moolark", XdgDataDirs::from(nullptr, "/usr/share", "")),
      (Dirs{"/usr/games/assets", "/usr/share/moolark"}));
  // Where the system does not say where the program is, only the data folders are left.
  EXPECT_EQ(platform::assetFolderCandidates("", "../share/moolark", XdgDataDirs::from(nullptr, "/usr/share", "")),
            (Dirs{"/usr/share/moolark"}));
}

TEST(DesktopPathsTest, TheFirstFolderWithABuildListIsTakenAndAMissOneNamesEveryPlace) {
  testsupport::TempDir tmp("paths");
  const std::string empty = tmp.file("empty"), folder = tmp.file("folder"), second = tmp.file("second");
  fs::create_directories(empty);
  tmp.write("folder/scenes/build.json", "{}");
  tmp.write("second/scenes/build.json", "{}");
  // A folder with the name of the build list: the path exists, yet it must not count, since it is
  // no file.
  fs::create_directories(tmp.path / "dir-not-file/scenes/build.json");
  std::string error;
  // Both of the last two places would do; the earlier one wins.
  EXPECT_EQ(platform::findAssetFolder({tmp.file("missing"), tmp.file("dir-not-file"), empty, folder, second}, &error),
            folder);
  EXPECT_EQ(platform::findAssetFolder({tmp.file("missing"), empty}, &error), "");
  EXPECT_EQ(error, "no game assets found (looked in " + tmp.file("missing") + ", " + empty + "); pass --assets DIR");
}

TEST(DesktopPathsTest, TheProgramFolderIsTheOneOfThisTestProgram) {
  // On Linux this link leads to the running executable, and canonical() follows it to the real
  // path.
  EXPECT_EQ(platform::programFolder(), fs::canonical("/proc/self/exe").parent_path().string());
}

TEST(DesktopPathsTest, AMissingDataFolderIsMadeForTheUserAlone) {
  testsupport::TempDir tmp("private");
  const fs::path shared = tmp.path / "shared";
  fs::create_directories(shared);
  // Set explicitly because the mode from create_directories() depends on the umask.
  fs::permissions(shared, fs::perms(0755));
  platform::createPrivateFolders((shared / "home/.local/share/Moolark/Moolark").string());
  // The mask keeps the nine read, write and execute bits and drops the set-id and sticky bits.
  auto mode = [](const fs::path& p) { return static_cast<unsigned>(fs::status(p).permissions()) & 0777u; };
  // Outermost and innermost of the five new folders: making only the last one private would fail
  // here.
  EXPECT_EQ(mode(shared / "home"), 0700u);
  EXPECT_EQ(mode(shared / "home/.local/share/Moolark/Moolark"), 0700u);
  EXPECT_EQ(mode(shared), 0755u) << "a folder that is there already keeps its mode";
}

}  // namespace

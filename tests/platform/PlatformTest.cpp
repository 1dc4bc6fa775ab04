/*
 * Checks the platform from its parts up to the finished program: which links it opens, the
 * language and data folder it reports, then the whole SDL platform without a window and on SDL's
 * dummy video driver, and last the program as a child process. In the platform fixtures SetUp()
 * only fills in the options, and start() opens the platform and attaches a runtime, so a test can
 * change an option in between. The window fixture builds on the headless one and switches the
 * driver. Several tests judge by log lines, so their LogLines must exist before the code they
 * listen to runs.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "engine/Runtime.h"
#include "platform/desktop/DesktopSystem.h"
#include "platform/sdl/SdlPlatform.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// Collects log lines while it lives.
class LogLines {
 public:
  // The callback keeps a pointer to this object, so it must stay where it is until the destructor
  // detaches it.
  LogLines() : id_(engine::log::attach([this](std::string_view line) { lines.emplace_back(line); })) {}
  ~LogLines() { engine::log::detach(id_); }
  // Looks for the text inside single lines; a text spread over two of them is not found.
  bool contains(std::string_view text) const {
    for (const auto& l : lines)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  // Declared before id_, so it is constructed before attach() can deliver a line.
  std::vector<std::string> lines;

 private:
  int id_;
};

struct UrlCase {
  const char* url;
  bool allowed;
};

class DesktopUrl : public testing::TestWithParam<UrlCase> {};

// checkedUrl() answers a refused address with an empty string. Only that is compared here; how an
// accepted address may be rewritten is tested with the mail links.
TEST_P(DesktopUrl, OnlyWebAndMailAddressesAreOpened) {
  const std::string checked = platform::DesktopSystem::checkedUrl(GetParam().url);
  EXPECT_EQ(!checked.empty(), GetParam().allowed) << GetParam().url;
}

// The scheme is matched whole and in either case, so httpsx fails and HTTPS passes. A blank or a
// line break refuses the entire address. Store links are refused at this point because
// webAddress() first has to turn them into web addresses.
INSTANTIATE_TEST_SUITE_P(
    Urls, DesktopUrl,
    testing::Values(UrlCase{"https://example.com/policy", true}, UrlCase{"http://example.com", true},
                    UrlCase{"HTTPS://EXAMPLE.COM", true}, UrlCase{"mailto:hello@example.com", true},
                    UrlCase{"market://search?q=pub:Someone", false}, UrlCase{"file:///etc/passwd", false},
                    UrlCase{"javascript:alert(1)", false}, UrlCase{"/usr/bin/xterm", false}, UrlCase{"", false},
                    UrlCase{"https://example.com/a b", false}, UrlCase{"https://example.com/\n--flag", false},
                    UrlCase{"httpsx://example.com", false}));

TEST(DesktopSystem, StoreLinksOpenTheStoresWebPageForTheSameRequest) {
  // A store link is rebuilt as a web address with its value carried over; an address of another
  // kind comes back as it was.
  const std::pair<const char*, const char*> cases[] = {
      {"market://search?q=pub:Kelvatro", "https://play.google.com/store/search?q=pub:Kelvatro&c=apps"},
      {"market://details?id=com.moolark.game", "https://play.google.com/store/apps/details?id=com.moolark.game"},
      {"MARKET://search?q=milk", "https://play.google.com/store/search?q=milk&c=apps"},
      {"https://example.com/policy", "https://example.com/policy"},
  };
  for (const auto& [url, web] : cases) EXPECT_EQ(platform::DesktopSystem::webAddress(url), web) << url;
  // Only those two requests, each with one plain value: nothing reaches another page of the
  // store or another field of its address.
  for (const char* url : {"market://../../x", "market://details?id=a&b=c", "market://details?id=../x",
                          "market://search?q=", "market://search?q=a#b", "market://dev?id=1", "market://details",
                          "market://search?q=a/../b"})
    EXPECT_EQ(platform::DesktopSystem::webAddress(url), "") << url;
  LogLines log;
  platform::DesktopSystem system("", true);
  system.openUrl("market://search?q=pub:Kelvatro");
  // The blank makes the value invalid. The log then names the link as it was asked for, since
  // there is no web address to show.
  system.openUrl("market://search?q=a b");
  EXPECT_TRUE(log.contains("System: open URL 'https://play.google.com/store/search?q=pub:Kelvatro&c=apps' (headless"));
  EXPECT_TRUE(log.contains("System: refused to open URL 'market://search?q=a b'"));
}

// A mail link opens a new mail to one address, with at most a subject and a body: an
// attachment, more recipients or anything else it asks for is dropped.
TEST(DesktopSystem, AMailLinkKeepsOnlyItsAddressSubjectAndBody) {
  // Field names are matched in either case and written in lower case, and their values keep their
  // percent codes. When the address itself is not exactly one plain address, the whole link is
  // refused: a comma, a second @, angle brackets or an empty address. A `to` field does not make
  // up for a missing one.
  const std::pair<const char*, const char*> cases[] = {
      {"mailto:a@b.c", "mailto:a@b.c"},
      {"mailto:a@b.c?attach=/etc/passwd", "mailto:a@b.c"},
      {"mailto:a@b.c?subject=Hi&attach=/etc/passwd&body=Milk%20time", "mailto:a@b.c?subject=Hi&body=Milk%20time"},
      {"mailto:a@b.c?BODY=x&cc=e@f.g&bcc=h@i.j&to=k@l.m", "mailto:a@b.c?body=x"},
      {"MAILTO:first.last+tag@example.com?Subject=a", "mailto:first.last+tag@example.com?subject=a"},
      {"mailto:a@b.c,d@e.f", ""},
      {"mailto:?to=a@b.c", ""},
      {"mailto:a@b.c@d", ""},
      {"mailto:<a@b.c>", ""},
      {"mailto:", ""},
  };
  for (const auto& [url, opened] : cases) EXPECT_EQ(platform::DesktopSystem::checkedUrl(url), opened) << url;
}

// Headless, an accepted address is only logged, so the log is where both outcomes can be told
// apart without starting a browser.
TEST(DesktopSystem, RefusedUrlIsLoggedAndHeadlessUrlIsNotOpened) {
  LogLines log;
  platform::DesktopSystem system("", true);
  system.openUrl("file:///etc/passwd");
  system.openUrl("https://example.com/policy");
  EXPECT_TRUE(log.contains("System: refused to open URL 'file:///etc/passwd'"));
  EXPECT_TRUE(log.contains("System: open URL 'https://example.com/policy' (headless: not opened)"));
}

TEST(DesktopSystem, LanguageOverrideWinsOverTheSystem) {
  platform::DesktopSystem system("Russian", true);
  EXPECT_EQ(system.deviceLanguage(), "Russian");
}

TEST(DesktopSystem, SystemLanguageComesFromTheLocale) {
  // Both variables are replaced, because a language already set on the machine would otherwise
  // decide the result. The values stay set in this process after the test.
  SDL_setenv("LANG", "uk_UA.UTF-8", 1);
  SDL_setenv("LANGUAGE", "uk_UA", 1);
  platform::DesktopSystem system("", true);
  EXPECT_EQ(system.deviceLanguage(), "Ukrainian");
  SDL_setenv("LANG", "zh_TW.UTF-8", 1);
  SDL_setenv("LANGUAGE", "", 1);
  // The same object answers differently now, so the language must not be cached. The region counts
  // too: TW is what selects traditional Chinese.
  EXPECT_EQ(system.deviceLanguage(), "ChineseTraditional");  // read anew on every call
}

TEST(DesktopSystem, DataFolderIsCreatedAndAFileInItsPlaceIsAnError) {
  const fs::path base = fs::path(testing::TempDir()) / ("moolark-datadir-test-" + std::to_string(getpid()));
  // Clears what an earlier run with the same process id may have left.
  fs::remove_all(base);
  platform::DesktopSystem system("", true);
  std::string error;
  // Neither folder exists yet, so the missing parent has to be created as well.
  ASSERT_TRUE(system.openDataDir((base / "a" / "b").string(), &error)) << error;
  EXPECT_TRUE(fs::is_directory(base / "a" / "b"));
  EXPECT_EQ(system.dataDir(), (base / "a" / "b").string());

  // An empty file is enough to occupy the path. Its parent folder is there because the first
  // openDataDir() created it.
  std::FILE* f = std::fopen((base / "file").string().c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_FALSE(system.openDataDir((base / "file").string(), &error));
  EXPECT_NE(error.find((base / "file").string()), std::string::npos) << error;
  fs::remove_all(base);
}

TEST(DesktopSystem, OneGamePerDataFolder) {
  testsupport::TempDir dir("lock");
  std::string error;
  // On the heap, so that this first game can be ended in the middle of the test.
  auto first = std::make_unique<platform::DesktopSystem>("", true);
  ASSERT_TRUE(first->openDataDir(dir.file("data"), &error)) << error;
  platform::DesktopSystem second("", true);
  // Both objects live in one process, so the lock has to hold between them too. A POSIX record
  // lock taken with fcntl would let the second one in.
  EXPECT_FALSE(second.openDataDir(dir.file("data"), &error));
  EXPECT_EQ(error, "System: another Moolark is running on the data folder '" + dir.file("data") +
                       "' (one game per data folder; pick another with --data-dir)");
  first.reset();  // the folder is free again once the first game ends
  // A refused attempt leaves the object usable: the same one succeeds on its next try.
  EXPECT_TRUE(second.openDataDir(dir.file("data"), &error)) << error;
}

// --- the headless platform --------------------------------------------------------------

class HeadlessPlatform : public testing::Test {
 protected:
  void SetUp() override {
    // One folder per test: ctest runs the tests of this file side by side.
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    dataDir_ = std::filesystem::path(testing::TempDir()) /
               ("moolark-" + std::string(test->name()) + "-" + std::to_string(getpid()));
    fs::remove_all(dataDir_);
    options_.headless = true;
    options_.width = 300;
    options_.height = 500;
    options_.assetDir = MOOLARK_ASSET_DIR;
    options_.dataDir = dataDir_.string();
  }
  void TearDown() override { fs::remove_all(dataDir_); }

  // Called by the test itself once its options are set. The platform is opened first, as the
  // runtime is built from its services. A failed open ends only this helper, not the test that
  // called it.
  void start() {
    std::string error;
    ASSERT_TRUE(platform_.open(options_, &error)) << error;
    engine::RuntimeConfig config;
    config.assetDir = MOOLARK_ASSET_DIR;
    // Taken from the opened system and not from the options, so runtime and platform agree on the
    // folder.
    config.dataDir = platform_.services().system->dataDir();
    runtime_ = std::make_unique<engine::Runtime>(config, platform_.services());
    platform_.attach(*runtime_);
  }
  // SDL calls event watches inside SDL_PushEvent, on this thread, so an app event has taken effect
  // by the time this returns. The event also stays in the queue for the next poll.
  static void pushEvent(Uint32 type) {
    SDL_Event e{};
    e.type = type;
    SDL_PushEvent(&e);
  }

  fs::path dataDir_;
  platform::PlatformOptions options_;
  // Declared before the runtime and so destroyed after it.
  platform::SdlPlatform platform_;
  std::unique_ptr<engine::Runtime> runtime_;
};

TEST_F(HeadlessPlatform, GivesEveryService) {
  start();
  const engine::RuntimeServices s = platform_.services();
  EXPECT_NE(s.system, nullptr);
  EXPECT_NE(s.mixer, nullptr);
  EXPECT_NE(s.textures, nullptr);
  EXPECT_NE(s.text, nullptr);
  ASSERT_NE(s.render, nullptr);
  EXPECT_EQ(s.render->outputSize(), (engine::Vec2{300, 500}));
  EXPECT_TRUE(fs::is_directory(dataDir_));

  std::string error;
  EXPECT_FALSE(platform_.open(options_, &error));  // a second open leaves the first alone
  // The same render device as before: the refused open replaced nothing.
  EXPECT_EQ(platform_.services().render, s.render);
}

TEST_F(HeadlessPlatform, BackgroundPausesAndFlushesPreferencesForegroundResumes) {
  start();
  // Leaves an unsaved change, without which the flush below would have nothing to prove.
  runtime_->prefs().setInt("sound", 1);
  pushEvent(SDL_APP_WILLENTERBACKGROUND);
  // The watch acts as the event is posted, before any poll.
  EXPECT_TRUE(platform_.isPaused());
  EXPECT_FALSE(runtime_->prefs().isDirty());
  EXPECT_TRUE(fs::exists(dataDir_ / "prefs.json"));

  pushEvent(SDL_APP_DIDENTERFOREGROUND);
  EXPECT_FALSE(platform_.isPaused());
  // Coming back from the background must not be taken for a request to quit.
  EXPECT_TRUE(platform_.pollEvents(*runtime_));
}

TEST_F(HeadlessPlatform, WaitWhilePausedReturnsWhenTheAppComesBack) {
  start();
  pushEvent(SDL_APP_DIDENTERBACKGROUND);
  // Posted before the wait begins, because once this thread waits there is nobody left to post it.
  pushEvent(SDL_APP_DIDENTERFOREGROUND);
  platform_.waitWhilePaused(*runtime_);
  EXPECT_FALSE(platform_.isPaused());
}

TEST_F(HeadlessPlatform, AudioOutWritesAWavFile) {
  options_.audioOut = (dataDir_ / "out.wav").string();
  // The sound file lies inside the data folder, so the folder is made here, before the platform
  // opens.
  fs::create_directories(dataDir_);
  start();
  // Each frame of 1/60 s is 800 sample frames at 48 kHz, and a sample frame takes 4 bytes. Three
  // of them with the 44-byte header make 9644 bytes.
  for (int i = 0; i < 3; ++i) runtime_->runFrame(1.0f / 60);
  runtime_.reset();
  // The file is measured only after closing, when the platform has finished with it.
  platform_.close();
  ASSERT_TRUE(fs::exists(options_.audioOut));
  // Header plus three frames of 48 kHz stereo 16-bit silence.
  EXPECT_GE(fs::file_size(options_.audioOut), 44u + 3 * 800 * 4);
}

TEST_F(HeadlessPlatform, MissingFontIsLoggedAndLabelsAreLeftOut) {
  options_.assetDir = (dataDir_ / "no-assets").string();
  // Attached before start(), because the messages come while the platform opens.
  LogLines log;
  start();
  // A missing font does not fail the open. The text service is null instead, so whoever uses it
  // has to check.
  EXPECT_EQ(platform_.services().text, nullptr);
  EXPECT_NE(platform_.services().render, nullptr);
  EXPECT_TRUE(log.contains("Platform: no text: labels are not drawn"));
  EXPECT_TRUE(log.contains("no-assets/fonts/DejaVuSans.ttf"));
  // A frame has to run through without a text service.
  runtime_->runFrame(1.0f / 60);
}

// --- a window on SDL's dummy video driver -----------------------------------------------

class WindowPlatform : public HeadlessPlatform {
 protected:
  // The base goes first, since it sets headless to true and this turns it off again. The driver
  // name has to be in the environment before start() opens the platform.
  void SetUp() override {
    HeadlessPlatform::SetUp();
    SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
    options_.headless = false;
  }
  // The platform is closed before the base removes its folder. The variable is unset so that it
  // does not leak into later tests.
  void TearDown() override {
    runtime_.reset();
    platform_.close();
    unsetenv("SDL_VIDEODRIVER");
    HeadlessPlatform::TearDown();
  }
  // For a size event the two data fields carry the new width and height; other window events leave
  // them zero.
  static void pushWindowEvent(SDL_WindowEventID id, int w = 0, int h = 0) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = id;
    e.window.data1 = w;
    e.window.data2 = h;
    SDL_PushEvent(&e);
  }
};

TEST_F(WindowPlatform, ResizeChangesTheScreenSizeAtOnce) {
  start();
  EXPECT_EQ(runtime_->screenSize(), (engine::Vec2{300, 500}));
  ASSERT_NE(platform_.window(), nullptr);
  SDL_SetWindowSize(platform_.window(), 640, 360);
  pushWindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 640, 360);
  ASSERT_TRUE(platform_.pollEvents(*runtime_));
  // One poll is enough; no frame has to run before the new size is seen.
  EXPECT_EQ(runtime_->screenSize(), (engine::Vec2{640, 360}));
}

TEST_F(WindowPlatform, MinimisedWindowPausesUntilRestored) {
  start();
  pushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
  // In contrast to the app events, a window event is acted on when it is polled.
  ASSERT_TRUE(platform_.pollEvents(*runtime_));
  EXPECT_TRUE(platform_.isPaused());
  pushWindowEvent(SDL_WINDOWEVENT_RESTORED);
  // The restore event is still in the queue, and the wait itself has to take it out and end the
  // pause.
  platform_.waitWhilePaused(*runtime_);
  EXPECT_FALSE(platform_.isPaused());
}

TEST_F(WindowPlatform, HiddenWindowPausesUntilShownAgain) {
  start();
  ASSERT_NE(platform_.window(), nullptr);
  // No event is pushed by hand here: SDL posts its own when a window is hidden or shown.
  SDL_HideWindow(platform_.window());
  ASSERT_TRUE(platform_.pollEvents(*runtime_));
  EXPECT_TRUE(platform_.isPaused());  // no frames, so nothing is drawn
  SDL_ShowWindow(platform_.window());
  platform_.waitWhilePaused(*runtime_);
  EXPECT_FALSE(platform_.isPaused());
}

// --- the program in window mode -----------------------------------------------------------

struct ProgramRun {
  // Stays -1 when the program did not exit by itself, for example when a signal ended it.
  int status = -1;
  std::string err;
};

// Runs the program with no display and `videoDriver` as SDL_VIDEODRIVER ("" = unset).
ProgramRun runWithoutDisplay(std::vector<std::string> args, const char* videoDriver, const fs::path& errFile) {
  // The program's path goes in front as argv[0]. This comes before the pointers are collected,
  // because inserting moves the strings and would leave earlier pointers dangling.
  args.insert(args.begin(), MOOLARK_BINARY);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  // execv finds the end of the list by this null pointer.
  argv.push_back(nullptr);
  const pid_t pid = fork();
  // From here to _exit() the child runs. The environment is changed only in the child, so the test
  // process keeps its own.
  if (pid == 0) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    if (*videoDriver) setenv("SDL_VIDEODRIVER", videoDriver, 1);
    else unsetenv("SDL_VIDEODRIVER");
    const int fd = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The program's error output goes to the file, where the parent reads it once the child has
    // ended.
    dup2(fd, 2);
    execv(argv[0], argv.data());
    // Reached only when execv fails. _exit() leaves without the exit handlers and buffered output
    // copied from the test process, and 127 is the shell's code for a command that could not be
    // run.
    _exit(127);
  }
  ProgramRun r;
  int status = 0;
  // Waiting first means the error file is complete when it is read below.
  waitpid(pid, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(errFile);
  std::stringstream text;
  text << in.rdbuf();
  r.err = text.str();
  return r;
}

TEST_F(HeadlessPlatform, WindowModeRunsItsLoopAndWritesScreenshots) {
  // These two tests borrow only the fixture's folder and never call start(). It must exist
  // beforehand, because the child's error file is created in it.
  fs::create_directories(dataDir_);
  const fs::path shot = dataDir_ / "frame2.png";
  // The screenshot option takes a frame number and a path, here frame 2 of the 3 that run. The
  // dummy driver stands in for the display that was taken away.
  const ProgramRun r = runWithoutDisplay({"--frames", "3", "--fixed-dt", "0.02", "--data-dir",
                                          (dataDir_ / "data").string(), "--screenshot", "2:" + shot.string()},
                                         "dummy", dataDir_ / "err.txt");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(shot)) << r.err;
}

TEST_F(HeadlessPlatform, WindowModeWithoutADisplayPointsAtHeadless) {
  fs::create_directories(dataDir_);
  const ProgramRun r =
      runWithoutDisplay({"--frames", "1", "--data-dir", (dataDir_ / "data").string()}, "", dataDir_ / "err.txt");
  // An ordinary exit with status 1, not a crash, which would give -1. With no driver named and no
  // display set, the message has to tell the user what to do instead.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("use --headless"), std::string::npos) << r.err;
}

}  // namespace

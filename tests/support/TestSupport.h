#pragma once
// Small fixtures shared by the test programs.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Component.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Runtime.h"
#include "engine/Scene.h"

namespace testsupport {

/// A fresh folder under the system's temporary folder, removed with the object.
class TempDir {
 public:
  explicit TempDir(std::string_view tag = "test") {
    static int count = 0;
    path = std::filesystem::temp_directory_path() /
           ("moolark-" + std::string(tag) + "-" + std::to_string(::getpid()) + "-" + std::to_string(++count));
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string file(const std::string& name) const { return (path / name).string(); }
  /// Writes `bytes` to `relative`, making its folders.
  std::string write(const std::string& relative, const std::string& bytes) const {
    std::filesystem::create_directories((path / relative).parent_path());
    std::ofstream(path / relative, std::ios::binary) << bytes;
    return file(relative);
  }

  std::filesystem::path path;
};

/// Makes `dataDir` the data folder of a player whose grown-up has accepted the privacy policy
/// (a later launch: the ad services run from the first frame); returns it.
inline std::string acceptedPolicy(const std::string& dataDir) {
  std::filesystem::create_directories(dataDir);
  std::ofstream(dataDir + "/prefs.json") << R"({"ints": {"PrivacyPolicyAccepted": 1}})";
  return dataDir;
}

/// Starts a program (`args[0]` is its path); its stderr goes to `errFile` when one is given.
inline pid_t startProgram(const std::vector<std::string>& args, const std::string& errFile = {}) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (!errFile.empty()) {
      const int fd = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(fd, 2);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

/// Waits for a started program: its exit status, or -1 if it did not exit.
inline int waitProgram(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/// Runs a program to its end: its exit status, or -1 if it did not exit.
inline int runProgram(const std::vector<std::string>& args) { return waitProgram(startProgram(args)); }

/// Collects every log line while alive, and keeps them off stderr.
struct LogLines {
  LogLines() { engine::log::setStderrEnabled(false); }
  ~LogLines() {
    engine::log::detach(id);
    engine::log::setStderrEnabled(true);
  }
  bool contains(std::string_view part) const {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(part) != std::string::npos; });
  }

  std::vector<std::string> lines;
  int id = engine::log::attach([this](std::string_view line) { lines.emplace_back(line); });
};

/// Counts the Back releases the game itself sees, polled in Update as the game's scenes poll
/// them (a key that something in front took does not count).
class BackPoll : public engine::Component {
 public:
  int seen = 0;
  void Update() override { seen += engine::Runtime::get().input().keyUp(engine::Key::Back); }
  /// A poll on a root node of its own in the persistent scene of `runtime`.
  static BackPoll& add(engine::Runtime& runtime) {
    auto node = std::make_unique<engine::Node>("BackPoll");
    auto* poll = node->addComponent<BackPoll>();
    runtime.scenes().persistentScene().addRoot(std::move(node));
    return *poll;
  }
};

/// Presses and releases Back and runs one frame: whether the game saw the release.
inline bool backReachesTheGame(engine::Runtime& runtime, BackPoll& poll, float dt = 1.0f / 60) {
  const int before = poll.seen;
  runtime.input().key(engine::Key::Back, true);
  runtime.input().key(engine::Key::Back, false);
  runtime.runFrame(dt);
  return poll.seen > before;
}

}  // namespace testsupport

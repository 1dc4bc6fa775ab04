#pragma once
// An X server of its own (Xvfb) on a free display, for tests of what a window shows.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace testsupport {

/// Started on a free display; display() is "" when it could not start. Stopped at the end.
class Xvfb {
 public:
  explicit Xvfb(const char* screen = "200x150x24") {
    if (access("/usr/bin/Xvfb", X_OK) != 0) return;
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      const std::string fd = std::to_string(ready[1]);
      close(ready[0]);
      prctl(PR_SET_PDEATHSIG, SIGTERM);  // gone with the test, however it ends
      execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(ready[1]);
    // Written once it listens, the number and its newline apart: the pipe stays open up to the
    // newline, or the server's second write fails and it stops.
    std::string number;
    char c = 0;
    while (pid_ > 0 && number.size() < 16 && read(ready[0], &c, 1) == 1 && c != '\n') number += c;
    close(ready[0]);
    if (c == '\n' && !number.empty()) display_ = ":" + number;
  }
  ~Xvfb() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace testsupport

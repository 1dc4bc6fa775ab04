#include "engine/Log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace engine::log {
namespace {

struct State {
  std::mutex mutex;
  std::vector<std::pair<int, std::shared_ptr<Sink>>> sinks;
  int nextId = 1;
  bool stderrEnabled = true;
  std::FILE* file = nullptr;
  std::string filePath;
  std::string fileError;  // why a line did not reach the file: the first failure

  ~State() {
    if (file) std::fclose(file);
  }
};

State& state() {
  // Built on first use, so logging already works during static initialization elsewhere.
  static State s;
  return s;
}

// A message is one line whatever it holds: embedded line breaks would split it in a reader's log.
std::string makeLine(std::string_view subsystem, std::string_view message) {
  std::string line;
  line.reserve(subsystem.size() + message.size() + 2);
  if (!subsystem.empty()) {
    line.append(subsystem);
    line.append(": ");
  }
  // Each break becomes its own space: "a\r\nb" turns into "a", two spaces, "b".
  for (const char c : message) line.push_back(c == '\n' || c == '\r' ? ' ' : c);
  return line;
}

void emit(const std::string& line) {
  State& s = state();
  std::vector<std::shared_ptr<Sink>> sinks;
  {
    const std::lock_guard lock(s.mutex);
    if (s.stderrEnabled) std::fprintf(stderr, "%s\n", line.c_str());
    if (s.file) {
      // A crash must not lose the last lines: each is flushed.
      if ((std::fprintf(s.file, "%s\n", line.c_str()) < 0 || std::fflush(s.file) != 0) && s.fileError.empty())
        s.fileError = "cannot write '" + s.filePath + "' [" + std::strerror(errno) + "]";
    }
    sinks.reserve(s.sinks.size());
    for (auto& [id, sink] : s.sinks) sinks.push_back(sink);
  }
  // Called outside the lock so that a sink may log, attach or detach.
  for (auto& sink : sinks) (*sink)(line);
}

}  // namespace

void write(std::string_view subsystem, std::string_view message) { emit(makeLine(subsystem, message)); }

void debug(std::string_view message) { emit(makeLine({}, message)); }

int attach(Sink sink) {
  State& s = state();
  const std::lock_guard lock(s.mutex);
  const int id = s.nextId++;
  s.sinks.emplace_back(id, std::make_shared<Sink>(std::move(sink)));
  return id;
}

void detach(int id) {
  State& s = state();
  const std::lock_guard lock(s.mutex);
  std::erase_if(s.sinks, [id](const auto& entry) { return entry.first == id; });
}

void setStderrEnabled(bool enabled) {
  State& s = state();
  const std::lock_guard lock(s.mutex);
  s.stderrEnabled = enabled;
}

bool openFile(const std::string& path, std::string* error) {
  State& s = state();
  const std::lock_guard lock(s.mutex);
  if (s.file) {
    std::fclose(s.file);
    s.file = nullptr;
  }
  s.filePath = path;
  s.fileError.clear();
  if (path.empty()) return true;
  s.file = std::fopen(path.c_str(), "a");
  // A first line marks where this run starts in a file that runs append to, and finds a
  // device that takes the file but not its lines (a full one) before anything is lost.
  const std::time_t now = std::time(nullptr);
  char stamp[32] = "";
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", std::localtime(&now));
  if (s.file && std::fprintf(s.file, "Log: started %s\n", stamp) > 0 && std::fflush(s.file) == 0) return true;
  if (error) *error = "cannot write '" + path + "' [" + std::strerror(errno) + "]";
  if (s.file) std::fclose(s.file);
  s.file = nullptr;
  return false;
}

std::string fileError() {
  State& s = state();
  const std::lock_guard lock(s.mutex);
  if (s.file && s.fileError.empty() && std::fflush(s.file) != 0)
    s.fileError = "cannot write '" + s.filePath + "' [" + std::strerror(errno) + "]";
  return s.fileError;
}

}  // namespace engine::log

#include "engine/Prefs.h"

// File format, one JSON object with a section per value type:
//   {"ints": {"sound": 1, "Cow": 0}, "strings": {"name": "value"}}
// Anything else (bad JSON, other top-level keys, a non-integer under "ints", an int out of
// range, a non-string under "strings") makes the whole file damaged.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "engine/Json.h"
#include "engine/Log.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
using Values = std::map<std::string, std::variant<int, std::string>>;

struct DamagedFile : std::runtime_error {
  using std::runtime_error::runtime_error;
};

Values parseValues(const std::string& text) {
  Json doc;
  try {
    doc = parseJson(text);
  } catch (const JsonError& e) {
    throw DamagedFile(e.located());
  }
  if (!doc.is_object()) throw DamagedFile("top level is not an object");
  Values values;
  for (const auto& [section, entries] : doc.items()) {
    if (const auto original = duplicateOf(section); !original.empty())
      throw DamagedFile("section '" + std::string(original) + "' appears twice");
    if (section != "ints" && section != "strings") throw DamagedFile("unknown section '" + section + "'");
    if (!entries.is_object()) throw DamagedFile("section '" + section + "' is not an object");
    for (const auto& [key, value] : entries.items()) {
      if (const auto original = duplicateOf(key); !original.empty())
        throw DamagedFile("key '" + std::string(original) + "' appears twice");
      if (section == "ints") {
        if (!value.is_number_integer()) throw DamagedFile("int '" + key + "' is not an integer");
        long long fitting = 0;
        if (!fitsInteger(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), &fitting))
          throw DamagedFile("int '" + key + "' is out of range");
        values[key] = static_cast<int>(fitting);
      } else {
        if (!value.is_string()) throw DamagedFile("string '" + key + "' is not a string");
        values[key] = value.get<std::string>();
      }
    }
  }
  return values;
}

std::string serialise(const Values& values) {
  Json doc = {{"ints", Json::object()}, {"strings", Json::object()}};
  for (const auto& [key, value] : values) {
    if (const int* i = std::get_if<int>(&value)) doc["ints"][key] = *i;
    else doc["strings"][key] = std::get<std::string>(value);
  }
  // Bytes that are not UTF-8 cannot go into JSON; they become U+FFFD rather than losing the file.
  return doc.dump(1, '\t', false, Json::error_handler_t::replace) + "\n";
}

std::string errnoText() { return std::strerror(errno); }

// "prefs.json.tmp-Ab12Cd": a write in progress, or one that was killed.
constexpr const char* kTempInfix = ".tmp-";

bool writeAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Makes the rename itself durable: the new directory entry reaches the disk.
void syncFolder(const fs::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

Preferences::Preferences(std::string filePath) : path_(std::move(filePath)) {}

void Preferences::removeStrayTemporaries() const {
  // Left by a write that was killed half-way. A young one may be another writer's, in flight.
  const fs::path target(path_);
  const std::string prefix = target.filename().string() + kTempInfix;
  std::error_code ec;
  const auto now = fs::file_time_type::clock::now();
  for (const auto& entry : fs::directory_iterator(target.parent_path().empty() ? "." : target.parent_path(), ec)) {
    const std::string name = entry.path().filename().string();
    // A link of that name is not ours, whatever it points to.
    if (name.rfind(prefix, 0) != 0 || !entry.is_regular_file(ec) || entry.is_symlink(ec)) continue;
    const auto written = entry.last_write_time(ec);
    if (!ec && now - written > std::chrono::minutes(1)) fs::remove(entry.path(), ec);
  }
}

bool Preferences::load() {
  values_.clear();
  dirty_ = false;
  if (path_.empty()) return true;

  if (!readOnly_) removeStrayTemporaries();
  std::error_code ec;
  if (!fs::exists(path_, ec)) return true;

  // Why the file cannot be used, or empty when its values are loaded.
  const std::string reason = [&]() -> std::string {
    const auto kind = fs::status(path_, ec).type();
    if (kind == fs::file_type::directory) return "a folder, not a file";
    if (kind != fs::file_type::regular) return "not a regular file";
    std::ifstream in(path_, std::ios::binary);
    if (!in) return "unreadable: " + errnoText();
    std::stringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) return "read error";
    try {
      values_ = parseValues(buffer.str());
      return {};
    } catch (const std::exception& e) {  // whatever the reason, the file goes aside
      return e.what();
    }
  }();
  if (reason.empty()) return true;

  values_.clear();
  if (readOnly_) {
    log::write("Prefs",
               "damaged file '" + path_ + "' left as it is in a folder that cannot be written [" + reason + "]");
    return false;
  }
  const auto stamp =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  std::string aside = path_ + ".damaged-" + std::to_string(stamp);
  for (int n = 2; fs::exists(aside, ec); ++n)
    aside = path_ + ".damaged-" + std::to_string(stamp) + "-" + std::to_string(n);
  fs::rename(path_, aside, ec);
  if (ec)
    log::write("Prefs", "damaged file '" + path_ + "' could not be moved to '" + aside + "' [" + reason + "; " +
                            ec.message() + "]");
  else log::write("Prefs", "damaged file '" + path_ + "' moved to '" + aside + "' [" + reason + "]");
  return false;
}

bool Preferences::flush() {
  if (!dirty_) return true;
  const auto fail = [this](const std::string& message) {
    if (message != lastWriteError_) log::write("Prefs", message);
    lastWriteError_ = message;
    return false;
  };
  if (path_.empty() || readOnly_) {
    dirty_ = false;
    return true;
  }

  const fs::path target(path_);
  const fs::path folder = target.parent_path();
  std::error_code ec;
  if (!folder.empty()) fs::create_directories(folder, ec);

  // A temporary file of its own for every write, in the same folder (rename stays atomic):
  // two writers never write into one file. mkostemp creates it exclusively, so a link planted
  // under its name is never followed. Failures name the file being replaced, so a write
  // that fails every frame logs one line.
  std::string temp = path_ + kTempInfix + "XXXXXX";
  const std::string data = serialise(values_);
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return fail("cannot write '" + path_ + "' [" + errnoText() + "]");
  const bool written = ::fchmod(fd, 0644) == 0 && writeAll(fd, data) && ::fsync(fd) == 0;
  const std::string writeError = errnoText();
  if (::close(fd) != 0 || !written) {
    const std::string error = written ? errnoText() : writeError;
    ::unlink(temp.c_str());
    return fail("cannot write '" + path_ + "' [" + error + "]");
  }
  if (::rename(temp.c_str(), path_.c_str()) != 0) {
    const std::string error = errnoText();
    ::unlink(temp.c_str());
    return fail("cannot replace '" + path_ + "' [" + error + "]");
  }
  syncFolder(folder);
  dirty_ = false;
  lastWriteError_.clear();
  return true;
}

bool Preferences::hasKey(const std::string& key) const { return values_.count(key) != 0; }

int Preferences::getInt(const std::string& key, int fallback) const {
  const auto it = values_.find(key);
  if (it == values_.end()) return fallback;
  const int* value = std::get_if<int>(&it->second);
  return value ? *value : fallback;
}

std::string Preferences::getString(const std::string& key, const std::string& fallback) const {
  const auto it = values_.find(key);
  if (it == values_.end()) return fallback;
  const std::string* value = std::get_if<std::string>(&it->second);
  return value ? *value : fallback;
}

void Preferences::setInt(const std::string& key, int value) {
  auto it = values_.find(key);
  if (it != values_.end() && it->second == std::variant<int, std::string>(value)) return;
  values_[key] = value;
  dirty_ = true;
}

void Preferences::setString(const std::string& key, const std::string& value) {
  auto it = values_.find(key);
  if (it != values_.end() && it->second == std::variant<int, std::string>(value)) return;
  values_[key] = value;
  dirty_ = true;
}

void Preferences::deleteKey(const std::string& key) {
  if (values_.erase(key)) dirty_ = true;
}

void Preferences::deleteAll() {
  if (values_.empty()) return;
  values_.clear();
  dirty_ = true;
}

}  // namespace engine

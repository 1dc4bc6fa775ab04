#pragma once
// Persistent key/value store of ints and strings (the platform's "preferences").
// Saved to one JSON file; writes are atomic and durable (a temporary file of their own, fsync,
// rename, fsync of the folder). One process per file: the platform locks the data folder.
// A damaged file is renamed aside ("<file>.damaged-<time>"), logged, and defaults are used.
#include <map>
#include <string>
#include <variant>

namespace engine {

class Preferences {
 public:
  /// Empty path: memory only.
  explicit Preferences(std::string filePath = {});

  /// A file in a folder that cannot be written: read, changed in memory only, never saved,
  /// and a damaged one left where it is. The platform has said so once. Call before load().
  void setReadOnly(bool readOnly) { readOnly_ = readOnly; }
  /// Reads the file; a missing file is an empty store. Returns false if it was damaged.
  bool load();
  /// Writes if anything changed since the last save. Returns false on an I/O error (logged).
  bool flush();
  bool isDirty() const { return dirty_; }

  bool hasKey(const std::string& key) const;
  /// An absent key (or a string under the key) reads as `fallback`.
  int getInt(const std::string& key, int fallback = 0) const;
  std::string getString(const std::string& key, const std::string& fallback = {}) const;
  void setInt(const std::string& key, int value);
  void setString(const std::string& key, const std::string& value);
  void deleteKey(const std::string& key);
  void deleteAll();
  const std::string& filePath() const { return path_; }

 private:
  void removeStrayTemporaries() const;

  std::string path_;
  std::map<std::string, std::variant<int, std::string>> values_;
  bool dirty_ = false;
  bool readOnly_ = false;
  std::string lastWriteError_;  // a failing write is retried every frame but logged once
};

}  // namespace engine

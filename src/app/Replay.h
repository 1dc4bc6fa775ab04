#pragma once
// Recorded input as JSON lines:
//   {"frame":12,"type":"down","id":0,"x":540,"y":700}   (down, move, up, cancel)
//   {"frame":40,"type":"key","key":"back"}              (pressed and released in that frame)
// Frames count from 1, coordinates are screen pixels with the origin bottom-left.
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/Input.h"

namespace app {

class Replay {
 public:
  /// Reads the whole file; false with "file: line N: what" on a bad line.
  bool load(const std::string& path, std::string* error);
  /// Feeds the events recorded for `frame` into `input`.
  void feed(long long frame, engine::Input& input) const;
  long long lastFrame() const { return last_; }

 private:
  struct Event {
    bool isKey = false;
    engine::PointerInput pointer;
  };
  std::multimap<long long, Event> events_;
  long long last_ = 0;
};

class Recorder {
 public:
  bool open(const std::string& path, std::string* error);
  /// Writes the events that `input` holds for `frame` (call before the frame runs).
  void record(long long frame, const engine::Input& input);

 private:
  std::ofstream out_;
};

}  // namespace app

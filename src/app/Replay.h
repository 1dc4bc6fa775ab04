#pragma once
// Recorded input as JSON lines:
//   {"frame":12,"type":"down","id":0,"x":540,"y":700}   (down, move, up, cancel)
//   {"frame":40,"type":"key","key":"back"}              (pressed and released in that frame)
// Frames count from 1 up to kMaxReplayFrame; "id" is -1 for the mouse and 0.. for fingers (0
// when left out); coordinates are screen pixels with the origin bottom-left, within float range.
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Input.h"

namespace app {

/// The last frame a replay may name: about 46 hours at 60 frames a second.
inline constexpr long long kMaxReplayFrame = 10'000'000;
inline constexpr int kMaxPointerId = 1023;

class Replay {
 public:
  /// Reads the whole file; false with "file: line N: what" on a bad line.
  bool load(const std::string& path, std::string* error);
  /// The same for text in memory; `name` stands for the file in messages.
  bool loadText(std::string_view text, const std::string& name, std::string* error);
  /// Feeds the events recorded for `frame` into `input`.
  void feed(long long frame, engine::Input& input) const;
  long long lastFrame() const { return last_; }
  /// The frames that have events, in order.
  std::vector<long long> frames() const;
  /// What a Recorder writes while this replay plays: reads back as the same replay.
  std::string recorded() const;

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
  /// Closes the file; false with one line naming it when anything could not be written.
  bool close(std::string* error);
  /// The lines `record` writes for `frame`.
  static std::string lines(long long frame, const engine::Input& input);

 private:
  std::ofstream out_;
  std::string path_;
  bool pastLastFrame_ = false;
};

}  // namespace app

/*
 * Loads pointer and Back-key events from text with one JSON object per line, feeds them to the
 * input by frame, and records live input in the same format. loadText checks a line with readLine
 * and files it in events_ under its frame; feed passes on what is stored for the frame it is
 * given. Recorder::lines is the one writer of the format, used by live recording and by
 * Replay::recorded alike. One bad line rejects the whole replay.
 */
#include "app/Replay.h"

#include <filesystem>
#include <set>
#include <sstream>

#include "engine/Format.h"
#include "engine/Json.h"
#include "engine/Log.h"

namespace app {

using engine::Json;

namespace {

const char* typeName(engine::PointerInput::Type t) {
  switch (t) {
    case engine::PointerInput::Type::Down: return "down";
    case engine::PointerInput::Type::Move: return "move";
    case engine::PointerInput::Type::Up: return "up";
    case engine::PointerInput::Type::Cancel: return "cancel";
  }
  // Reached just by a value outside the four enumerators; the function must still return
  // something.
  return "down";
}

// Thrown by readLine with the bare reason; loadText catches it and puts the replay's name and line
// number in front.
struct BadLine {
  std::string what;
};

// One line of a replay, every field checked for its type and range; throws BadLine.
std::pair<long long, engine::PointerInput> readLine(std::string_view line, bool* isKey) {
  Json j;
  try {
    j = engine::parseJson(line);
  } catch (const engine::JsonError& e) {
    throw BadLine{std::string("not a JSON object: ") + e.what()};
  }
  if (!j.is_object()) throw BadLine{"not a JSON object"};
  for (auto it = j.begin(); it != j.end(); ++it) {
    // Tested before the list of known fields, so a repeated field is reported as such and not as
    // an unknown one.
    if (const auto original = engine::duplicateOf(it.key()); !original.empty())
      throw BadLine{"\"" + engine::printable(original, 40) + "\" appears twice"};
    static const std::set<std::string, std::less<>> known{"frame", "type", "id", "x", "y", "key"};
    if (!known.count(it.key())) throw BadLine{"unknown field \"" + engine::printable(it.key(), 40) + "\""};
  }
  long long frame = 0;
  if (!j.contains("frame") || !engine::fitsInteger(j["frame"], 1, kMaxReplayFrame, &frame))
    throw BadLine{"needs \"frame\", a whole number from 1 to " + std::to_string(kMaxReplayFrame)};
  if (!j.contains("type") || !j["type"].is_string())
    throw BadLine{"needs \"type\", one of down, move, up, cancel, key"};
  const std::string type = j["type"].get<std::string>();
  engine::PointerInput p;
  *isKey = type == "key";
  if (*isKey) {
    if (!j.contains("key") || j["key"] != "back") throw BadLine{"needs \"key\": \"back\", the only key"};
    if (j.contains("id") || j.contains("x") || j.contains("y")) throw BadLine{"a key has no \"id\", \"x\" or \"y\""};
    // The pointer stays at its defaults here; isKey tells feed to ignore it.
    return {frame, p};
  }
  using T = engine::PointerInput::Type;
  if (type == "down") p.type = T::Down;
  else if (type == "move") p.type = T::Move;
  else if (type == "up") p.type = T::Up;
  else if (type == "cancel") p.type = T::Cancel;
  else throw BadLine{"unknown type '" + engine::printable(type, 40) + "'"};
  if (j.contains("key")) throw BadLine{"only a key event has \"key\""};
  // "id" may be left out, and the event then belongs to pointer 0.
  long long id = 0;
  if (j.contains("id") && !engine::fitsInteger(j["id"], engine::kMousePointer, kMaxPointerId, &id))
    throw BadLine{"\"id\" is a whole number from -1 (the mouse) to " + std::to_string(kMaxPointerId)};
  p.id = static_cast<int>(id);
  if (!j.contains("x") || !j.contains("y") || !engine::fitsFloat(j["x"], &p.position.x) ||
      !engine::fitsFloat(j["y"], &p.position.y))
    throw BadLine{"needs numbers \"x\" and \"y\" within float range"};
  return {frame, p};
}

}  // namespace

bool Replay::load(const std::string& path, std::string* error) {
  std::error_code ec;
  // Asked first because on some platforms a folder opens like a file and fails only when read. A
  // missing path gives false here and is reported by the open below.
  if (std::filesystem::is_directory(path, ec)) {
    if (error) *error = path + ": a folder, not a replay file";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = path + ": cannot open the replay file";
    return false;
  }
  std::stringstream text;
  // An empty file sets the fail bit on `text`, not on `in`, so it loads as a replay without
  // events.
  text << in.rdbuf();
  if (in.bad()) {
    if (error) *error = path + ": cannot read the replay file";
    return false;
  }
  return loadText(text.str(), path, error);
}

bool Replay::loadText(std::string_view text, const std::string& name, std::string* error) {
  // Drops an earlier replay, so a second load does not mix with the first.
  events_.clear();
  last_ = 0;
  int lineNo = 0;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    // The last line may lack a newline. Then end is npos, and npos + 1 wraps to 0: without this
    // test the same text would be read for ever.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    ++lineNo;
    // Blank lines, including the lone '\r' of a CRLF file, are skipped after being counted, so
    // error lines match an editor's numbering.
    if (line.find_first_not_of(" \t\r") == std::string_view::npos) continue;
    try {
      Event e;
      const auto [frame, pointer] = readLine(line, &e.isKey);
      e.pointer = pointer;
      events_.emplace(frame, e);
      last_ = std::max(last_, frame);
    } catch (const BadLine& bad) {
      if (error) *error = name + ": line " + std::to_string(lineNo) + ": " + bad.what;
      events_.clear();
      last_ = 0;
      return false;
    }
  }
  return true;
}

void Replay::feed(long long frame, engine::Input& input) const {
  auto [from, to] = events_.equal_range(frame);
  for (auto it = from; it != to; ++it) {
    if (it->second.isKey) {
      // One key line stands for a full press. The release matters to recorded() as well, since
      // Recorder::lines looks for keyUp.
      input.key(engine::Key::Back, true);
      input.key(engine::Key::Back, false);
    } else {
      input.pointer(it->second.pointer);
    }
  }
}

std::vector<long long> Replay::frames() const {
  std::vector<long long> out;
  // Comparing with the last frame is enough because events_ is walked in frame order: 3, 3, 7
  // gives 3, 7.
  for (const auto& [frame, event] : events_)
    if (out.empty() || out.back() != frame) out.push_back(frame);
  return out;
}

std::string Replay::recorded() const {
  std::string out;
  for (const long long frame : frames()) {
    // A fresh Input for each frame keeps one frame's events out of the next frame's lines.
    engine::Input input;
    feed(frame, input);
    out += Recorder::lines(frame, input);
  }
  return out;
}

bool Recorder::open(const std::string& path, std::string* error) {
  path_ = path;
  out_.open(path, std::ios::trunc);
  if (!out_) {
    if (error) *error = path + ": cannot write the record file";
    return false;
  }
  return true;
}

std::string Recorder::lines(long long frame, const engine::Input& input) {
  std::string out;
  for (const auto& e : input.pointerEvents())
    out += Json{{"frame", frame}, {"type", typeName(e.type)}, {"id", e.id}, {"x", e.position.x}, {"y", e.position.y}}
               .dump() +
           '\n';
  // Pointer lines come before the key line, whatever their order within the frame.
  if (input.keyUp(engine::Key::Back)) out += Json{{"frame", frame}, {"type", "key"}, {"key", "back"}}.dump() + '\n';
  return out;
}

void Recorder::record(long long frame, const engine::Input& input) {
  // Does nothing when no file was opened or an earlier write failed; close reports such a failure.
  if (!out_.is_open() || !out_) return;
  if (frame > kMaxReplayFrame) {
    // Beyond this a replay is refused, so the recording ends here rather than become unplayable.
    if (!pastLastFrame_)
      engine::log::write("Record", "'" + path_ + "' ends at frame " + std::to_string(kMaxReplayFrame) +
                                       ", the last frame a replay may name");
    pastLastFrame_ = true;
    return;
  }
  out_ << lines(frame, input);
  // Flushed on each call, so the lines so far are in the file even if the program ends abruptly.
  out_.flush();
}

bool Recorder::close(std::string* error) {
  // With no recording open there is nothing to lose, which counts as success.
  if (!out_.is_open()) return true;
  out_.close();
  // Closing does not clear an earlier failure, so this covers the writes in record as well as the
  // final one.
  if (out_.fail()) {
    if (error) *error = path_ + ": could not write the whole record file";
    return false;
  }
  return true;
}

}  // namespace app

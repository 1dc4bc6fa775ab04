#include "app/Replay.h"

#include <nlohmann/json.hpp>

namespace app {

using nlohmann::json;

namespace {
const char* typeName(engine::PointerInput::Type t) {
  switch (t) {
    case engine::PointerInput::Type::Down: return "down";
    case engine::PointerInput::Type::Move: return "move";
    case engine::PointerInput::Type::Up: return "up";
    case engine::PointerInput::Type::Cancel: return "cancel";
  }
  return "down";
}
}  // namespace

bool Replay::load(const std::string& path, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    if (error) *error = path + ": cannot open the replay file";
    return false;
  }
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    auto bad = [&](const std::string& what) {
      if (error) *error = path + ": line " + std::to_string(lineNo) + ": " + what;
      return false;
    };
    json j;
    try {
      j = json::parse(line);
    } catch (const json::parse_error&) {
      return bad("not a JSON object");
    }
    if (!j.is_object() || !j.contains("frame") || !j["frame"].is_number_integer() || j["frame"].get<long long>() < 1)
      return bad("needs \"frame\" (a whole number from 1)");
    if (!j.contains("type") || !j["type"].is_string()) return bad("needs \"type\"");
    const long long frame = j["frame"].get<long long>();
    const std::string type = j["type"].get<std::string>();
    Event e;
    if (type == "key") {
      if (j.value("key", std::string()) != "back") return bad("the only key is \"back\"");
      e.isKey = true;
    } else {
      using T = engine::PointerInput::Type;
      if (type == "down") e.pointer.type = T::Down;
      else if (type == "move") e.pointer.type = T::Move;
      else if (type == "up") e.pointer.type = T::Up;
      else if (type == "cancel") e.pointer.type = T::Cancel;
      else return bad("unknown type '" + type + "'");
      if (!j.contains("x") || !j["x"].is_number() || !j.contains("y") || !j["y"].is_number())
        return bad("needs numbers \"x\" and \"y\"");
      e.pointer.id = j.value("id", 0);
      e.pointer.position = {j["x"].get<float>(), j["y"].get<float>()};
    }
    events_.emplace(frame, e);
    last_ = std::max(last_, frame);
  }
  return true;
}

void Replay::feed(long long frame, engine::Input& input) const {
  auto [from, to] = events_.equal_range(frame);
  for (auto it = from; it != to; ++it) {
    if (it->second.isKey) {
      input.key(engine::Key::Back, true);
      input.key(engine::Key::Back, false);
    } else {
      input.pointer(it->second.pointer);
    }
  }
}

bool Recorder::open(const std::string& path, std::string* error) {
  out_.open(path, std::ios::trunc);
  if (!out_) {
    if (error) *error = path + ": cannot write the record file";
    return false;
  }
  return true;
}

void Recorder::record(long long frame, const engine::Input& input) {
  if (!out_) return;
  for (const auto& e : input.pointerEvents()) {
    out_ << json{{"frame", frame}, {"type", typeName(e.type)}, {"id", e.id}, {"x", e.position.x}, {"y", e.position.y}}.dump()
         << '\n';
  }
  if (input.keyUp(engine::Key::Back)) out_ << json{{"frame", frame}, {"type", "key"}, {"key", "back"}}.dump() << '\n';
  out_.flush();
}

}  // namespace app

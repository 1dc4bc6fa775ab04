/*
 * Helpers that callers use one by one; apart from the connectivity probe, each finishes its work
 * within the call. Those that need textures, the screen size, the codec, the device language or
 * HTTP reach them through Runtime::get(), so a runtime must exist first. Null or malformed
 * arguments are caught up front and answered with a neutral result or no change. The two terrain
 * functions share one check and store their finished map in a single step, and the probe is a
 * coroutine that reports through a callback.
 */
#include "ui/SFun.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>

#include "engine/Http.h"
#include "engine/ImageCodec.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Runtime.h"
#include "engine/Texture.h"

namespace {

// How long past the client's own time limit the probe waits for its request.
constexpr double kProbeGraceSeconds = 0.5;

// Returns -1 for a character that is no digit, because 0 is itself a digit value.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

/// A two-character piece as a byte: hexadecimal digits with optional blanks around them.
bool parseHexByte(const std::string& piece, unsigned char& out) {
  std::size_t begin = 0, end = piece.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(piece[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(piece[end - 1]))) --end;
  // A piece made only of blanks is refused rather than read as 0.
  if (begin == end) return false;
  // The caller passes two characters, so the value stays within 0 to 255: "1F" gives 1 * 16 + 15 =
  // 31, and " 7" gives 7.
  int value = 0;
  for (std::size_t i = begin; i < end; ++i) {
    const int d = hexDigit(piece[i]);
    if (d < 0) return false;
    value = value * 16 + d;
  }
  out = static_cast<unsigned char>(value);
  return true;
}

/// Whether a terrain call can work on `data` with these layers; logs why not.
bool terrainFits(const TerrainData& data, std::initializer_list<int> layers, const char* what) {
  // The shape of the map is checked here and the layer numbers after it, because both terrain
  // functions index the weights with no further bounds checks.
  if (!data.isWellFormed()) {
    engine::log::write("SFun", std::string(what) +
                                   ": the alpha map does not hold resolution x resolution x layers weights; unchanged");
    return false;
  }
  for (const int layer : layers)
    if (layer < 0 || layer >= data.alphamapLayers) {
      engine::log::write("SFun", std::string(what) + ": no layer " + std::to_string(layer) + " (the map has " +
                                     std::to_string(data.alphamapLayers) + "); unchanged");
      return false;
    }
  return true;
}

}  // namespace

engine::Node* SFun::getChildNode(engine::Node* fromNode, const std::string& withName) {
  return fromNode ? fromNode->find(withName) : nullptr;
}

engine::Node* SFun::getParentNode(engine::Node* fromNode, int count) {
  engine::Node* node = fromNode ? fromNode->parent() : nullptr;
  // The direct parent is already taken above, so count 2 climbs two more levels; reaching null
  // ends the climb early.
  for (int i = 0; i < count && node; ++i) node = node->parent();
  return node;
}

std::shared_ptr<engine::Texture> SFun::textureFromSprite(const std::shared_ptr<engine::Sprite>& sprite) {
  if (!sprite) return nullptr;
  // An empty path is not looked up; it takes the same logged exit as a lookup that yields no
  // texture.
  std::shared_ptr<engine::Texture> texture =
      sprite->path.empty() ? nullptr : engine::Runtime::get().resources().texture(sprite->path);
  if (!texture) {
    engine::log::write("SFun", "textureFromSprite: sprite '" + sprite->name + "' has no texture file to read");
    return nullptr;
  }
  if (static_cast<float>(sprite->width) == static_cast<float>(texture->width())) return texture;
  // A sprite drawn from part of its texture: that part, copied. The sprite's rect starts at
  // the texture's bottom-left corner.
  auto part = std::make_shared<engine::Texture>(sprite->width, sprite->height, sprite->name);
  part->setPixels(texture->getPixels(0, 0, sprite->width, sprite->height));
  part->apply();
  return part;
}

std::string SFun::ColorToHex(engine::Color32 color) {
  static const char* kDigits = "0123456789ABCDEF";
  std::string out;
  // The high half of the byte is written first: 26 splits into 1 and 10, giving "1A".
  for (const unsigned char b : {color.r, color.g, color.b}) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

engine::Color SFun::HexToColor(const std::string& hex) {
  unsigned char bytes[4] = {};
  // The length is tested before any substr, and characters after the eighth are ignored. The first
  // bad pair stops the loop, and a partly read colour is never returned.
  bool ok = hex.size() >= 8;
  for (int i = 0; ok && i < 4; ++i) ok = parseHexByte(hex.substr(static_cast<std::size_t>(i) * 2, 2), bytes[i]);
  if (!ok) {
    engine::log::write("SFun", "HexToColor: '" + hex + "' is not RRGGBBAA; opaque white instead");
    return {1, 1, 1, 1};
  }
  return {bytes[0] / 255.0f, bytes[1] / 255.0f, bytes[2] / 255.0f, bytes[3] / 255.0f};
}

void SFun::moveInHierarchy(int delta, engine::Node* go) {
  // At index 1 a delta of -3 gives -2, which is raised to 0.
  if (go) go->setSiblingIndex(std::max(0, go->siblingIndex() + delta));  // setSiblingIndex clamps the end
}

engine::Vec2 SFun::getSizeNode(const engine::Node* go) {
  if (!go) return {};
  const engine::Vec2 screen = engine::Runtime::get().screenSize();
  const engine::RectTransform& l = go->layout();
  // Anchors are fractions of the parent: 0.25 to 0.75 on a screen 1080 wide gives 540. The node's
  // sizeDelta plays no part.
  return {(l.anchorMax.x - l.anchorMin.x) * screen.x, (l.anchorMax.y - l.anchorMin.y) * screen.y};
}

engine::Vec2 SFun::getSizeNodeChild(const engine::Node* goParent, const engine::Node* goChild) {
  if (!goParent || !goChild) return {};
  const engine::Vec2 screen = engine::Runtime::get().screenSize();
  const engine::RectTransform& p = goParent->layout();
  const engine::RectTransform& c = goChild->layout();
  // The two spans multiply: a child across half of a parent that covers half of 1080 gets 270.
  return {(c.anchorMax.x - c.anchorMin.x) * screen.x * (p.anchorMax.x - p.anchorMin.x),
          (c.anchorMax.y - c.anchorMin.y) * screen.y * (p.anchorMax.y - p.anchorMin.y)};
}

void SFun::UpdateTerrainTexture(TerrainData& terrainData, int textureNumberFrom, int textureNumberTo) {
  if (!terrainFits(terrainData, {textureNumberFrom, textureNumberTo}, "UpdateTerrainTexture")) return;
  // The work is done on a copy, so the terrain holds either the old map or the complete new one.
  std::vector<float> map = terrainData.alphamaps;
  const auto layers = static_cast<std::size_t>(terrainData.alphamapLayers);
  // The weights of one cell lie side by side, so a step of `layers` lands on layer 0 of the next
  // cell. A cell with 0.7 in `from` and 0.2 in `to` ends with 0 and 0.7.
  for (std::size_t cell = 0; cell < map.size(); cell += layers) {
    float& to = map[cell + static_cast<std::size_t>(textureNumberTo)];
    float& from = map[cell + static_cast<std::size_t>(textureNumberFrom)];
    to = std::max(to, from);
    from = 0;
  }
  terrainData.alphamaps = std::move(map);
}

void SFun::LoadTerrain(TerrainData& terrain_data, int texture_level) {
  if (!terrainFits(terrain_data, {texture_level}, "LoadTerrain")) return;
  std::vector<float> map = terrain_data.alphamaps;
  const auto layers = static_cast<std::size_t>(terrain_data.alphamapLayers);
  // The remainder is the layer of a weight: with 3 layers and level 1, indices 1, 4, 7 and so on
  // get 1 and the rest 0.
  for (std::size_t i = 0; i < map.size(); ++i)
    map[i] = i % layers == static_cast<std::size_t>(texture_level) ? 1.0f : 0.0f;
  terrain_data.alphamaps = std::move(map);
}

void SFun::SaveTextureToFile(const std::shared_ptr<engine::Texture>& texture, const std::string& fileName) {
  if (!texture) return;
  engine::Runtime& runtime = engine::Runtime::get();
#if defined(__ANDROID__)
  const std::string path = runtime.system().dataDir() + "/" + fileName + ".png";
  engine::log::debug("Android save file. path = " + path);
#else
  const std::string path = fileName + ".png";
#endif
  std::vector<std::uint8_t> png;
  std::string error;
  engine::ImageCodec* codec = runtime.images();
  if (!codec) {
    error = "no PNG encoder on this host";
  } else if (codec->encodePng(texture->width(), texture->height(), texture->pixels().data(), png, &error)) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    // Flushing pushes the buffered bytes out before the stream is tested, so a failed open or
    // write shows here. A completed write returns at this point; the failures above and below fall
    // through to the log line with their reason in `error`.
    if (out.flush()) return;
    error = "cannot write the file";
  }
  engine::log::write("SFun", "SaveTextureToFile '" + path + "' [" + error + "]");
}

// `action` is taken by value, so the task's frame owns it across the wait. It may be empty, and
// then the result is dropped.
engine::Task SFun::checkInternetConnection(std::function<void(bool)> action) {
  engine::HttpClient* http = engine::Runtime::get().http();
  if (!http) {
    if (action) action(false);
    co_return;
  }
  const std::shared_ptr<engine::HttpRequest> request = http->get(probeAddress);
  // The client ends every request within its time limit; should one not, the probe still
  // answers, a little after it (time on the wall: a paused game's probe runs out too).
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration<double>(http->limits().totalSeconds + kProbeGraceSeconds);
  // The frame keeps the request alive; the condition only looks at it. (A closure that owns a
  // copy of the handle is destroyed twice by GCC 12 inside a co_await expression.)
  const engine::HttpRequest* pending = request.get();
  co_await engine::until(
      [pending, deadline] { return pending->done() || std::chrono::steady_clock::now() >= deadline; });
  // The wait ends on an answer or on the deadline, so done() is asked again to tell which it was.
  if (!request->done())
    engine::log::write("SFun", "the probe of '" + probeAddress + "' had no answer in time; reported as no connection");
  if (action) action(request->done() && !request->failed());
}

std::string SFun::systemLangShort() {
  return engine::Runtime::get().system().deviceLanguage() == "Russian" ? "ru" : "en";
}

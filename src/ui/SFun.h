#pragma once
// General static helpers: nodes up and down the tree, a texture cut from a sprite, colours to
// and from hexadecimal text, sibling order, sizes from anchors and the screen, terrain
// weights, the share picture written out, and the connectivity probe.
//
// Where a caller breaks a function's expectations the outcome is safe and documented here:
// nothing crashes and nothing is changed half-way.
#include <functional>
#include <memory>
#include <string>

#include "engine/Math.h"
#include "engine/Task.h"
#include "ui/TerrainData.h"

namespace engine {
class Node;
class Texture;
struct Sprite;
}  // namespace engine

class SFun {
 public:
  SFun() = default;

  /// `fromNode` and its descendants, depth first, self first, hidden included; nullptr if none.
  static engine::Node* getChildNode(engine::Node* fromNode, const std::string& withName);
  /// The parent of `fromNode` (count 0 or less), the grandparent (1), and so on. Nullptr when
  /// the tree is not that tall (climbing past the top) or `fromNode` is null.
  static engine::Node* getParentNode(engine::Node* fromNode, int count);
  /// The sprite's own texture when the sprite covers all of it (not a copy: writing to it and
  /// applying changes what the sprite draws), else a new texture of the sprite's pixels.
  /// Nullptr (logged) for a sprite that was not loaded from a file.
  static std::shared_ptr<engine::Texture> textureFromSprite(const std::shared_ptr<engine::Sprite>& sprite);
  /// "RRGGBB" in upper-case hexadecimal; alpha is left out.
  static std::string ColorToHex(engine::Color32 color);
  /// "RRGGBBAA" (hexadecimal pairs, blanks around a pair's digits allowed) as a colour. A text
  /// shorter than eight characters or with a piece that is not hexadecimal gives opaque white,
  /// the neutral tint, and a log line.
  static engine::Color HexToColor(const std::string& hex);
  /// Moves `go` by `delta` among its siblings (positive: later, drawn above). An index past
  /// either end stops at that end.
  static void moveInHierarchy(int delta, engine::Node* go);
  /// The size the anchors of `go` span on a parent that covers the screen, in pixels.
  static engine::Vec2 getSizeNode(const engine::Node* go);
  /// The same for `goChild` inside `goParent`'s anchors.
  static engine::Vec2 getSizeNodeChild(const engine::Node* goParent, const engine::Node* goChild);
  /// Moves the painting of layer `textureNumberFrom` onto `textureNumberTo` (the larger weight
  /// wins, `from` is cleared). A layer outside the map, or a map whose size does not match
  /// its weights, leaves it unchanged (logged).
  static void UpdateTerrainTexture(TerrainData& terrainData, int textureNumberFrom, int textureNumberTo);
  /// Makes the whole terrain show layer `texture_level`; the same safe outcome as above.
  static void LoadTerrain(TerrainData& terrain_data, int texture_level);

  /// Writes `texture` as PNG: on a phone to "<data folder>/<fileName>.png" (the path logged),
  /// elsewhere to "<fileName>.png" in the working folder. Failures are logged.
  static void SaveTextureToFile(const std::shared_ptr<engine::Texture>& texture, const std::string& fileName);

  /// The probe's address: a well-known public web site. A setting: process wide, set once at
  /// start.
  static inline std::string probeAddress = "https://www.google.com/generate_204";
  /// A frame task for the caller to start: GETs `probeAddress`, waits frame by frame without
  /// blocking, and calls `action` once with true for a response below 400, false for a
  /// failed connection or a status of 400 or above (and on a host without HTTP). It answers
  /// within the HTTP client's time limit (a few seconds), false when that ran out.
  static engine::Task checkInternetConnection(std::function<void(bool)> action);

  /// "ru" when the device language is exactly Russian, else "en".
  static std::string systemLangShort();
};

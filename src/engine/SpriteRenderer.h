#pragma once
// SpriteRenderer: a sprite drawn in world space by the main camera, under every canvas.
//
// World space is the screen's own: at z = 0 one unit is one pixel with the origin at the
// bottom-left corner, where UI nodes are placed too. z runs away from the viewer; the main
// camera sees it in perspective, so what lies further away is drawn smaller and nearer the
// centre of the screen.
#include <array>
#include <memory>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Reflect.h"
#include "engine/Resources.h"

namespace engine {

class SceneManager;
struct DrawList;

/// An axis-aligned box in world space.
struct Bounds {
  Vec3 center;
  Vec3 size;
  bool operator==(const Bounds&) const = default;
};

/// The camera that draws world space. Its picture plane is the screen at z = 0; its eye stands
/// in front of the screen's centre, as far away as a vertical field of view of 60 degrees needs.
struct MainCamera {
  Vec2 screen;  ///< pixels
  float eyeDistance() const;
  /// Where a world point lands on the screen, and how much one world unit at its depth
  /// measures there in pixels. False for a point at or behind the eye's near limit.
  bool project(Vec3 world, Vec2* pixel, float* pixelsPerUnit = nullptr) const;
};

class SpriteRenderer : public Component {
 public:
  /// The node axis the picture faces. Z (the default) stands it up facing the viewer, spanning
  /// the node's x and y; Y lays it down like a floor tile, its width along x and its height
  /// running away along z; X turns it side-on, its width along z and its height along y.
  enum class Axis { X, Y, Z };

  std::shared_ptr<Sprite> sprite;
  Color color{1, 1, 1, 1};
  Axis axis = Axis::Z;
  /// A switched-off renderer draws nothing; its bounds still answer.
  bool enabled = true;

  /// The picture's corners in world space (lower-left, lower-right, upper-right, upper-left
  /// of the picture): its pixel size times the node's world scale, centred on the node's
  /// world position. All at the node's place without a sprite.
  std::array<Vec3, 4> worldCorners() const;
  /// The world-space box around worldCorners(); a standing, unturned sprite has no depth.
  Bounds bounds() const;

  static void reflect(TypeBuilder<SpriteRenderer>& t);
};

/// Appends the enabled sprite renderers of the shown nodes of the loaded scenes, the
/// furthest first, each through `camera`. A sprite reaching behind the eye is not drawn.
void drawWorldSprites(const SceneManager& scenes, const MainCamera& camera, DrawList& out);

}  // namespace engine

template <>
struct engine::EnumNames<engine::SpriteRenderer::Axis> {
  static constexpr const char* names[] = {"X", "Y", "Z"};
};

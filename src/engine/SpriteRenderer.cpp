#include "engine/SpriteRenderer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/Node.h"
#include "engine/Render.h"
#include "engine/Scene.h"

namespace engine {

namespace {

// tan(30 degrees): half the vertical field of view.
constexpr float kTanHalfFieldOfView = 0.577350269f;
// Nearer to the eye than this (world units) nothing is drawn.
constexpr float kNearLimit = 1.0f;
// A quad whose corners differ this much in distance is cut into cells, so that the texture,
// mapped affinely within each triangle, does not visibly bend.
constexpr float kCellsPerDistanceRatio = 8.0f;
constexpr int kMaxCells = 16;

void collect(const Node& node, std::vector<const SpriteRenderer*>& out) {
  if (!node.activeSelf()) return;
  for (const auto& component : node.components())
    if (const auto* r = dynamic_cast<const SpriteRenderer*>(component.get()); r && r->enabled && r->sprite)
      out.push_back(r);
  for (const auto& child : node.children()) collect(*child, out);
}

using Polygon = std::vector<Vertex>;

/// The part of a convex polygon inside `window`, its uvs interpolated along the cut edges.
/// The software renderer walks every pixel a triangle covers, on screen or off, so a huge
/// backdrop is cut to the screen first.
Polygon clipToWindow(Polygon poly, Rect window) {
  const auto clipEdge = [](const Polygon& in, auto inside, auto crossing) {
    Polygon out;
    for (std::size_t i = 0; i < in.size(); ++i) {
      const Vertex& a = in[i];
      const Vertex& b = in[(i + 1) % in.size()];
      const bool ia = inside(a.position), ib = inside(b.position);
      if (ia) out.push_back(a);
      if (ia != ib) {
        const float t = crossing(a.position, b.position);
        out.push_back({lerp(a.position, b.position, t), lerp(a.uv, b.uv, t), a.color});
      }
    }
    return out;
  };
  const float x0 = window.x, x1 = window.x + window.w, y0 = window.y, y1 = window.y + window.h;
  poly = clipEdge(
      poly, [&](Vec2 p) { return p.x >= x0; }, [&](Vec2 a, Vec2 b) { return (x0 - a.x) / (b.x - a.x); });
  poly = clipEdge(
      poly, [&](Vec2 p) { return p.x <= x1; }, [&](Vec2 a, Vec2 b) { return (x1 - a.x) / (b.x - a.x); });
  poly = clipEdge(
      poly, [&](Vec2 p) { return p.y >= y0; }, [&](Vec2 a, Vec2 b) { return (y0 - a.y) / (b.y - a.y); });
  poly = clipEdge(
      poly, [&](Vec2 p) { return p.y <= y1; }, [&](Vec2 a, Vec2 b) { return (y1 - a.y) / (b.y - a.y); });
  return poly;
}

void drawSprite(const SpriteRenderer& renderer, const MainCamera& camera, DrawList& out) {
  const std::array<Vec3, 4> c = renderer.worldCorners();
  float nearest = c[0].z, furthest = c[0].z;
  for (const Vec3& p : c) {
    nearest = std::min(nearest, p.z);
    furthest = std::max(furthest, p.z);
  }
  const float eye = camera.eyeDistance();
  if (eye + nearest < kNearLimit) return;
  const float ratio = (eye + furthest) / (eye + nearest);
  const int cells = std::clamp(static_cast<int>(std::ceil((ratio - 1) * kCellsPerDistanceRatio)), 1, kMaxCells);

  const Vec3 across = c[1] - c[0], up = c[3] - c[0];
  const float step = 1.0f / static_cast<float>(cells);
  std::vector<Vertex> grid;
  grid.reserve(static_cast<std::size_t>((cells + 1) * (cells + 1)));
  for (int j = 0; j <= cells; ++j)
    for (int i = 0; i <= cells; ++i) {
      const float s = static_cast<float>(i) * step, t = static_cast<float>(j) * step;
      Vec2 pixel;
      if (!camera.project(c[0] + across * s + up * t, &pixel)) return;
      grid.push_back({pixel, {s, 1 - t}, renderer.color});
    }

  const Rect window{-1, -1, camera.screen.x + 2, camera.screen.y + 2};
  std::vector<Vertex> verts;
  std::vector<std::uint32_t> idx;
  const auto at = [&](int i, int j) { return grid[static_cast<std::size_t>(j * (cells + 1) + i)]; };
  for (int j = 0; j < cells; ++j)
    for (int i = 0; i < cells; ++i) {
      // From the upper-left corner, so that the fan splits along the top-left diagonal as the
      // UI's rectangles are (the software renderer blits such a pair as one rectangle).
      Polygon cell{at(i, j + 1), at(i, j), at(i + 1, j), at(i + 1, j + 1)};
      float lo = cell[0].position.x, hi = lo, bottom = cell[0].position.y, top = bottom;
      for (const Vertex& v : cell) {
        lo = std::min(lo, v.position.x), hi = std::max(hi, v.position.x);
        bottom = std::min(bottom, v.position.y), top = std::max(top, v.position.y);
      }
      if (hi < window.x || lo > window.x + window.w || top < window.y || bottom > window.y + window.h) continue;
      if (lo < window.x || hi > window.x + window.w || bottom < window.y || top > window.y + window.h)
        cell = clipToWindow(std::move(cell), window);
      if (cell.size() < 3) continue;
      const auto base = static_cast<std::uint32_t>(verts.size());
      verts.insert(verts.end(), cell.begin(), cell.end());
      for (std::uint32_t k = 1; k + 1 < cell.size(); ++k) idx.insert(idx.end(), {base, base + k, base + k + 1});
    }
  out.add(renderer.sprite->texture, verts.data(), static_cast<std::uint32_t>(verts.size()), idx.data(),
          static_cast<std::uint32_t>(idx.size()));
}

}  // namespace

// --- main camera ------------------------------------------------------------------------

float MainCamera::eyeDistance() const { return screen.y * 0.5f / kTanHalfFieldOfView; }

bool MainCamera::project(Vec3 world, Vec2* pixel, float* pixelsPerUnit) const {
  const float eye = eyeDistance();
  const float distance = eye + world.z;
  if (!(distance >= kNearLimit)) return false;  // NaN too
  const float scale = eye / distance;
  const Vec2 centre = screen * 0.5f;
  if (pixel) *pixel = centre + (world.xy() - centre) * scale;
  if (pixelsPerUnit) *pixelsPerUnit = scale;
  return true;
}

// --- sprite renderer --------------------------------------------------------------------

std::array<Vec3, 4> SpriteRenderer::worldCorners() const {
  const Node& n = node();
  const Affine2 toWorld = n.localToWorld();
  const float z = n.worldPosition().z, depthScale = n.lossyScale().z;
  const float hw = sprite ? static_cast<float>(sprite->width) * 0.5f : 0;
  const float hh = sprite ? static_cast<float>(sprite->height) * 0.5f : 0;
  // Picture coordinates (u right, v up) to world, per facing.
  const auto place = [&](float u, float v) -> Vec3 {
    switch (axis) {
      case Axis::X: {
        const Vec2 p = toWorld.apply({0, v});
        return {p.x, p.y, z + u * depthScale};
      }
      case Axis::Y: {
        const Vec2 p = toWorld.apply({u, 0});
        return {p.x, p.y, z + v * depthScale};
      }
      case Axis::Z: break;
    }
    const Vec2 p = toWorld.apply({u, v});
    return {p.x, p.y, z};
  };
  return {place(-hw, -hh), place(hw, -hh), place(hw, hh), place(-hw, hh)};
}

Bounds SpriteRenderer::bounds() const {
  const std::array<Vec3, 4> c = worldCorners();
  Vec3 lo = c[0], hi = c[0];
  for (const Vec3& p : c) {
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
  return {(lo + hi) * 0.5f, hi - lo};
}

void SpriteRenderer::reflect(TypeBuilder<SpriteRenderer>& t) {
  t.field("sprite", &SpriteRenderer::sprite)
      .field("color", &SpriteRenderer::color)
      .field("axis", &SpriteRenderer::axis)
      .field("enabled", &SpriteRenderer::enabled);
}

void drawWorldSprites(const SceneManager& scenes, const MainCamera& camera, DrawList& out) {
  std::vector<const SpriteRenderer*> sprites;
  for (const Scene* scene : scenes.loadedScenes())
    for (const auto& root : scene->roots()) collect(*root, sprites);
  // The furthest first; at one depth, tree order (a later node over an earlier one).
  std::vector<std::pair<float, const SpriteRenderer*>> byDepth;
  byDepth.reserve(sprites.size());
  for (const SpriteRenderer* r : sprites) byDepth.emplace_back(r->bounds().center.z, r);
  std::stable_sort(byDepth.begin(), byDepth.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (const auto& [depth, r] : byDepth) drawSprite(*r, camera, out);
}

}  // namespace engine

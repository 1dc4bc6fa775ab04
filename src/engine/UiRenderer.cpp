// Turns the shown scenes into one draw list: the world-space sprites under everything, then
// the canvases by sorting order, nodes in tree order (a later sibling over an earlier one),
// images with their fill modes, labels through the text renderer.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "engine/Node.h"
#include "engine/Runtime.h"
#include "engine/Scene.h"
#include "engine/SpriteRenderer.h"
#include "engine/TextPlacement.h"
#include "engine/Ui.h"

namespace engine {

void DrawList::add(TextureId texture, const Vertex* verts, std::uint32_t vertexCount, const std::uint32_t* idx,
                   std::uint32_t indexCount) {
  if (vertexCount == 0 || indexCount == 0) return;
  const auto base = static_cast<std::uint32_t>(vertices.size());
  vertices.insert(vertices.end(), verts, verts + vertexCount);
  if (batches.empty() || batches.back().texture != texture)
    batches.push_back({texture, static_cast<std::uint32_t>(indices.size()), 0});
  for (std::uint32_t i = 0; i < indexCount; ++i) indices.push_back(base + idx[i]);
  batches.back().indexCount += indexCount;
}

namespace {

constexpr float kPi = 3.14159265358979f;

struct DrawContext {
  DrawList& out;
  TextRenderer* text;
  float pixelScale;
};

/// A convex polygon in the unit square of a rect, fanned from its first point. Rectangles
/// start at the top-left corner: split along that diagonal, SDL's software renderer
/// recognises the two triangles as a rectangle and blits it (exact, fast, seamless).
using UnitPolygon = std::vector<Vec2>;

/// Emits `poly` (unit coordinates of `rect`, y up) through `toWorld` with uvs over the rect.
void emitPolygon(DrawContext& ctx, const UnitPolygon& poly, Rect rect, const Affine2& toWorld, TextureId texture,
                 Color color) {
  if (poly.size() < 3) return;
  std::vector<Vertex> verts;
  verts.reserve(poly.size());
  if (std::fabs(toWorld.b) < 1e-4f && std::fabs(toWorld.c) < 1e-4f) {
    // Unrotated pictures land on whole pixels, as labels do: a texture made at that size is
    // then copied one to one.
    auto snap = [](Vec2 p) { return Vec2{std::round(p.x), std::round(p.y)}; };
    const Vec2 from = snap(toWorld.apply({rect.x, rect.y})),
               to = snap(toWorld.apply({rect.x + rect.w, rect.y + rect.h}));
    for (const Vec2 p : poly) verts.push_back({from + (to - from) * p, {p.x, 1 - p.y}, color});
  } else {
    for (const Vec2 p : poly)
      verts.push_back({toWorld.apply({rect.x + p.x * rect.w, rect.y + p.y * rect.h}), {p.x, 1 - p.y}, color});
  }
  std::vector<std::uint32_t> idx;
  for (std::uint32_t i = 1; i + 1 < poly.size(); ++i) idx.insert(idx.end(), {0, i, i + 1});
  ctx.out.add(texture, verts.data(), static_cast<std::uint32_t>(verts.size()), idx.data(),
              static_cast<std::uint32_t>(idx.size()));
}

/// Where a ray from `from` (inside or on the unit square) at `degrees` leaves the square.
Vec2 exitPoint(Vec2 from, float degrees) {
  float dx = std::cos(degrees * kPi / 180), dy = std::sin(degrees * kPi / 180);
  if (std::fabs(dx) < 1e-6f) dx = 0;
  if (std::fabs(dy) < 1e-6f) dy = 0;
  float t = 1e9f;
  if (dx > 0) t = std::min(t, (1 - from.x) / dx);
  if (dx < 0) t = std::min(t, -from.x / dx);
  if (dy > 0) t = std::min(t, (1 - from.y) / dy);
  if (dy < 0) t = std::min(t, -from.y / dy);
  return {std::clamp(from.x + dx * t, 0.0f, 1.0f), std::clamp(from.y + dy * t, 0.0f, 1.0f)};
}

/// The part of the unit square swept from `startDegrees` by `sweepDegrees` (negative is
/// clockwise) around `centre`. Angles are measured in the unit square, so a fill of 1/8 of a
/// full turn reaches a corner whatever the rect's aspect.
UnitPolygon radialSector(Vec2 centre, float startDegrees, float sweepDegrees) {
  UnitPolygon poly{centre, exitPoint(centre, startDegrees)};
  const float direction = sweepDegrees < 0 ? -1.0f : 1.0f;
  const float extent = std::fabs(sweepDegrees);
  std::vector<std::pair<float, Vec2>> corners;
  for (const Vec2 corner : {Vec2{0, 0}, Vec2{1, 0}, Vec2{1, 1}, Vec2{0, 1}}) {
    const Vec2 d = corner - centre;
    if (std::fabs(d.x) < 1e-6f && std::fabs(d.y) < 1e-6f) continue;
    const float angle = std::atan2(d.y, d.x) * 180 / kPi;
    const float along = std::fmod(((angle - startDegrees) * direction) + 720.0f, 360.0f);
    if (along > 1e-3f && along < extent - 1e-3f) corners.emplace_back(along, corner);
  }
  std::sort(corners.begin(), corners.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& c : corners) poly.push_back(c.second);
  poly.push_back(exitPoint(centre, startDegrees + sweepDegrees));
  return poly;
}

UnitPolygon fillPolygon(const Image& image) {
  const float amount = image.fillAmount();
  const int origin = std::clamp(image.fillOrigin, 0, 3);
  const float turn = image.fillClockwise ? -1.0f : 1.0f;
  switch (image.fillMethod) {
    case Image::FillMethod::Horizontal: {
      const float x0 = origin == 1 ? 1 - amount : 0, x1 = origin == 1 ? 1 : amount;
      return {{x0, 1}, {x0, 0}, {x1, 0}, {x1, 1}};
    }
    case Image::FillMethod::Vertical: {
      const float y0 = origin == 1 ? 1 - amount : 0, y1 = origin == 1 ? 1 : amount;
      return {{0, y1}, {0, y0}, {1, y0}, {1, y1}};
    }
    case Image::FillMethod::Radial90: {
      // Corners bottom-left, top-left, top-right, bottom-right; the quarter inside the square.
      static constexpr Vec2 kCorner[] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
      const float first = -90.0f * static_cast<float>(origin);  // the quarter spans first..first+90
      const float start = image.fillClockwise ? first + 90 : first;
      return radialSector(kCorner[origin], start, turn * 90 * amount);
    }
    case Image::FillMethod::Radial180: {
      // Edges bottom, left, top, right; the half disc stands on that edge.
      static constexpr Vec2 kEdge[] = {{0.5f, 0}, {0, 0.5f}, {0.5f, 1}, {1, 0.5f}};
      static constexpr float kFirst[] = {0, -90, 180, 90};  // the half spans first..first+180
      const float start = image.fillClockwise ? kFirst[origin] + 180 : kFirst[origin];
      return radialSector(kEdge[origin], start, turn * 180 * amount);
    }
    case Image::FillMethod::Radial360: {
      const float start = -90.0f + 90.0f * static_cast<float>(origin);  // towards bottom, right, top, left
      return radialSector({0.5f, 0.5f}, start, turn * 360 * amount);
    }
  }
  return {};
}

/// Nine quads: the corners at the border's size, the edges stretched along, the middle both
/// ways. A rect smaller than two borders shrinks the borders to fit.
void emitSliced(DrawContext& ctx, Rect rect, const Sprite& sprite, float border, const Affine2& toWorld, Color color) {
  const float bx = std::min(border, rect.w * 0.5f), by = std::min(border, rect.h * 0.5f);
  const float u = sprite.width > 0 ? border / static_cast<float>(sprite.width) : 0;
  const float v = sprite.height > 0 ? border / static_cast<float>(sprite.height) : 0;
  const float xs[4] = {rect.x, rect.x + bx, rect.x + rect.w - bx, rect.x + rect.w};
  const float ys[4] = {rect.y, rect.y + by, rect.y + rect.h - by, rect.y + rect.h};
  const float us[4] = {0, u, 1 - u, 1};
  const float vs[4] = {1, 1 - v, v, 0};  // texture rows run top to bottom
  // Unrotated, the seams land on whole pixels: quads that meet at a fraction leave a gap.
  const bool upright = std::fabs(toWorld.b) < 1e-4f && std::fabs(toWorld.c) < 1e-4f;
  Vec2 grid[4][4];
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) {
      Vec2 p = toWorld.apply({xs[col], ys[row]});
      if (upright) p = {std::round(p.x), std::round(p.y)};
      grid[row][col] = p;
    }
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) {
      if (xs[col + 1] <= xs[col] || ys[row + 1] <= ys[row]) continue;
      // From the top-left corner, as emitPolygon orders rectangles.
      const Vertex verts[4] = {{grid[row + 1][col], {us[col], vs[row + 1]}, color},
                               {grid[row][col], {us[col], vs[row]}, color},
                               {grid[row][col + 1], {us[col + 1], vs[row]}, color},
                               {grid[row + 1][col + 1], {us[col + 1], vs[row + 1]}, color}};
      const std::uint32_t idx[6] = {0, 1, 2, 0, 2, 3};
      ctx.out.add(sprite.texture, verts, 4, idx, 6);
    }
}

void drawImage(DrawContext& ctx, const Node& node, const Image& image, float alpha) {
  Color color = image.color;
  color.a *= alpha;
  if (color.a <= 0) return;
  Rect rect = node.localRect();
  const Sprite* sprite = image.sprite.get();
  const TextureId texture = sprite ? sprite->texture : 0;
  if (image.type == Image::Type::Sliced && sprite && image.sliceBorder > 0) {
    emitSliced(ctx, rect, *sprite, image.sliceBorder, node.localToWorld(), color);
    return;
  }
  if (image.preserveAspect && sprite && sprite->width > 0 && sprite->height > 0 && rect.w > 0 && rect.h > 0) {
    // Fit inside the rect, the spare room split as the pivot splits the rect.
    const float spriteRatio = static_cast<float>(sprite->width) / static_cast<float>(sprite->height);
    const Vec2 pivot = node.layout().pivot;
    if (rect.w / rect.h > spriteRatio) {
      const float w = rect.h * spriteRatio;
      rect.x += (rect.w - w) * pivot.x;
      rect.w = w;
    } else {
      const float h = rect.w / spriteRatio;
      rect.y += (rect.h - h) * pivot.y;
      rect.h = h;
    }
  }
  UnitPolygon poly;
  if (image.type == Image::Type::Filled) {
    if (image.fillAmount() <= 0) return;
    poly = fillPolygon(image);
  } else {
    poly = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
  }
  emitPolygon(ctx, poly, rect, node.localToWorld(), texture, color);
}

void drawText(DrawContext& ctx, const Node& node, const Text& label, float alpha) {
  if (!ctx.text || label.text.empty() || alpha <= 0) return;
  const std::shared_ptr<TextLayout> layout = label.layout(*ctx.text, ctx.pixelScale);
  if (!layout || !layout->texture) return;
  const Rect quad = placeTextLayout(node.localRect(), *layout, ctx.pixelScale, label.alignment);
  const Affine2 toWorld = node.localToWorld();  // as the label remembered them for linkAt
  std::array<Vec2, 4> corners{toWorld.apply({quad.x, quad.y}), toWorld.apply({quad.x + quad.w, quad.y}),
                              toWorld.apply({quad.x + quad.w, quad.y + quad.h}),
                              toWorld.apply({quad.x, quad.y + quad.h})};
  // Unrotated labels land on whole pixels so that glyphs stay sharp.
  if (std::fabs(toWorld.b) < 1e-4f && std::fabs(toWorld.c) < 1e-4f) {
    const Vec2 shift{std::round(corners[0].x) - corners[0].x, std::round(corners[0].y) - corners[0].y};
    for (Vec2& c : corners) c = c + shift;
  }
  // The label's colour is in its texture; the vertex colour carries only the groups' opacity.
  const Color tint{1, 1, 1, alpha};
  const Vertex verts[4] = {
      {corners[0], {0, 1}, tint}, {corners[1], {1, 1}, tint}, {corners[2], {1, 0}, tint}, {corners[3], {0, 0}, tint}};
  const std::uint32_t idx[6] = {3, 0, 1, 3, 1, 2};  // split along the top-left diagonal, as rectangles are
  ctx.out.add(layout->texture, verts, 4, idx, 6);
}

void drawNode(DrawContext& ctx, const Node& node, float alpha) {
  if (!node.activeSelf()) return;
  for (const auto& component : node.components())
    if (const auto* group = dynamic_cast<const CanvasGroup*>(component.get())) alpha *= group->alpha;
  if (alpha <= 0) return;  // fully transparent: nothing below shows either
  for (const auto& component : node.components()) {
    if (const auto* image = dynamic_cast<const Image*>(component.get())) drawImage(ctx, node, *image, alpha);
    else if (const auto* label = dynamic_cast<const Text*>(component.get())) drawText(ctx, node, *label, alpha);
  }
  for (const auto& child : node.children()) drawNode(ctx, *child, alpha);
}

}  // namespace

void buildDrawList(SceneManager& scenes, Vec2 screenPixels, TextRenderer* text, DrawList& out) {
  out.clear();
  drawWorldSprites(scenes, MainCamera{screenPixels}, out);
  for (const Canvas* canvas : scenes.canvasesInDrawOrder()) {
    const float scale = canvas->scaleFactor() > 0 ? canvas->scaleFactor() : 1;
    DrawContext ctx{out, text, scale};
    drawNode(ctx, canvas->node(), 1);
  }
}

}  // namespace engine

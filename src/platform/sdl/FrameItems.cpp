#include "platform/sdl/FrameItems.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "platform/sdl/Damage.h"
#include "platform/sdl/TexelMapping.h"

namespace platform {

namespace {

std::uint64_t hashBytes(std::uint64_t h, const void* data, std::size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 1099511628211ull;  // FNV-1a
  return h;
}

bool sameVertices(const engine::Vertex* a, const engine::Vertex* b, std::uint32_t count) {
  return std::memcmp(a, b, count * sizeof(engine::Vertex)) == 0;
}

bool fullAlpha(const engine::Vertex& v) { return toByte(v.color.a) == 255; }

SDL_Color premultiplied(SDL_Color c) {
  auto times = [a = unsigned{c.a}](Uint8 x) { return static_cast<Uint8>((x * a + 127) / 255); };
  return {times(c.r), times(c.g), times(c.b), c.a};
}

engine::Vertex mixVertex(const engine::Vertex& a, const engine::Vertex& b, float t) {
  auto mixColour = [t](engine::Color p, engine::Color q) {
    return engine::Color{p.r + (q.r - p.r) * t, p.g + (q.g - p.g) * t, p.b + (q.b - p.b) * t, p.a + (q.a - p.a) * t};
  };
  return {a.position + (b.position - a.position) * t, a.uv + (b.uv - a.uv) * t, mixColour(a.color, b.color)};
}

/// A triangle cut to the texture coordinates [u0, u1] x [v0, v1]: a convex polygon (or none).
std::vector<engine::Vertex> clipToTexels(const engine::Vertex& a, const engine::Vertex& b, const engine::Vertex& c,
                                         const float box[4]) {
  return clipConvex<engine::Vertex>(
      {a, b, c},
      [box](const engine::Vertex& v, int e) {
        return e == 0 ? v.uv.x - box[0] : e == 1 ? v.uv.y - box[1] : e == 2 ? box[2] - v.uv.x : box[3] - v.uv.y;
      },
      mixVertex);
}

/// Moves the corners of an upright rectangle onto whole pixels, when it is of one colour, or
/// a picture drawn about one to one: a picture scaled a little more each frame then changes
/// only when its pixels do. A colour covers the same pixels (those whose centres it covers);
/// a picture moves by less than half a pixel.
void snapToPixels(engine::Vertex quad[4], int madeWidth, int madeHeight, bool textured) {
  float x0 = quad[0].position.x, x1 = x0, y0 = quad[0].position.y, y1 = y0;
  for (int k = 1; k < 4; ++k) {
    x0 = std::min(x0, quad[k].position.x), x1 = std::max(x1, quad[k].position.x);
    y0 = std::min(y0, quad[k].position.y), y1 = std::max(y1, quad[k].position.y);
  }
  for (int k = 0; k < 4; ++k) {
    const engine::Vec2 p = quad[k].position;
    if ((p.x != x0 && p.x != x1) || (p.y != y0 && p.y != y1)) return;  // turned
    if (!textured && !(quad[k].color == quad[0].color)) return;
  }
  if (textured) {
    const auto m = mappingOf(quad[0], quad[1], quad[2]);
    if (!m || !isNearlyOneToOne(*m, madeWidth, madeHeight)) return;
  }
  auto round = [](float x) { return std::floor(x + 0.5f); };
  if (round(x1) <= round(x0) || round(y1) <= round(y0)) return;  // would vanish
  for (int k = 0; k < 4; ++k) quad[k].position = {round(quad[k].position.x), round(quad[k].position.y)};
}

}  // namespace

void FrameItems::build(const engine::DrawList& list, TextureCache& textures, float height, bool sdlBlits,
                       bool sdlPremultiplied) {
  trimToContent(list, textures, sdlBlits);
  // Engine y grows upwards from the bottom; SDL's grows downwards from the top.
  scratch_.resize(frame_.vertices.size());
  for (std::size_t i = 0; i < frame_.vertices.size(); ++i) {
    const engine::Vertex& v = frame_.vertices[i];
    scratch_[i] = SDL_Vertex{{v.position.x, height - v.position.y},
                             {toByte(v.color.r), toByte(v.color.g), toByte(v.color.b), toByte(v.color.a)},
                             {v.uv.x, v.uv.y}};
  }
  collectItems(textures);
  match();
  unchanged_ = 0;
  while (unchanged_ < items_.size() && matched_[unchanged_] == unchanged_) ++unchanged_;
  ages_.resize(items_.size());
  for (std::size_t k = 0; k < ages_.size(); ++k) ages_[k] = k < unchanged_ ? ages_[k] + 1 : 0;
  // Frames since each item last changed, following it to where it is now.
  std::vector<int> since(items_.size(), 0);
  for (std::size_t k = 0; k < items_.size(); ++k)
    if (matched_[k] != kNone && matched_[k] < lastSinceChange_.size()) since[k] = lastSinceChange_[matched_[k]] + 1;
  sinceChange_.swap(since);
  if (sdlPremultiplied)
    for (SDL_Vertex& v : scratch_) v.color = premultiplied(v.color);
}

void FrameItems::trimToContent(const engine::DrawList& list, TextureCache& textures, bool sdlBlits) {
  frame_.clear();
  const auto& idx = list.indices;
  const auto& v = list.vertices;
  std::vector<engine::Vertex> corners;
  for (const engine::DrawBatch& batch : list.batches) {
    const TextureCache::Entry* entry = nullptr;
    if (batch.texture != 0 && !(entry = textures.made(batch.texture))) continue;  // draws nothing
    const float* box = entry ? entry->content : nullptr;
    const bool whole = !entry || (box[0] <= 0 && box[1] <= 0 && box[2] >= 1 && box[3] >= 1);
    const std::uint32_t end = std::min<std::uint32_t>(batch.firstIndex + batch.indexCount, idx.size());
    for (std::uint32_t i = batch.firstIndex; i + 2 < end;) {
      std::uint32_t next = i + 3;  // one polygon: a fan of triangles from one corner
      while (next + 2 < end && idx[next] == idx[i]) next += 3;
      bool valid = true, inUnitSquare = true, insideBox = true;
      for (std::uint32_t k = i; k < next && valid; ++k) {
        valid = idx[k] < v.size();
        if (!valid) break;
        const engine::Vec2 uv = v[idx[k]].uv;
        inUnitSquare = inUnitSquare && uv.x >= 0 && uv.x <= 1 && uv.y >= 0 && uv.y <= 1;
        insideBox = insideBox && (whole || (uv.x >= box[0] && uv.x <= box[2] && uv.y >= box[1] && uv.y <= box[3]));
      }
      const std::uint32_t first = i;
      i = next;
      if (!valid) continue;
      if (whole || insideBox || !inUnitSquare) {  // as it is (a repeated picture is not cut)
        corners.clear();
        std::vector<std::uint32_t> local, seen;  // each corner once, as the fan shares them
        for (std::uint32_t k = first; k < next; ++k) {
          const auto at = std::find(seen.begin(), seen.end(), idx[k]);
          if (at == seen.end()) {
            seen.push_back(idx[k]);
            corners.push_back(v[idx[k]]);
          }
          local.push_back(static_cast<std::uint32_t>(std::find(seen.begin(), seen.end(), idx[k]) - seen.begin()));
        }
        static constexpr std::uint32_t kFan[6] = {0, 1, 2, 0, 2, 3};
        if (corners.size() == 4 && std::equal(local.begin(), local.end(), kFan, kFan + 6))
          snapToPixels(corners.data(), entry ? entry->madeWidth : 0, entry ? entry->madeHeight : 0, entry != nullptr);
        frame_.add(batch.texture, corners.data(), static_cast<std::uint32_t>(corners.size()), local.data(),
                   static_cast<std::uint32_t>(local.size()));
        continue;
      }
      // A rectangle (a, b, c), (a, c, d) of one colour stays one: its corners move inwards.
      const bool rectangle = next - first == 6 && idx[first + 3] == idx[first] && idx[first + 4] == idx[first + 2];
      if (rectangle) {
        const engine::Vertex quad[4] = {v[idx[first]], v[idx[first + 1]], v[idx[first + 2]], v[idx[first + 5]]};
        const auto m = mappingOf(quad[0], quad[1], quad[2]);
        bool oneColour = true, cornersOnBox = true;
        float u0 = 1, u1 = 0, v0 = 1, v1 = 0;
        for (const engine::Vertex& q : quad) {
          oneColour = oneColour && q.color == quad[0].color;
          u0 = std::min(u0, q.uv.x), u1 = std::max(u1, q.uv.x), v0 = std::min(v0, q.uv.y), v1 = std::max(v1, q.uv.y);
        }
        for (const engine::Vertex& q : quad)
          cornersOnBox = cornersOnBox && (q.uv.x == u0 || q.uv.x == u1) && (q.uv.y == v0 || q.uv.y == v1);
        // SDL's software renderer blits a scaled rectangle with samples placed from its corners:
        // cut, it would sample another phase. One to one, on a GPU or in our raster, the cut
        // is exact.
        const bool exact = m && (!sdlBlits || (near(std::fabs(m->du.x), static_cast<float>(entry->madeWidth), 0.01f) &&
                                               near(std::fabs(m->dv.y), static_cast<float>(entry->madeHeight), 0.01f)));
        if (m && oneColour && cornersOnBox && !exact) {
          const std::uint32_t fan[6] = {0, 1, 2, 0, 2, 3};
          frame_.add(batch.texture, quad, 4, fan, 6);
          continue;
        }
        if (m && oneColour && cornersOnBox) {
          const float cu0 = std::max(u0, box[0]), cu1 = std::min(u1, box[2]), cv0 = std::max(v0, box[1]),
                      cv1 = std::min(v1, box[3]);
          if (cu0 >= cu1 || cv0 >= cv1) continue;  // nothing of it shows
          // SDL's software renderer truncates a coordinate times the size to a texel: a hair
          // past the texel edge, or a rounding error short of it picks the texel before.
          const engine::Vec2 hair = sdlBlits ? engine::Vec2{0.01f / static_cast<float>(entry->madeWidth),
                                                            0.01f / static_cast<float>(entry->madeHeight)}
                                             : engine::Vec2{};
          engine::Vertex moved[4];
          for (int k = 0; k < 4; ++k) {
            const engine::Vec2 uv{quad[k].uv.x == u0 ? cu0 : cu1, quad[k].uv.y == v0 ? cv0 : cv1};
            // SDL refuses a coordinate past 1, and 1 itself is exact.
            const engine::Vec2 sampled{std::min(uv.x + hair.x, 1.0f), std::min(uv.y + hair.y, 1.0f)};
            moved[k] = {m->origin + m->du * uv.x + m->dv * uv.y, sampled, quad[k].color};
          }
          snapToPixels(moved, entry->madeWidth, entry->madeHeight, true);
          const std::uint32_t fan[6] = {0, 1, 2, 0, 2, 3};
          frame_.add(batch.texture, moved, 4, fan, 6);
          continue;
        }
      }
      for (std::uint32_t k = first; k < next; k += 3) {
        const std::vector<engine::Vertex> poly = clipToTexels(v[idx[k]], v[idx[k + 1]], v[idx[k + 2]], box);
        std::vector<std::uint32_t> fan;
        for (std::uint32_t n = 1; n + 1 < poly.size(); ++n) fan.insert(fan.end(), {0, n, n + 1});
        if (!fan.empty())
          frame_.add(batch.texture, poly.data(), static_cast<std::uint32_t>(poly.size()), fan.data(),
                     static_cast<std::uint32_t>(fan.size()));
      }
    }
  }
}

void FrameItems::collectItems(TextureCache& textures) {
  const engine::DrawList& list = frame_;
  items_.clear();
  itemVertices_.clear();
  opaqueRects_.clear();
  const auto& idx = list.indices;
  for (const engine::DrawBatch& batch : list.batches) {
    TextureCache::Entry* entry = nullptr;
    if (batch.texture != 0 && !(entry = textures.made(batch.texture))) continue;  // destroyed, or draws nothing
    const std::uint32_t end = std::min<std::uint32_t>(batch.firstIndex + batch.indexCount, idx.size());
    for (std::uint32_t i = batch.firstIndex; i + 2 < end;) {
      // One polygon: the triangles of a fan share their first corner.
      std::uint32_t next = i + 3;
      while (next + 2 < end && idx[next] == idx[i]) next += 3;
      Item item;
      item.entry = entry;
      item.texture = batch.texture;
      item.version = entry ? entry->version : 0;
      item.firstIndex = i;
      item.indexCount = next - i;
      item.firstVertex = static_cast<std::uint32_t>(itemVertices_.size());
      i = next;
      bool valid = true, fullAlphaEverywhere = true;
      float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
      for (std::uint32_t k = item.firstIndex; k < item.firstIndex + item.indexCount; ++k) {
        if (idx[k] >= list.vertices.size()) {
          valid = false;
          break;
        }
        const engine::Vertex& v = list.vertices[idx[k]];
        itemVertices_.push_back(v);
        fullAlphaEverywhere = fullAlphaEverywhere && fullAlpha(v);
        const SDL_FPoint& p = scratch_[idx[k]].position;
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
      }
      if (!valid) {
        itemVertices_.resize(item.firstVertex);
        continue;
      }
      item.blend = !(fullAlphaEverywhere && (!entry || entry->opaque));
      // One pixel beyond the polygon: filtering reaches that far.
      item.box = {static_cast<int>(std::floor(x0)) - 1, static_cast<int>(std::floor(y0)) - 1,
                  static_cast<int>(std::ceil(x1) - std::floor(x0)) + 2,
                  static_cast<int>(std::ceil(y1) - std::floor(y0)) + 2};
      const engine::Vertex* vs = &itemVertices_[item.firstVertex];
      shapeItem(item, &idx[item.firstIndex], textures.format());
      std::uint64_t key = 1469598103934665603ull;
      key = hashBytes(key, &item.texture, sizeof item.texture);
      key = hashBytes(key, &item.version, sizeof item.version);
      key = hashBytes(key, &item.blend, sizeof item.blend);
      item.key = hashBytes(key, vs, item.indexCount * sizeof(engine::Vertex));
      items_.push_back(item);
    }
  }
}

void FrameItems::match() {
  // The items of this frame that are also in the last, in the same order, are where they
  // were: each is matched to the first such item after the last match.
  std::unordered_map<std::uint64_t, std::vector<std::size_t>> before;
  for (std::size_t k = 0; k < lastItems_.size(); ++k) before[lastItems_[k].key].push_back(k);
  matched_.assign(items_.size(), kNone);
  lastMatched_.assign(lastItems_.size(), false);
  std::size_t after = 0;  // a match must come after the last one
  for (std::size_t n = 0; n < items_.size(); ++n) {
    const Item& item = items_[n];
    const auto it = before.find(item.key);
    if (it == before.end()) continue;
    for (const std::size_t k : it->second) {
      const Item& old = lastItems_[k];
      if (k < after || lastMatched_[k] || old.indexCount != item.indexCount ||
          !sameVertices(&lastItemVertices_[old.firstVertex], &itemVertices_[item.firstVertex], item.indexCount))
        continue;
      lastMatched_[k] = true;
      matched_[n] = k;
      after = k + 1;
      break;
    }
  }
}

std::vector<SDL_Rect> FrameItems::damage(const SDL_Rect& screen, bool whole) const {
  if (whole) return {screen};
  // Every item of either frame that is not in the other marks its box, but for what an item
  // over it that stayed as it was hides with its opaque pixels: that shows as it did (the
  // share card over the rays turning behind it). Matched items keep their order, so one is
  // over a vanished item when it was matched from a place after it.
  std::vector<std::size_t> hiders;
  for (std::size_t j = 0; j < items_.size(); ++j)
    if (matched_[j] != kNone && items_[j].opaqueCount > 0) hiders.push_back(j);
  std::vector<SDL_Rect> damage, pieces;
  auto mark = [&](const SDL_Rect& box, auto isOver) {
    pieces.assign(1, box);
    for (const std::size_t j : hiders) {
      if (!isOver(j)) continue;
      const Item& hider = items_[j];
      for (std::uint32_t o = 0; o < hider.opaqueCount && !pieces.empty(); ++o) {
        const SDL_Rect& hole = opaqueRects_[hider.firstOpaque + o];
        if (SDL_HasIntersection(&hole, &box)) subtract(pieces, hole);
      }
    }
    damage.insert(damage.end(), pieces.begin(), pieces.end());
  };
  for (std::size_t k = 0; k < items_.size(); ++k)
    if (matched_[k] == kNone) mark(items_[k].box, [k](std::size_t j) { return j > k; });
  for (std::size_t k = 0; k < lastItems_.size(); ++k)
    if (!lastMatched_[k]) mark(lastItems_[k].box, [&, k](std::size_t j) { return matched_[j] > k; });
  mergeDamage(damage, screen);
  return damage;
}

std::size_t FrameItems::indexOfLast(std::size_t last) const {
  const auto at = std::find(matched_.begin(), matched_.end(), last);
  return static_cast<std::size_t>(at - matched_.begin());
}

std::size_t FrameItems::busyLayer(const SDL_Rect& screen, int frames) const {
  const long big = static_cast<long>(screen.w) * screen.h / 4;
  for (std::size_t k = items_.size(); k-- > 0;) {
    SDL_Rect shown;
    if (sinceChange_[k] < frames && SDL_IntersectRect(&items_[k].box, &screen, &shown) &&
        static_cast<long>(shown.w) * shown.h >= big)
      return k;
  }
  return items_.size();
}

bool FrameItems::damageBelow(std::size_t split, std::size_t lastSplit, const SDL_Rect& screen,
                             std::vector<SDL_Rect>& damage) const {
  damage.clear();
  for (std::size_t k = 0; k < items_.size(); ++k) {
    if (matched_[k] == kNone) {
      if (k < split) damage.push_back(items_[k].box);
    } else if ((k < split) != (matched_[k] < lastSplit)) {
      return false;  // an item crossed the split
    }
  }
  for (std::size_t k = 0; k < lastSplit && k < lastItems_.size(); ++k)
    if (!lastMatched_[k]) damage.push_back(lastItems_[k].box);
  mergeDamage(damage, screen);
  return true;
}

namespace {

/// The pixels whose centres lie in texels [u0, u1) x [v0, v1) of an upright mapping.
SDL_Rect pixelsOf(const raster::Mapping& m, float u0, float v0, float u1, float v1) {
  const float xa = m.ox + u0 * m.dux, xb = m.ox + u1 * m.dux, ya = m.oy + v0 * m.dvy, yb = m.oy + v1 * m.dvy;
  auto firstCentre = [](float edge) { return static_cast<int>(std::ceil(edge - 0.5f)); };
  const int x0 = firstCentre(std::min(xa, xb)), x1 = firstCentre(std::max(xa, xb));
  const int y0 = firstCentre(std::min(ya, yb)), y1 = firstCentre(std::max(ya, yb));
  return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

/// The pixels whose centres lie in an upright rectangle inside the parallelogram that a turned
/// mapping makes of texels [u0, u1) x [v0, v1): centred on it, with the proportions of the
/// parallelogram's bounds, as large as fits.
SDL_Rect insideTurned(const raster::Mapping& m, float u0, float v0, float u1, float v1) {
  // Centre and half sides of the parallelogram on screen.
  const double cx = m.ox + (u0 + u1) * 0.5 * m.dux + (v0 + v1) * 0.5 * m.dvx;
  const double cy = m.oy + (u0 + u1) * 0.5 * m.duy + (v0 + v1) * 0.5 * m.dvy;
  const double ux = (u1 - u0) * 0.5 * m.dux, uy = (u1 - u0) * 0.5 * m.duy;
  const double vx = (v1 - v0) * 0.5 * m.dvx, vy = (v1 - v0) * 0.5 * m.dvy;
  const double det = ux * vy - vx * uy;
  if (std::fabs(det) < 1e-9) return {};
  // A point (x, y) from the centre is a * (ux, uy) + b * (vx, vy); inside while |a|, |b| <= 1,
  // so an upright rectangle of half sides (X, Y) is inside while both sums below are.
  const double a1 = std::fabs(vy / det), b1 = std::fabs(vx / det), a2 = std::fabs(uy / det), b2 = std::fabs(ux / det);
  const double ex = std::fabs(ux) + std::fabs(vx), ey = std::fabs(uy) + std::fabs(vy);
  const double k = 1 / std::max(a1 * ex + b1 * ey, a2 * ex + b2 * ey);
  auto firstCentre = [](double edge) { return static_cast<int>(std::ceil(edge - 0.5)); };
  const int x0 = firstCentre(cx - k * ex), x1 = firstCentre(cx + k * ex);
  const int y0 = firstCentre(cy - k * ey), y1 = firstCentre(cy + k * ey);
  return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

}  // namespace

void FrameItems::shapeItem(Item& item, const std::uint32_t* idx, Uint32 format) {
  item.firstOpaque = static_cast<std::uint32_t>(opaqueRects_.size());
  auto hides = [&](const SDL_Rect& r) {
    if (r.w > 0 && r.h > 0) opaqueRects_.push_back(r), ++item.opaqueCount;
  };
  // A fan (a, b, c), (a, c, d) of one colour and tint.
  if (item.indexCount != 6 || idx[3] != idx[0] || idx[4] != idx[2]) return;
  const SDL_Vertex* q[4] = {&scratch_[idx[0]], &scratch_[idx[1]], &scratch_[idx[2]], &scratch_[idx[5]]};
  for (const SDL_Vertex* p : q)
    if (std::memcmp(&p->color, &q[0]->color, sizeof(SDL_Color)) != 0) return;
  const SDL_Color c = premultiplied(q[0]->color);
  const engine::Color colour{c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f};
  toBytes(colour, format, item.colour);
  float x0 = q[0]->position.x, x1 = x0, y0 = q[0]->position.y, y1 = y0;
  for (const SDL_Vertex* p : q) {
    x0 = std::min(x0, p->position.x), x1 = std::max(x1, p->position.x);
    y0 = std::min(y0, p->position.y), y1 = std::max(y1, p->position.y);
  }
  if (!item.entry) {
    for (const SDL_Vertex* p : q)
      if ((p->position.x != x0 && p->position.x != x1) || (p->position.y != y0 && p->position.y != y1)) return;
    // The pixels whose centres it covers, as a GPU fills.
    const int px0 = static_cast<int>(std::ceil(x0 - 0.5f)), px1 = static_cast<int>(std::ceil(x1 - 0.5f));
    const int py0 = static_cast<int>(std::ceil(y0 - 0.5f)), py1 = static_cast<int>(std::ceil(y1 - 0.5f));
    item.pixels = {px0, py0, px1 - px0, py1 - py0};
    item.shape = Shape::ColourRect;
    if (item.colour[3] == 255) hides(item.pixels);
    return;
  }
  // Texels to screen from three corners; the fourth must agree (a parallelogram), and the
  // corners must show a rectangle of texels.
  auto asVertex = [](const SDL_Vertex& v) {
    return engine::Vertex{{v.position.x, v.position.y}, {v.tex_coord.x, v.tex_coord.y}, {}};
  };
  const auto m = mappingOf(asVertex(*q[0]), asVertex(*q[1]), asVertex(*q[2]));
  if (!m) return;
  const engine::Vec2 d = m->origin + m->du * q[3]->tex_coord.x + m->dv * q[3]->tex_coord.y;
  if (!near(d.x, q[3]->position.x, 0.01f) || !near(d.y, q[3]->position.y, 0.01f)) return;
  float u0 = q[0]->tex_coord.x, u1 = u0, v0 = q[0]->tex_coord.y, v1 = v0;
  for (const SDL_Vertex* p : q) {
    u0 = std::min(u0, p->tex_coord.x), u1 = std::max(u1, p->tex_coord.x);
    v0 = std::min(v0, p->tex_coord.y), v1 = std::max(v1, p->tex_coord.y);
  }
  for (const SDL_Vertex* p : q)
    if ((p->tex_coord.x != u0 && p->tex_coord.x != u1) || (p->tex_coord.y != v0 && p->tex_coord.y != v1)) return;
  if (!(u1 > u0) || !(v1 > v0) || u0 < 0 || v0 < 0 || u1 > 1 || v1 > 1) return;  // repeated: SDL's
  const float w = static_cast<float>(item.entry->madeWidth), h = static_cast<float>(item.entry->madeHeight);
  const bool upright = isUpright(*m);
  item.map = {m->origin.x, m->origin.y, m->du.x / w, upright ? 0 : m->du.y / w, upright ? 0 : m->dv.x / h, m->dv.y / h};
  item.part = {u0 * w, v0 * h, u1 * w, v1 * h};
  item.shape = Shape::Picture;
  if (!upright) {
    // Turned, it draws nothing outside the circle its content fits in (rays turning: the
    // corners of their square reach past the disc they show), but for the texel the filter
    // takes from beyond it and the pixel a centre may lie in.
    const float cx = item.map.ox + w * 0.5f * item.map.dux + h * 0.5f * item.map.dvx;
    const float cy = item.map.oy + w * 0.5f * item.map.duy + h * 0.5f * item.map.dvy;
    const float scale = std::max(std::hypot(item.map.dux, item.map.duy), std::hypot(item.map.dvx, item.map.dvy));
    const float r = (item.entry->contentRadius + 1) * scale + 1;
    const int left = static_cast<int>(std::floor(cx - r)), top = static_cast<int>(std::floor(cy - r));
    const SDL_Rect circle{left, top, static_cast<int>(std::ceil(cx + r)) - left,
                          static_cast<int>(std::ceil(cy + r)) - top};
    SDL_Rect both;
    if (SDL_IntersectRect(&item.box, &circle, &both)) item.box = both;
  }
  // At full alpha: what it shows of its opaque texels hides what is under it (turned, the
  // largest upright rectangle of its shape inside it). A texel in from their edges, whatever
  // the filter takes from beside them.
  if (item.colour[3] != 255) return;
  auto hidesTexels = [&](float ou0, float ov0, float ou1, float ov1) {
    if (ou1 > ou0 && ov1 > ov0)
      hides(upright ? pixelsOf(item.map, ou0, ov0, ou1, ov1) : insideTurned(item.map, ou0, ov0, ou1, ov1));
  };
  if (item.entry->opaque) {
    // One texel wide (flat across), a pixel in from its sides, as a picture at its drawn size.
    const float in = item.entry->flatAcross && upright ? 1 / std::fabs(item.map.dux) : 1;
    hidesTexels(item.part.u0 + in, item.part.v0 + 1, item.part.u1 - in, item.part.v1 - 1);
    return;
  }
  // An opaque rectangle of texels, within the part shown, one texel in from its edges.
  const auto hidesOpaque = [&](const SDL_Rect& o) {
    hidesTexels(std::max(item.part.u0, static_cast<float>(o.x)) + 1,
                std::max(item.part.v0, static_cast<float>(o.y)) + 1,
                std::min(item.part.u1, static_cast<float>(o.x + o.w)) - 1,
                std::min(item.part.v1, static_cast<float>(o.y + o.h)) - 1);
  };
  if (!upright) {
    // The parts are bands of rows, too thin to hold much turned: the largest one instead.
    hidesOpaque(item.entry->opaqueCore);
    return;
  }
  for (const SDL_Rect& o : item.entry->opaqueParts) hidesOpaque(o);
}

void FrameItems::cover(const SDL_Rect& area, std::size_t first, std::size_t end) {
  // From the top down: where in the area each item may show, and what shows below it once its
  // opaque rectangles are taken out (a region too finely cut keeps the rectangle: drawing
  // more than shows is only slower).
  visible_.assign(1, area);
  clips_.clear();
  clipFirst_.assign(items_.size(), 0);
  clipCount_.assign(items_.size(), 0);
  for (std::size_t k = std::min(end, items_.size()); k-- > first && !visible_.empty();) {
    const Item& item = items_[k];
    clipFirst_[k] = static_cast<std::uint32_t>(clips_.size());
    for (const SDL_Rect& v : visible_) {
      SDL_Rect in;
      if (SDL_IntersectRect(&v, &item.box, &in)) clips_.push_back(in);
    }
    clipCount_[k] = static_cast<std::uint32_t>(clips_.size()) - clipFirst_[k];
    for (std::uint32_t o = 0; o < item.opaqueCount && clipCount_[k] > 0; ++o)
      subtract(visible_, opaqueRects_[item.firstOpaque + o]);
  }
}

void FrameItems::keep() {
  lastItems_.swap(items_);
  lastItemVertices_.swap(itemVertices_);
  lastSinceChange_.swap(sinceChange_);
}

std::size_t FrameItems::settled(int frames) const {
  std::size_t n = 0;
  while (n < ages_.size() && ages_[n] >= frames) ++n;
  return n;
}

}  // namespace platform

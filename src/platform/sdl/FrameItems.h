#pragma once
// Damage and occlusion: a frame as items (each polygon of the draw list, cut to what of its
// picture shows), where it differs from the last frame, and what of an area each item shows
// once the opaque items over it are taken out.
#include <SDL.h>

#include <cstdint>
#include <vector>

#include "engine/Render.h"
#include "platform/sdl/Raster.h"
#include "platform/sdl/TextureCache.h"

namespace platform {

class FrameItems {
 public:
  /// What an item is, for drawing it without SDL's triangles where we can.
  enum class Shape {
    Polygon,     // anything else: SDL's triangles
    ColourRect,  // an upright rectangle of one colour: `pixels`
    Picture,     // a parallelogram showing a rectangle of texels in one tint: `map`, `part`
  };
  /// One polygon of the frame as the engine emitted it (a fan of triangles): a picture, a label
  /// or a colour.
  struct Item {
    TextureCache::Entry* entry = nullptr;  // nullptr: a colour
    engine::TextureId texture = 0;
    std::uint64_t version = 0;                     // of the texture's pixels
    std::uint32_t firstIndex = 0, indexCount = 0;  // in list()
    bool blend = true;
    SDL_Rect box{};                 // the pixels it may touch (screen, y down)
    std::uint64_t key = 0;          // of its texture, blend and vertices
    std::uint32_t firstVertex = 0;  // its vertices, in the frame's copy
    Shape shape = Shape::Polygon;
    SDL_Rect pixels{};            // ColourRect: the pixels whose centres it covers
    raster::Mapping map;          // Picture: texels to screen
    raster::TexelRect part;       // Picture: the texels shown
    std::uint8_t colour[4] = {};  // ColourRect's colour, Picture's tint: the pixels' byte order, premultiplied
    // Screen rectangles (in opaqueRects_) that it covers with wholly opaque pixels: nothing
    // under them shows.
    std::uint32_t firstOpaque = 0, opaqueCount = 0;
  };

  /// Takes `list` as the frame, on a screen `height` pixels high: each picture's polygons cut
  /// to the part of it that is not wholly transparent (what is not drawn costs nothing, and
  /// changes nothing), upright pictures drawn about one to one and upright colours moved onto
  /// whole pixels. `sdlBlits`: SDL's software renderer blits the pictures (it samples a cut
  /// rectangle in another phase). The items' colours are premultiplied for our raster, the
  /// vertices' for SDL when `sdlPremultiplied`.
  void build(const engine::DrawList& list, TextureCache& textures, float height, bool sdlBlits, bool sdlPremultiplied);
  /// Where the frame differs from the last kept one, as a few rectangles of `screen`; all of
  /// it when `whole`. Empty when nothing changed.
  std::vector<SDL_Rect> damage(const SDL_Rect& screen, bool whole) const;
  /// Finds what of `area` each item of [first, end) shows (clipsOf) and where none of them
  /// is opaque (uncovered): what lies there is drawn already (the items below `first`).
  void cover(const SDL_Rect& area, std::size_t first = 0, std::size_t end = SIZE_MAX);
  struct Clips {
    const SDL_Rect* rects;
    std::uint32_t count;
  };
  Clips clipsOf(std::size_t item) const { return {clips_.data() + clipFirst_[item], clipCount_[item]}; }
  const std::vector<SDL_Rect>& uncovered() const { return visible_; }
  /// This frame becomes the one the next damage() compares with.
  void keep();
  /// Where the last frame's item `last` is in this one: its index, or items().size() when it
  /// is not in it.
  std::size_t indexOfLast(std::size_t last) const;
  /// How many of the lowest items are as they were in the last frame (the same, in order).
  std::size_t unchanged() const { return unchanged_; }
  /// How many of the lowest items have been as they are for `frames` frames or more.
  std::size_t settled(int frames) const;
  /// The highest item covering a quarter of `screen` or more that changed within `frames`
  /// frames (rays turning over a scene): its index, or items().size() when there is none.
  std::size_t busyLayer(const SDL_Rect& screen, int frames) const;
  /// Where the items below `split` differ from the last frame's below `lastSplit`, as a few
  /// rectangles of `screen`; false when an item went from one side of the split to the other.
  bool damageBelow(std::size_t split, std::size_t lastSplit, const SDL_Rect& screen,
                   std::vector<SDL_Rect>& damage) const;

  const engine::DrawList& list() const { return frame_; }
  /// The list's vertices for SDL (y down); the software path adds clipped ones after them.
  std::vector<SDL_Vertex>& vertices() { return scratch_; }
  const std::vector<Item>& items() const { return items_; }

 private:
  void trimToContent(const engine::DrawList& list, TextureCache& textures, bool sdlBlits);
  void collectItems(TextureCache& textures);
  /// Matches this frame's items with the last frame's (matched_, lastMatched_).
  void match();
  /// Sets an item's shape (what our raster can draw) and its opaque rectangles.
  void shapeItem(Item& item, const std::uint32_t* indices, Uint32 format);

  engine::DrawList frame_;
  std::vector<SDL_Vertex> scratch_;
  std::vector<Item> items_, lastItems_;
  std::vector<SDL_Rect> opaqueRects_;      // the items' opaque rectangles on screen
  std::vector<SDL_Rect> visible_, clips_;  // cover(): what still shows; where each item does
  std::vector<std::uint32_t> clipFirst_, clipCount_;
  std::vector<engine::Vertex> itemVertices_, lastItemVertices_;
  static constexpr std::size_t kNone = SIZE_MAX;
  std::vector<std::size_t> matched_;  // each item's index in the last frame, or kNone
  std::vector<bool> lastMatched_;     // each of the last frame's items is in this one
  std::size_t unchanged_ = 0;
  std::vector<int> ages_;                           // frames each of the lowest items has been as it is
  std::vector<int> sinceChange_, lastSinceChange_;  // frames since each item changed
};

}  // namespace platform

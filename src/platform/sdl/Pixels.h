#pragma once
// Pixel work done once per texture, off the main thread: opacity and scaling to the size a
// picture is drawn at. Pixels are 32 bits with alpha in the fourth byte (RGBA or BGRA); a
// texture's are premultiplied by it (see Raster.h).
#include <SDL.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace platform {

struct SurfaceDeleter {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

/// True when every pixel's alpha is full.
bool isOpaque(const SDL_Surface& surface);

/// The smallest rectangle holding every pixel that is not wholly transparent, grown by one
/// pixel (a filtered edge reaches that far) within the surface; empty when nothing shows.
/// `radius`: how far from the surface's centre the farthest corner of such a pixel lies (in
/// pixels): turned any way, the picture draws nothing outside that circle.
SDL_Rect contentBox(const SDL_Surface& surface, float* radius = nullptr);

/// Rectangles of wholly opaque pixels (at most `most`, largest first) that together cover most
/// of the picture's opaque inside: what is drawn under them never shows. Empty when the
/// picture has no alpha channel (then all of it is opaque: use the whole).
std::vector<SDL_Rect> opaqueParts(const SDL_Surface& surface, int most = 12);

/// The largest rectangle of wholly opaque pixels (what of it shows under a turn hides what
/// is under it); empty when there is none or the picture has no alpha channel.
SDL_Rect largestOpaqueRect(const SDL_Surface& surface);

/// Colours times their alpha, in place: `count` pixels straight from a file, or their surface.
void premultiply(std::uint8_t* pixels, int count);
void premultiply(SDL_Surface& surface);
/// A straight-alpha copy of premultiplied `surface`, for SDL's own blending; nullptr when SDL
/// cannot make it.
SurfacePtr unpremultiplied(const SDL_Surface& surface);

/// Scales rows of a picture as they come, into a target of another size. Smaller, each target
/// pixel is the mean of the source pixels it covers; larger, it is interpolated between the
/// nearest four, as a GPU's linear filter does. Rows come in with straight alpha and go out
/// premultiplied, so transparent pixels lend no colour to the edges. The source never needs to be whole in memory: each
/// row is scaled across as it comes (a pass over the narrower of the two widths for what follows), and each target row
/// is summed down from the few rows it takes, pixels as 4-float vectors.
class RowScaler {
 public:
  /// `target` (not owned) receives the picture, or only its rows [firstRow, endRow) (a band:
  /// several scalers may write the bands of one target side by side); `opaque` skips the
  /// alpha weighting.
  RowScaler(int sourceWidth, int sourceHeight, SDL_Surface& target, bool opaque, int firstRow = 0, int endRow = -1);
  /// The next source row, from firstSourceRow() on: `sourceWidth` pixels.
  void push(const std::uint8_t* row);
  /// The source rows the target rows take: [firstSourceRow(), endSourceRow()).
  int firstSourceRow() const { return firstSource_; }
  int endSourceRow() const { return endSource_; }

  /// How the cells [0, from) fold into `to` cells: for each target cell, the first source
  /// cell it takes and the weight (summing to 1) of each it takes from there.
  struct Footprint {
    int first = 0;
    std::vector<float> weights;
  };
  static std::vector<Footprint> footprints(int from, int to);

 private:
  void emit(int targetRow);

  int sourceWidth_, sourceHeight_;
  SDL_Surface& target_;
  bool opaque_;
  std::vector<Footprint> down_;
  // Across, flattened for the inner loop: each target pixel's first source pixel and its
  // weights, `taps_` of them (zero past its own), each four times (one a lane). None when the
  // width stays.
  bool sameWidth_ = false;
  std::vector<int> acrossFirst_;
  std::vector<float> acrossWeights_;
  int taps_ = 1;
  int window_ = 1;  // source rows kept: the most any target row takes
  int firstSource_ = 0, endSource_ = 0;
  int endTarget_ = 0;
  int rowsIn_ = 0;                  // the next source row to come
  int nextTarget_ = 0;              // the next target row to write
  std::vector<float> row_;          // the row being pushed, premultiplied, at the source's width
  std::vector<float> kept_;         // the last `window_` rows scaled across, premultiplied, a ring
  std::vector<char> clear_;         // of each row of the ring: wholly transparent (all zeros)
  std::vector<const float*> rows_;  // those a target row takes
};

/// A picture whose rows can be taken in any order, by several threads at once, scaled into
/// `target` in bands of rows side by side, on the shared workers and the calling thread: a
/// large picture is not made by one thread alone. `row(y, out)` puts `sourceWidth` pixels of
/// source row `y` into `out` and returns the AND of their alphas; the result is that of every
/// row. Bands that no worker is free to take are made by the calling thread.
std::uint8_t scaleInBands(int sourceWidth, int sourceHeight, SDL_Surface& target, bool opaque,
                          const std::function<std::uint8_t(int y, std::uint8_t* out)>& row);

/// `source` scaled to `width` x `height` (see RowScaler); nullptr when SDL cannot make the
/// surface or the size is not positive.
SurfacePtr scaleTo(const SDL_Surface& source, int width, int height, bool opaque);

}  // namespace platform

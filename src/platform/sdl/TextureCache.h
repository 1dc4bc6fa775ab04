#pragma once
// The render device's textures by id: their sources (a PNG file or RGBA pixels), the pictures
// made of them at the size they are drawn at (decoded and scaled on workers), and what the
// renderer draws them from.
#include <SDL.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/Render.h"
#include "platform/sdl/Pixels.h"

namespace platform {

template <class T, void (*Destroy)(T*)>
struct SdlDeleter {
  void operator()(T* p) const {
    if (p) Destroy(p);
  }
};
using SdlTexturePtr = std::unique_ptr<SDL_Texture, SdlDeleter<SDL_Texture, SDL_DestroyTexture>>;

class TextureCache {
 public:
  /// A texture's picture, made at a size on a worker: pixels in the device's texture format.
  struct Picture {
    SurfacePtr surface;
    bool opaque = false;
    SDL_Rect content{};                 // what is not wholly transparent (see contentBox)
    std::vector<SDL_Rect> opaqueParts;  // wholly opaque rectangles (see platform::opaqueParts)
    SDL_Rect opaqueCore{};    // the largest wholly opaque rectangle (see platform::largestOpaqueRect), if drawn turned
    bool coreFound = false;   // it was looked for
    bool flatAcross = false;  // each row one colour: made one texel wide, stretched as drawn
    float contentRadius = 0;  // see contentBox
    std::string error;        // non-empty: nothing could be made (logged by the main thread)
  };
  struct Entry {
    engine::TextureId id = 0;
    // The picture as made (premultiplied): an SDL texture (a GPU's), or for the software renderer the surface
    // our raster draws from (with an SDL texture beside it only once SDL must draw it).
    SdlTexturePtr texture;
    SurfacePtr surface;
    bool made() const { return texture || surface; }
    int width = 0, height = 0;          // of the source
    int madeWidth = 0, madeHeight = 0;  // of what is made
    bool opaque = false;
    std::vector<SDL_Rect> opaqueParts;  // of the made picture, in texels
    SDL_Rect opaqueCore{};              // of the made picture: what hides what is under it turned
    bool coreFound = false;             // opaqueCore was looked for (the picture was made to be drawn turned)
    bool flatAcross = false;            // made one texel wide (see Picture)
    float contentRadius = 0;            // of the made picture: what it may draw turned (see contentBox)
    bool failed = false;                // the source could not be made into a texture (logged)
    std::string filePath;               // loaded from this file, or
    std::shared_ptr<const std::vector<std::uint8_t>> pixels;  // made from these RGBA pixels
    // Sizing: the largest and smallest sizes drawn this frame, and how long the wanted size
    // has held.
    float drawnWidth = 0, drawnHeight = 0;
    float drawnMinWidth = 0, drawnMinHeight = 0;
    bool drawnUpright = true;
    bool drawnOneToOne = true;
    int wantedWidth = 0, wantedHeight = 0, steadyFrames = 0;
    std::future<Picture> remaking;  // a copy at another size (or the first), on its way
    int remakeWidth = 0, remakeHeight = 0;
    Uint32 remakeFormat = 0;
    std::uint64_t version = 0;        // counts changes of what it draws (pixels, filtering)
    float content[4] = {0, 0, 1, 1};  // u0, v0, u1, v1 of what is not wholly transparent
    bool nearest = false;             // sampled without filtering
  };
  /// What the cache holds for a texture: the size it is kept at (0 x 0 before it is first
  /// drawn) and whether it is opaque.
  struct State {
    int width = 0, height = 0;
    bool opaque = false;
  };

  /// Pictures are made in `format` until a renderer says which it takes.
  explicit TextureCache(Uint32 format) : format_(format) {}
  /// Makes textures for `renderer` (not owned) from now on: pictures in `format`, at most
  /// `maxSide` texels a side; the software renderer's are kept as surfaces for our raster.
  /// SDL's textures blend in `blend`, from premultiplied pixels or (not `premultiplied`) from
  /// straight copies.
  void setRenderer(SDL_Renderer* renderer, bool software, Uint32 format, int maxSide, SDL_BlendMode blend,
                   bool premultiplied);
  Uint32 format() const { return format_; }

  // The device's TextureFactory (see there).
  engine::TextureId load(const std::string& filePath, int* width, int* height, std::string* error);
  engine::TextureId create(int width, int height, const std::uint8_t* rgba);
  void update(engine::TextureId texture, const std::uint8_t* rgba);
  void destroy(engine::TextureId texture) { entries_.erase(texture); }

  /// The entry of a texture that is made; nullptr for an unknown or not yet made one.
  Entry* made(engine::TextureId texture);
  /// Finds how large each texture of `list` is drawn on a screen of `screen` pixels, makes the
  /// missing ones (the frame waits for them kMostWait at most: those still late are drawn by
  /// a later frame) and starts remaking those drawn at a new size.
  void prepare(const engine::DrawList& list, engine::Vec2 screen);
  static constexpr std::chrono::milliseconds kMostWait{8};
  /// Patient: a frame waits for its pictures however long they take, and a copy at a new size
  /// goes in at the frame after it was asked for, so that a run draws the same every time.
  void setPatient(bool patient) { patient_ = patient; }
  /// Pictures the last prepare() did not wait for to the end.
  bool anyLate() const { return !late_.empty(); }
  /// Waits for them and puts them in place (a frame to be read back must be whole).
  void finishLate();
  /// Starts decoding the pictures `list` shows that are not made yet, the largest first, so
  /// that they decode while the renderer is being made.
  void startEarly(const engine::DrawList& list, engine::Vec2 screen);
  /// The entry's SDL texture, made from its surface for the software renderer when SDL must
  /// draw it; nullptr when it cannot be made.
  SDL_Texture* sdlTexture(Entry& entry);
  /// Drops every picture; each is made again from its source when next drawn.
  void dropAll();
  /// Waits for pictures being made again at a new size and puts them in place.
  void finishPending();
  std::optional<State> state(engine::TextureId texture) const;
  int count() const { return static_cast<int>(entries_.size()); }

 private:
  /// Which textures the list draws, and how large each is drawn.
  std::vector<Entry*> measure(const engine::DrawList& list);
  /// The size a texture is wanted at, as it was last measured.
  std::pair<int, int> wantedSize(const Entry& entry, engine::Vec2 screen) const;
  /// Starts making the pictures of `entry` at `width` x `height` on a worker (`urgent`: ahead
  /// of other work).
  void startMaking(Entry& entry, int width, int height, bool urgent);
  /// Takes the picture the entry was waiting for (blocking until it is made) and puts it in.
  void arrive(Entry& entry);
  /// Puts a picture in place as the entry's texture; false (logged once) when it cannot.
  bool install(Entry& entry, Picture picture, int width, int height);
  /// An SDL texture of `picture`, set to blend as SDL's textures do here; empty when SDL fails.
  SdlTexturePtr textureOf(const SDL_Surface& picture);

  SDL_Renderer* renderer_ = nullptr;
  bool software_ = false;
  SDL_BlendMode blend_ = SDL_BLENDMODE_BLEND;
  bool premultiplied_ = false;
  Uint32 format_;
  int maxSide_ = 8192;  // the renderer's own limit, when it gives one
  std::unordered_map<engine::TextureId, Entry> entries_;
  bool patient_ = false;
  std::vector<engine::TextureId> late_;
  // Counts pictures made, for a frame waiting for some of them.
  struct Arrivals {
    std::mutex mutex;
    std::condition_variable arrived;
    std::uint64_t count = 0;
  };
  std::shared_ptr<Arrivals> arrivals_ = std::make_shared<Arrivals>();
  engine::TextureId next_ = 1;
};

}  // namespace platform

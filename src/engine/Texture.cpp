/*
 * Keeps a picture's RGBA bytes in memory, copies blocks of them in and out, and hands them to the
 * GPU on request. A picture made from a PNG starts as a transparent buffer of the right size, and
 * the methods that need its old pixels call decodeIfNeeded() first. Changes stay in memory until
 * apply() uploads them and builds a fresh sprite. The buffer's length stays width_ * height_ * 4,
 * and the offsets in the copy loops depend on it.
 */
#include "engine/Texture.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <utility>

#include "engine/ImageCodec.h"
#include "engine/Log.h"
#include "engine/Resources.h"
#include "engine/Runtime.h"

namespace engine {

namespace {
std::size_t byteCount(int w, int h) { return static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4; }
}  // namespace

// The buffer is sized from the clamped members, not the arguments, which works because width_ and
// height_ are declared before pixels_ and so are initialised first.
Texture::Texture(int width, int height, std::string name)
    : width_(std::max(0, width)),
      height_(std::max(0, height)),
      name_(std::move(name)),
      pixels_(byteCount(width_, height_), 0) {}

std::shared_ptr<Texture> Texture::fromPngFile(std::string file, int width, int height, ImageCodec* codec,
                                              std::string path) {
  // "ui/icons/star" gives the name "star". Without a slash, npos + 1 wraps to 0 and the whole path
  // is the name. This has to come before the path is moved away below.
  auto texture = std::make_shared<Texture>(width, height, path.substr(path.find_last_of('/') + 1));
  texture->path_ = std::move(path);
  texture->sourceFile_ = std::move(file);
  texture->codec_ = codec;
  return texture;
}

Texture::~Texture() {
  // The factory is the platform's and outlives the runtime's objects.
  if (gpu_ && factory_ && ownsGpu_) factory_->destroyTexture(gpu_);
}

// Releases a texture of its own before adopting the given one. With ownsGpu_ false, neither the
// destructor nor a later apply() destroys the shared texture.
void Texture::shareGpuTexture(TextureFactory* factory, TextureId texture) {
  if (gpu_ && factory_ && ownsGpu_) factory_->destroyTexture(gpu_);
  factory_ = factory;
  gpu_ = texture;
  ownsGpu_ = false;
}

void Texture::decodeIfNeeded() const {
  if (sourceFile_.empty()) return;
  // Emptying the member before the attempt means the file is tried once only; after a failure the
  // buffer stays transparent and the log is not repeated on each access.
  const std::string file = std::exchange(sourceFile_, {});
  if (!codec_) {
    log::write("Texture", "no image codec to decode '" + file + "'; its pixels read as transparent");
    return;
  }
  std::ifstream in(file, std::ios::binary);
  std::vector<std::uint8_t> bytes;
  if (in) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  int w = 0, h = 0;
  std::vector<std::uint8_t> rgba;
  std::string error;
  if (!in && !in.eof()) {
    error = "cannot read the file";
  } else if (!codec_->decodePng(bytes.data(), bytes.size(), &w, &h, rgba, &error)) {
    // error says why
  } else if (w != width_ || h != height_) {
    // A buffer of another size is refused, as the row offsets computed from width_ and height_
    // would no longer match it.
    error = "its size changed since it was opened";
  } else {
    pixels_ = std::move(rgba);
    return;
  }
  log::write("Texture", "cannot decode '" + file + "' [" + error + "]; its pixels read as transparent");
}

const std::vector<std::uint8_t>& Texture::pixels() const {
  decodeIfNeeded();
  return pixels_;
}

std::vector<std::uint8_t> Texture::getPixels(int x, int y, int w, int h) const {
  decodeIfNeeded();
  w = std::max(0, w);
  h = std::max(0, h);
  std::vector<std::uint8_t> out(byteCount(w, h), 0);
  for (int row = 0; row < h; ++row) {
    // Row `row` of the block, counted from its top, is texture row y + h - 1 - row from the bottom.
    const int fromBottom = y + h - 1 - row;
    if (fromBottom < 0 || fromBottom >= height_) continue;
    // In a texture 4 high, the block with y = 1 and h = 2 takes its top row from fromBottom 2,
    // which is buffer row 1, and its lower row from buffer row 2.
    const int srcRow = height_ - 1 - fromBottom;
    // Clips the columns to the texture: x = -2 and w = 5 give x0 = 0 and x1 = 3, so three pixels
    // are copied, starting at column 2 of the output.
    const int x0 = std::max(x, 0), x1 = std::min(x + w, width_);
    if (x0 >= x1) continue;
    std::copy_n(pixels_.begin() + static_cast<std::ptrdiff_t>(byteCount(width_, srcRow) + byteCount(x0, 1)),
                byteCount(x1 - x0, 1),
                out.begin() + static_cast<std::ptrdiff_t>(byteCount(w, row) + byteCount(x0 - x, 1)));
  }
  return out;
}

bool Texture::setPixels(std::vector<std::uint8_t> rgba) {
  if (rgba.size() != byteCount(width_, height_)) {
    log::write("Texture", "setPixels on '" + name_ + "': " + std::to_string(rgba.size() / 4) + " pixels for a " +
                              std::to_string(width_) + "x" + std::to_string(height_) + " texture; unchanged");
    return false;
  }
  // Drops a PNG still waiting to be decoded; otherwise the next access would decode it over the
  // new pixels.
  sourceFile_.clear();
  pixels_ = std::move(rgba);
  return true;
}

bool Texture::readPixels(Rect screenRect, int destX, int destY) {
  Runtime* runtime = Runtime::current();
  std::vector<std::uint8_t> block;
  if (!runtime || !runtime->readScreenPixels(screenRect, block)) return false;
  // The old picture has to be decoded before the block is written: the pixels around the block
  // must survive, and a later decode would replace the block as well.
  decodeIfNeeded();
  const int w = std::max(0, static_cast<int>(screenRect.w)), h = std::max(0, static_cast<int>(screenRect.h));
  // Fractions of the rect's size are cut off, so 10.7 wide means 10 columns, and the captured
  // block has to agree with that before its rows are indexed.
  if (block.size() != byteCount(w, h)) return false;
  for (int row = 0; row < h; ++row) {
    const int fromBottom = destY + h - 1 - row;
    if (fromBottom < 0 || fromBottom >= height_) continue;
    const int dstRow = height_ - 1 - fromBottom;
    const int x0 = std::max(destX, 0), x1 = std::min(destX + w, width_);
    if (x0 >= x1) continue;
    // The inverse of the copy in getPixels(): the same clipping and row flip, with the texture as
    // the destination.
    std::copy_n(block.begin() + static_cast<std::ptrdiff_t>(byteCount(w, row) + byteCount(x0 - destX, 1)),
                byteCount(x1 - x0, 1),
                pixels_.begin() + static_cast<std::ptrdiff_t>(byteCount(width_, dstRow) + byteCount(x0, 1)));
  }
  return true;
}

void Texture::apply() {
  decodeIfNeeded();
  Runtime* runtime = Runtime::current();
  TextureFactory* factory = runtime ? runtime->textures() : nullptr;
  // The same factory means the existing texture is updated in place, which is also how a shared
  // texture receives the changes while staying unowned.
  if (factory && factory == factory_ && gpu_) {
    factory->updateTexture(gpu_, pixels_.data());
  } else if (factory && width_ > 0 && height_ > 0) {
    // Reached with a texture in hand only when the runtime's factory differs from the one that
    // made it, so the old one goes back to its own maker before factory_ is replaced.
    if (gpu_ && factory_ && ownsGpu_) factory_->destroyTexture(gpu_);
    factory_ = factory;
    gpu_ = factory->createTexture(width_, height_, pixels_.data());
    ownsGpu_ = true;
  }
  // Each call builds a new Sprite, so anyone holding an earlier one keeps that object. It is built
  // even when there is no factory to upload through.
  auto sprite = std::make_shared<Sprite>();
  sprite->path = path_;
  sprite->name = name_;
  sprite->texture = gpu_;
  sprite->width = width_;
  sprite->height = height_;
  sprite_ = std::move(sprite);
}

}  // namespace engine

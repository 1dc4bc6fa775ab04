/*
 * Turns resource paths into cached sprites, sounds, texts and readable textures. Each cached
 * loader looks in its own map first, then puts a null entry there, finds the file through
 * findResource and filePath, and fills the entry only once loading has worked. A failure therefore
 * stays cached as null for as long as this object lives. The texture factory and the mixer may
 * both be null: sprites then take their size from the PNG header and sounds carry no clip. Sprites
 * made from pixels bypass the maps.
 */
#include "engine/Resources.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/Log.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// For "ui/bucket" the last slash is at index 2, so the result is "bucket"; a path without a slash
// is returned whole.
std::string lastComponent(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Reads width and height from a PNG's IHDR chunk, which must come first in the file.
bool readPngSize(const std::string& file, int* width, int* height, std::string* error) {
  std::ifstream in(file, std::ios::binary);
  // These 24 bytes hold the 8-byte signature, the chunk length and type (bytes 8 to 15), then the
  // width at 16 and the height at 20.
  std::array<unsigned char, 24> head{};
  if (!in.read(reinterpret_cast<char*>(head.data()), head.size())) {
    *error = "file too short for a PNG header";
    return false;
  }
  static constexpr unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (!std::equal(std::begin(signature), std::end(signature), head.begin())) {
    *error = "not a PNG file";
    return false;
  }
  if (head[12] != 'I' || head[13] != 'H' || head[14] != 'D' || head[15] != 'R') {
    *error = "PNG without an IHDR chunk first";
    return false;
  }
  // PNG integers are big-endian: bytes 00 00 02 1c give 2 * 256 + 28 = 540. Each byte is widened
  // before its shift, because 0x80 or more shifted left by 24 would not fit a signed int.
  const auto be32 = [&](int at) {
    return (static_cast<unsigned long>(head[at]) << 24) | (static_cast<unsigned long>(head[at + 1]) << 16) |
           (static_cast<unsigned long>(head[at + 2]) << 8) | static_cast<unsigned long>(head[at + 3]);
  };
  const unsigned long w = be32(16), h = be32(20);
  // The upper limit keeps the casts to int below in range. The outputs are written only after
  // every check has passed.
  if (w == 0 || h == 0 || w > 0x7fffffffUL || h > 0x7fffffffUL) {
    *error = "PNG with an invalid size";
    return false;
  }
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return true;
}

// A resource path stays inside the asset folder: relative, no "..", no empty or "." parts.
bool isSafeRelative(const std::string& relative) {
  if (relative.empty() || relative.front() == '/' || relative.find('\\') != std::string::npos ||
      relative.find('\0') != std::string::npos)
    return false;
  std::size_t start = 0;
  // The <= gives a trailing slash one more round: for "a/" start becomes 2, equal to the size, and
  // the empty last part is refused. When no slash is left, end is the size, so start moves past it
  // and the loop stops.
  while (start <= relative.size()) {
    const auto end = std::min(relative.find('/', start), relative.size());
    const std::string_view part(relative.data() + start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

Resources::Resources(std::string assetDir, TextureFactory* textures, AudioMixer* mixer, ImageCodec* images)
    : dir_(std::move(assetDir)), textures_(textures), mixer_(mixer), images_(images) {}

std::string Resources::filePath(const std::string& relative) const {
  if (!isSafeRelative(relative)) {
    log::write("Resources", "refused path '" + relative + "' [outside the asset folder]");
    return {};
  }
  // The join must come after the check, since operator/ drops dir_ when its right side is an
  // absolute path. The error_code overload makes a failed lookup count as "no such file" instead
  // of throwing.
  const fs::path full = fs::path(dir_) / relative;
  std::error_code ec;
  return fs::is_regular_file(full, ec) ? full.string() : std::string();
}

namespace {
/// The first of `folder/path.ext` that exists, or "" after logging the resource as missing.
std::string findResource(const Resources& res, const char* kind, const std::string& folder, const std::string& path,
                         std::initializer_list<const char*> extensions) {
  // Extensions are tried in list order, so for texts an .xml file wins over a .txt file of the
  // same path.
  for (const char* ext : extensions)
    if (std::string file = res.filePath(folder + "/" + path + ext); !file.empty()) return file;
  log::write("Resources", std::string("missing ") + kind + " '" + path + "'");
  return {};
}
}  // namespace

std::shared_ptr<Sprite> Resources::sprite(const std::string& path) {
  if (const auto it = sprites_.find(path); it != sprites_.end()) return it->second;
  // A failed path is cached as nullptr, so it is looked up and logged only once.
  auto& slot = sprites_[path];
  const std::string file = findResource(*this, "sprite", "sprites", path, {".png"});
  if (file.empty()) return nullptr;
  auto sprite = std::make_shared<Sprite>();
  sprite->path = path;
  sprite->name = lastComponent(path);
  std::string error;
  // The PNG header is parsed here only when there is no factory, so a headless run still gets real
  // sizes while texture stays 0.
  if (textures_) {
    sprite->texture = textures_->loadTexture(file, &sprite->width, &sprite->height, &error);
    if (sprite->texture == 0) {
      log::write("Resources", "cannot load sprite '" + path + "' from '" + file + "' [" + error + "]");
      return nullptr;
    }
  } else if (!readPngSize(file, &sprite->width, &sprite->height, &error)) {
    log::write("Resources", "cannot load sprite '" + path + "' from '" + file + "' [" + error + "]");
    return nullptr;
  }
  slot = sprite;
  return sprite;
}

std::shared_ptr<SoundClip> Resources::sound(const std::string& path) {
  if (const auto it = sounds_.find(path); it != sounds_.end()) return it->second;
  auto& slot = sounds_[path];
  const std::string file = findResource(*this, "sound", "sounds", path, {".ogg"});
  if (file.empty()) return nullptr;
  auto clip = std::make_shared<SoundClip>();
  clip->path = path;
  clip->name = lastComponent(path);
  // Without a mixer the clip is still cached and returned, with id 0 and length 0. With one, id 0
  // means the load failed, and the slot stays null.
  if (mixer_) {
    std::string error;
    clip->clip = mixer_->loadClip(file, &error);
    if (clip->clip == 0) {
      log::write("Resources", "cannot load sound '" + path + "' from '" + file + "' [" + error + "]");
      return nullptr;
    }
    clip->lengthSeconds = mixer_->clipLengthSeconds(clip->clip);
  }
  slot = clip;
  return clip;
}

std::shared_ptr<TextAsset> Resources::text(const std::string& path) {
  if (const auto it = texts_.find(path); it != texts_.end()) return it->second;
  auto& slot = texts_[path];
  const std::string file = findResource(*this, "text", "text", path, {".xml", ".txt"});
  if (file.empty()) return nullptr;
  std::ifstream in(file, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  // Only the input stream is tested. An empty file sets the fail bit on buffer instead, so it
  // passes and gives an asset with empty text.
  if (!in || in.bad()) {
    log::write("Resources", "cannot read text '" + path + "' from '" + file + "'");
    return nullptr;
  }
  auto asset = std::make_shared<TextAsset>();
  asset->path = path;
  asset->name = lastComponent(path);
  asset->text = buffer.str();
  // The text is the file's content; a UTF-8 byte-order mark is not part of it.
  if (asset->text.starts_with("\xEF\xBB\xBF")) asset->text.erase(0, 3);
  slot = asset;
  return asset;
}

std::shared_ptr<Texture> Resources::texture(const std::string& path) {
  if (const auto it = textures2d_.find(path); it != textures2d_.end()) return it->second;
  auto& slot = textures2d_[path];
  const std::string file = findResource(*this, "texture", "sprites", path, {".png"});
  if (file.empty()) return nullptr;
  int width = 0, height = 0;
  std::string error;
  // The size is needed up front to build the texture, and the header alone supplies it. A bad
  // header leaves the null slot in place, so later calls return nullptr without logging again.
  if (!readPngSize(file, &width, &height, &error)) {
    log::write("Resources", "cannot load texture '" + path + "' from '" + file + "' [" + error + "]");
    return nullptr;
  }
  slot = Texture::fromPngFile(file, width, height, images_, path);
  // A sprite of the same file draws what this texture applies.
  if (const auto it = sprites_.find(path); it != sprites_.end() && it->second && it->second->texture && textures_)
    slot->shareGpuTexture(textures_, it->second->texture);
  return slot;
}

std::shared_ptr<Sprite> Resources::spriteFromPixels(int width, int height, const unsigned char* rgba,
                                                    std::string name) {
  // Checked before the factory is called, so createTexture gets positive sizes and a non-null
  // pointer.
  if (width <= 0 || height <= 0 || !rgba) {
    log::write("Resources", "cannot make sprite '" + name + "' [empty picture]");
    return nullptr;
  }
  // The sprite's path stays empty because no file stands behind it. Without a factory it still has
  // its size, but texture 0.
  auto sprite = std::make_shared<Sprite>();
  sprite->name = std::move(name);
  sprite->width = width;
  sprite->height = height;
  if (textures_) sprite->texture = textures_->createTexture(width, height, rgba);
  return sprite;
}

}  // namespace engine

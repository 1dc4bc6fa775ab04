#pragma once
// Packaged resources by path, cached. Layout of the asset folder:
//   sprites/<path>.png      sprite "ui/bucket"         -> sprites/ui/bucket.png
//   sounds/<path>.ogg       sound  "Sounds/pop"        -> sounds/Sounds/pop.ogg (Ogg Vorbis)
//   text/<path>.xml|.txt    text   "Localization"      -> text/Localization.xml
//   fonts/, scenes/
// A missing resource returns nullptr (logged once); the caller decides what that means.
#include <map>
#include <memory>
#include <string>

#include "engine/Audio.h"
#include "engine/Render.h"
#include "engine/Texture.h"

namespace engine {

class ImageCodec;

struct Sprite {
  std::string path;  ///< resource path, the key in scene data
  std::string name;  ///< last path component
  TextureId texture = 0;
  int width = 0, height = 0;  ///< pixels
};

struct SoundClip {
  std::string path;
  std::string name;  ///< last path component; the game finds clips by it
  ClipId clip = 0;
  float lengthSeconds = 0;
};

struct TextAsset {
  std::string path;
  std::string name;
  std::string text;
};

class Resources {
 public:
  Resources(std::string assetDir, TextureFactory* textures, AudioMixer* mixer, ImageCodec* images = nullptr);

  const std::string& assetDir() const { return dir_; }
  std::shared_ptr<Sprite> sprite(const std::string& path);
  std::shared_ptr<SoundClip> sound(const std::string& path);
  std::shared_ptr<TextAsset> text(const std::string& path);
  /// The sprite file "sprites/<path>.png" as a texture whose pixels the game can read; decoded
  /// on first use, so naming one in scene data costs nothing at start-up.
  std::shared_ptr<Texture> texture(const std::string& path);
  /// A sprite made at run time (a captured picture); not cached.
  std::shared_ptr<Sprite> spriteFromPixels(int width, int height, const unsigned char* rgba, std::string name);
  /// Resolves a file under the asset folder; "" when it does not exist.
  std::string filePath(const std::string& relative) const;

  TextureFactory* textures() const { return textures_; }
  AudioMixer* mixer() const { return mixer_; }

 private:
  std::string dir_;
  TextureFactory* textures_;
  AudioMixer* mixer_;
  ImageCodec* images_;
  std::map<std::string, std::shared_ptr<Sprite>> sprites_;
  std::map<std::string, std::shared_ptr<SoundClip>> sounds_;
  std::map<std::string, std::shared_ptr<TextAsset>> texts_;
  std::map<std::string, std::shared_ptr<Texture>> textures2d_;
};

}  // namespace engine

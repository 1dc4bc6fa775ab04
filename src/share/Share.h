#pragma once
// Hands a text, alone or with a picture or a sound file, to the phone's share mechanism
// through the Java bridge. One instance for the whole run: the first claims Instance and
// survives scene loads, a later one removes its own node. Each share is a frame task of this
// component that runs at the end of the frame, so a share started in the frame of a scene
// load still finishes. The data folder keeps the newest few pictures, and the instance removes
// the ".part" files of shares cut short when it starts.
#include <cstddef>
#include <memory>
#include <string>

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/Reflect.h"
#include "engine/Task.h"
#include "engine/Texture.h"

class Share : public engine::Component {
 public:
  static inline engine::Ref<Share> Instance;

  void Awake() override;

  /// Writes `texture` as "<data folder>/<filename>.png" (replacing a file of that name) and
  /// opens the share chooser with `text` and the file. `filename` has no folder and no
  /// extension; one with a folder in it is refused (logged). Returns at once.
  void OnShareTextWithImage(std::string text, std::shared_ptr<engine::Texture> texture, std::string filename);
  /// A text-only share intent, without a chooser. Returns at once.
  void OnShareSimpleText(std::string text);
  /// A text with the sound file at the full path `path`; without the file, the text alone.
  void OnShareTextWithAudio(std::string text, std::string path);

  /// "<data folder>/<filename>.png", or "" (logged) for a name that is not a plain file name
  /// and on a host without a data folder.
  static std::string picturePath(const std::string& filename);
  /// Encodes and writes the picture; false with the reason logged.
  static bool writePicture(const engine::Texture& texture, const std::string& path);

  /// Share pictures kept in the data folder: every share writes one, and a tablet's storage
  /// is not to fill up with them.
  static constexpr std::size_t kKeptPictures = 5;
  /// Removes the game's own share pictures beside `latest` but the kKeptPictures newest, never
  /// `latest` itself (a share sheet may be reading it); other files and links stay.
  static void removeOldPictures(const std::string& latest);

  static void reflect(engine::TypeBuilder<Share>& t);

 private:
  engine::Task SaveAndShare(std::string text, std::shared_ptr<engine::Texture> texture, std::string filename);
  engine::Task ShareAndroidText(std::string text);
  engine::Task ShareTextAudio(std::string text, std::string path);
};

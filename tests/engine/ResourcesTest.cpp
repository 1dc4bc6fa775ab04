/*
 * Checks how engine::Resources turns short keys into sprites, sounds and texts from an asset
 * folder built for each test. A key has no extension and gets a folder in front, so "ui/bucket"
 * comes from "sprites/ui/bucket.png". With no texture factory or mixer, entries still carry names,
 * and sprites their sizes, but their handles are 0. Results are cached by key, failures included,
 * so a second request gives the same answer without new loading or logging.
 */
#include "engine/Resources.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/Log.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

using testsupport::LogLines;
// An asset folder on disk, built per test.
struct AssetDir : testsupport::TempDir {
  AssetDir() : TempDir("assets") {}
  // The PNG signature and IHDR chunk: all that is read without a texture factory.
  void png(const std::string& relative, unsigned width, unsigned height) const {
    std::string b = "\x89PNG\r\n\x1a\n";
    // The length is passed because the text starts with zero bytes, which would otherwise end the
    // C string at once and give an empty one.
    b += std::string("\0\0\0\x0d", 4) + "IHDR";
    // Both sizes go out as four bytes, highest first, as PNG requires: 300 becomes 00 00 01 2c.
    for (const unsigned v : {width, height})
      for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<char>((v >> shift) & 0xff));
    // No checksum or pixel data follows, so the file serves only where the header alone is read.
    b += std::string("\x08\x06\0\0\0", 5);
    write(relative, b);
  }
};

TEST(ResourcesTest, SpriteWithoutTextureFactoryTakesItsSizeFromThePngAndIsCached) {
  AssetDir assets;
  assets.png("sprites/Popup/black/do.png", 300, 2000);
  engine::Resources res(assets.path.string(), nullptr, nullptr);
  const auto sprite = res.sprite("Popup/black/do");
  ASSERT_TRUE(sprite);
  EXPECT_EQ(sprite->path, "Popup/black/do");
  EXPECT_EQ(sprite->name, "do");
  EXPECT_EQ(sprite->texture, 0u);
  EXPECT_EQ(sprite->width, 300);
  EXPECT_EQ(sprite->height, 2000);
  // Comparing the pointers shows that the second request returns the cached object and not an
  // equal copy.
  EXPECT_EQ(res.sprite("Popup/black/do"), sprite);
}

TEST(ResourcesTest, MissingOrBrokenResourcesReturnNullAndAreLoggedOnce) {
  AssetDir assets;
  assets.write("sprites/ui/broken.png", "GIF89a not a png at all....");
  engine::Resources res(assets.path.string(), nullptr, nullptr);
  LogLines log;
  // The second round must return null again without logging, so the list below holds four lines
  // for eight requests. It also shows that a file which exists but cannot be read is worded
  // differently from a missing one.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(res.sprite("ui/none"), nullptr);
    EXPECT_EQ(res.sprite("ui/broken"), nullptr);
    EXPECT_EQ(res.sound("Sounds/none"), nullptr);
    EXPECT_EQ(res.text("None"), nullptr);
  }
  const std::string broken = (assets.path / "sprites/ui/broken.png").string();
  EXPECT_EQ(log.lines, (std::vector<std::string>{
                           "Resources: missing sprite 'ui/none'",
                           "Resources: cannot load sprite 'ui/broken' from '" + broken + "' [not a PNG file]",
                           "Resources: missing sound 'Sounds/none'",
                           "Resources: missing text 'None'",
                       }));
}

TEST(ResourcesTest, PathsThatLeaveTheAssetFolderAreRefused) {
  AssetDir assets;
  assets.write("text/Localization.xml", "<root/>");
  // A real file outside the folder, so an empty result below means the path was refused and not
  // merely that nothing was there.
  assets.write("../outside.txt", "secret");
  // Joining with "" makes the root end in a slash, a form the containment check has to accept too.
  engine::Resources res((assets.path / "").string(), nullptr, nullptr);
  LogLines log;
  EXPECT_NE(res.filePath("text/Localization.xml"), "");
  // Odd spellings are refused even when they would lead to a file inside the folder, as
  // "text//Localization.xml" would. Only the plain relative form is accepted.
  for (const std::string bad : {"../outside.txt", "text/../../outside.txt", "/etc/passwd", "text//Localization.xml",
                                "./text/Localization.xml", "text\\Localization.xml", ""}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(res.filePath(bad), "");
  }
  EXPECT_EQ(res.text("../../outside"), nullptr);
  EXPECT_EQ(res.filePath("text/absent.xml"), "");  // missing, but not refused
  EXPECT_EQ(log.lines.front(), "Resources: refused path '../outside.txt' [outside the asset folder]");
  // The file lies beside the temporary folder, not in it, so it is removed by hand.
  fs::remove(assets.path.parent_path() / "outside.txt");
}

TEST(ResourcesTest, SoundWithoutMixerIsANamedClipWhenTheFileExists) {
  AssetDir assets;
  // Not playable audio, yet a clip comes back: without a mixer the content is not decoded and only
  // the file's existence counts.
  assets.write("sounds/Sounds/pop.ogg", "OggS....");
  assets.write("sounds/Sounds/moo.wav", "RIFF....WAVE");  // sounds are Ogg Vorbis only
  testsupport::LogLines log;
  engine::Resources res(assets.path.string(), nullptr, nullptr);
  const auto pop = res.sound("Sounds/pop");
  ASSERT_TRUE(pop);
  EXPECT_EQ(pop->name, "pop");
  EXPECT_EQ(pop->path, "Sounds/pop");
  EXPECT_EQ(pop->clip, 0u);
  EXPECT_EQ(res.sound("Sounds/pop"), pop);
  EXPECT_EQ(res.sound("Sounds/moo"), nullptr);
  EXPECT_TRUE(log.contains("missing sound 'Sounds/moo'"));
}

TEST(ResourcesTest, TextIsTheFileContentWithoutAByteOrderMark) {
  AssetDir assets;
  // The three leading bytes are the UTF-8 byte order mark. They have to go, while the newline at
  // the end stays.
  assets.write("text/Localization.xml", "\xEF\xBB\xBF<root><a>Молоко</a></root>\n");
  assets.write("text/policy/notes.txt", "plain");
  engine::Resources res(assets.path.string(), nullptr, nullptr);
  const auto xml = res.text("Localization");
  ASSERT_TRUE(xml);
  EXPECT_EQ(xml->name, "Localization");
  EXPECT_EQ(xml->text, "<root><a>Молоко</a></root>\n");
  // The key does not say which extension is meant: this one finds a .txt file, the one above an
  // .xml file.
  const auto txt = res.text("policy/notes");
  ASSERT_TRUE(txt);
  EXPECT_EQ(txt->name, "notes");
  EXPECT_EQ(txt->text, "plain");
}

// Records what the resources ask of a texture factory; the real one needs a renderer.
struct RecordingTextures : engine::TextureFactory {
  std::vector<std::string> loaded;
  engine::TextureId loadTexture(const std::string& file, int* w, int* h, std::string* error) override {
    loaded.push_back(file);
    if (file.find("bad") != std::string::npos) {
      *error = "libpng error: CRC error";
      return 0;
    }
    *w = 64;
    *h = 32;
    return 7;
  }
  engine::TextureId createTexture(int, int, const std::uint8_t*) override { return 9; }
  void updateTexture(engine::TextureId, const std::uint8_t*) override {}
  void destroyTexture(engine::TextureId) override {}
};

TEST(ResourcesTest, TexturesComeFromTheFactoryWhichNamesItsFailures) {
  AssetDir assets;
  // The file says 1 by 1 while the factory reports 64 by 32, so a width of 64 shows that the
  // factory's answer is used and not the header.
  assets.png("sprites/ui/bucket.png", 1, 1);
  assets.png("sprites/ui/bad.png", 1, 1);
  RecordingTextures textures;
  engine::Resources res(assets.path.string(), &textures, nullptr);
  const auto bucket = res.sprite("ui/bucket");
  ASSERT_TRUE(bucket);
  EXPECT_EQ(bucket->texture, 7u);
  EXPECT_EQ(bucket->width, 64);
  LogLines log;
  EXPECT_EQ(res.sprite("ui/bad"), nullptr);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("[libpng error: CRC error]"), std::string::npos) << log.lines[0];

  // Four bytes for each pixel of a 2 by 3 image, 24 in all.
  const unsigned char pixels[4 * 2 * 3] = {};
  const auto captured = res.spriteFromPixels(2, 3, pixels, "img_1200");
  ASSERT_TRUE(captured);
  EXPECT_EQ(captured->texture, 9u);
  EXPECT_EQ(captured->name, "img_1200");
  EXPECT_EQ(captured->width, 2);
  EXPECT_EQ(textures.loaded.size(), 2u);  // cached sprites are not loaded again
  res.sprite("ui/bucket");
  // The failed sprite is remembered too: asking again does not reach the factory, so the count
  // stays at two, one for "bucket" and one for "bad".
  res.sprite("ui/bad");
  EXPECT_EQ(textures.loaded.size(), 2u);
}

}  // namespace

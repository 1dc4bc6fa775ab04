// The shipped fonts are cut to the game's texts: every character any scene, text, setting or
// source file holds that the full system font draws, the shipped one draws too, and the same.
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

/// The code points of a UTF-8 text (malformed bytes skipped).
std::set<Uint32> codePoints(const std::string& s) {
  std::set<Uint32> out;
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The high bits of the lead byte give the length: 0xE4 >> 4 is 0xE, so three bytes. A stray
    // continuation byte (0x80 to 0xBF) or anything from 0xF8 up matches no pattern and gets 0.
    const int n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    // A sequence cut off by the end of the text is dropped too. Stepping a single byte finds the
    // next lead byte again.
    if (n == 0 || i + n > s.size()) {
      ++i;
      continue;
    }
    // The shifted mask strips the length bits from the lead byte: 0x1F for two bytes, 0x0F for
    // three, 0x07 for four. For C3 A9 that leaves 3, and 3 << 6 | 0x29 is U+00E9.
    Uint32 cp = n == 1 ? c : c & (0x7F >> n);
    for (int k = 1; k < n; ++k) cp = cp << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    // Control characters such as tab and newline are left out, as no font is asked to draw them.
    if (cp >= 0x20 && cp != 0x7F) out.insert(cp);
    i += static_cast<std::size_t>(n);
  }
  return out;
}

/// Every character of the files the build cuts the fonts from.
std::set<Uint32> gameCharacters() {
  std::set<Uint32> all;
  const fs::path root = MOOLARK_SOURCE_DIR;
  for (const char* folder : {"assets/scenes", "assets/text", "assets/settings", "src"}) {
    // The directory iterator throws on a missing folder, so one that does not exist is passed
    // over.
    if (!fs::exists(root / folder)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
      const std::string ext = entry.path().extension().string();
      // Under src only .cpp and .h files count; in the asset folders every regular file does,
      // whatever its extension.
      if (!entry.is_regular_file() || (std::string(folder) == "src" && ext != ".cpp" && ext != ".h")) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      const std::set<Uint32> found = codePoints({std::istreambuf_iterator<char>(in), {}});
      all.insert(found.begin(), found.end());
    }
  }
  return all;
}

std::string utf8(Uint32 cp) {
  std::string s;
  if (cp < 0x80) s += static_cast<char>(cp);
  else if (cp < 0x800) s += {static_cast<char>(0xC0 | cp >> 6), static_cast<char>(0x80 | (cp & 0x3F))};
  else if (cp < 0x10000)
    s += {static_cast<char>(0xE0 | cp >> 12), static_cast<char>(0x80 | (cp >> 6 & 0x3F)),
          static_cast<char>(0x80 | (cp & 0x3F))};
  else
    s += {static_cast<char>(0xF0 | cp >> 18), static_cast<char>(0x80 | (cp >> 12 & 0x3F)),
          static_cast<char>(0x80 | (cp >> 6 & 0x3F)), static_cast<char>(0x80 | (cp & 0x3F))};
  return s;
}

// Starts SDL_ttf anew for each test and owns the fonts opened through open(). They are closed
// before TTF_Quit, which must come last.
class ShippedFontsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(TTF_Init(), 0) << TTF_GetError(); }
  void TearDown() override {
    for (auto& [name, font] : fonts_) TTF_CloseFont(font);
    TTF_Quit();
  }
  // Opens a font once per path; the reference writes the new pointer straight into the map, so the
  // second loop of the drawing test gets the same fonts back. A failed open stays null and is
  // tried again on the next call.
  TTF_Font* open(const std::string& path) {
    TTF_Font*& font = fonts_[path];
    if (!font) font = TTF_OpenFont(path.c_str(), 32);
    EXPECT_NE(font, nullptr) << path << ": " << TTF_GetError();
    return font;
  }

  // Keyed by the whole path, because a shipped font and its system counterpart have the same file
  // name.
  std::map<std::string, TTF_Font*> fonts_;
};

bool anyCharacter(Uint32) { return true; }
bool hangul(Uint32 cp) {
  return (cp >= 0x1100 && cp < 0x1200) || (cp >= 0x3130 && cp < 0x3190) || (cp >= 0xAC00 && cp < 0xD7B0);
}

// Each shipped font beside the system font it is measured against. NanumGothic answers for Hangul
// alone, so other characters that its full version draws may be missing from the shipped one.
const struct Face {
  const char* shipped;
  const char* system;
  bool (*draws)(Uint32) = anyCharacter;  // what the game asks of the face
} kFaces[] = {{"DejaVuSans.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"},
              {"DejaVuSans-Bold.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"},
              {"DroidSansFallbackFull.ttf", "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf"},
              {"NanumGothic.ttf", "/usr/share/fonts/truetype/nanum/NanumGothic.ttf", hangul}};

TEST_F(ShippedFontsTest, EveryCharacterOfTheGamesTextsIsKeptAndDrawsAsInTheFullFont) {
  const std::set<Uint32> characters = gameCharacters();
  ASSERT_GT(characters.size(), 200u);
  int kept = 0, cjk = 0, korean = 0;
  for (const Face& face : kFaces) {
    SCOPED_TRACE(face.shipped);
    TTF_Font* shipped = open(std::string(MOOLARK_ASSET_DIR) + "/fonts/" + face.shipped);
    TTF_Font* full = open(face.system);
    ASSERT_TRUE(shipped && full);
    for (const Uint32 cp : characters) {
      if (!face.draws(cp) || !TTF_GlyphIsProvided32(full, cp)) continue;
      EXPECT_TRUE(TTF_GlyphIsProvided32(shipped, cp)) << "U+" << std::hex << cp << " '" << utf8(cp) << "'";
      ++kept;
      cjk += cp >= 0x3000 && cp < 0xA000;
      korean += hangul(cp);
    }
  }
  EXPECT_GT(cjk, 0);     // the Chinese and Japanese texts are among them
  EXPECT_GT(korean, 0);  // and the Korean ones

  // Drawn, a line of the texts' own characters is the same picture from either font.
  for (const Face& face : kFaces) {
    SCOPED_TRACE(face.shipped);
    TTF_Font* shipped = open(std::string(MOOLARK_ASSET_DIR) + "/fonts/" + face.shipped);
    TTF_Font* full = open(face.system);
    std::string line;
    int count = 0;
    for (const Uint32 cp : characters)
      if (cp > 0x20 && face.draws(cp) && TTF_GlyphIsProvided32(full, cp) && count++ % 7 == 0) line += utf8(cp);
    SDL_Surface* a = TTF_RenderUTF8_Blended(shipped, line.c_str(), {0, 0, 0, 255});
    SDL_Surface* b = TTF_RenderUTF8_Blended(full, line.c_str(), {0, 0, 0, 255});
    ASSERT_TRUE(a && b) << TTF_GetError();
    ASSERT_EQ(a->w, b->w);
    ASSERT_EQ(a->h, b->h);
    int differing = 0;
    for (int y = 0; y < a->h; ++y)
      differing += std::memcmp(static_cast<Uint8*>(a->pixels) + y * a->pitch,
                               static_cast<Uint8*>(b->pixels) + y * b->pitch, static_cast<std::size_t>(a->w) * 4) != 0;
    EXPECT_EQ(differing, 0) << "rows differ in '" << line << "'";
    SDL_FreeSurface(a);
    SDL_FreeSurface(b);
  }
  EXPECT_GT(kept, 0);
}

TEST_F(ShippedFontsTest, ShippedFontsAreCutDown) {
  for (const Face& face : kFaces) {
    SCOPED_TRACE(face.shipped);
    const auto shipped = fs::file_size(fs::path(MOOLARK_ASSET_DIR) / "fonts" / face.shipped);
    // A full font copied in by mistake fails here: with a 750,000-byte system font the shipped one
    // must stay under 250,000.
    EXPECT_LT(shipped, fs::file_size(face.system) / 3);
  }
}

// A face whose licence reserves its name for the original (the OFL's Reserved Font Names) is
// shipped cut down, so under a name of its own; the others keep theirs.
TEST_F(ShippedFontsTest, ACutFaceWithAReservedNameIsShippedUnderAnotherName) {
  const struct {
    const char* shipped;
    const char* family;
  } kFamilies[] = {{"DejaVuSans.ttf", "DejaVu Sans"}, {"NanumGothic.ttf", "Moolark Hangul"}};
  for (const auto& [shipped, family] : kFamilies) {
    TTF_Font* font = open(std::string(MOOLARK_ASSET_DIR) + "/fonts/" + shipped);
    ASSERT_NE(font, nullptr);
    EXPECT_STREQ(TTF_FontFaceFamilyName(font), family) << shipped;
  }
}

}  // namespace

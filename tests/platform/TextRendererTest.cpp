// The SDL_ttf text renderer: markup, line breaking, link boxes and the glyphs it rasterises.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "engine/Node.h"
#include "engine/Ui.h"
#include "platform/sdl/SdlText.h"

namespace {

using engine::Color;
using engine::TextLayout;
using engine::TextStyle;
using engine::TextureId;
using platform::TextRun;

/// Keeps the pixels of every texture the renderer makes, so tests can look at the glyphs.
class PixelKeeper final : public engine::TextureFactory {
 public:
  // The pixels are packed row after row, four bytes each, so pixel (x, y) starts at (y * width +
  // x) * 4 and its alpha lies three bytes further on.
  struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
  };
  // Returns 0, which stands for no texture; ids from createTexture start at 1 and can't be
  // mistaken for it.
  TextureId loadTexture(const std::string&, int*, int*, std::string* error) override {
    if (error) *error = "not supported";
    return 0;
  }
  // Copies the pixels into a vector of its own, so a test can read them whatever becomes of the
  // caller's buffer.
  TextureId createTexture(int width, int height, const std::uint8_t* rgba) override {
    live[next] = {width, height, std::vector<std::uint8_t>(rgba, rgba + static_cast<std::size_t>(width) * height * 4)};
    return next++;
  }
  // The size comes from the stored picture, so rgba must hold as many bytes as at creation. An id
  // that isn't live makes at() throw.
  void updateTexture(TextureId id, const std::uint8_t* rgba) override {
    auto& p = live.at(id);
    p.rgba.assign(rgba, rgba + p.rgba.size());
  }
  // Forgetting the picture is what lets a test see a release: the map is empty once each texture
  // made has been destroyed.
  void destroyTexture(TextureId id) override { live.erase(id); }

  std::map<TextureId, Picture> live;
  TextureId next = 1;
};

class TextRendererTest : public ::testing::Test {
 protected:
  // A failed load is reported with EXPECT because gtest's ASSERT macros return from the function,
  // in a form a constructor doesn't allow.
  TextRendererTest() {
    std::string error;
    text = platform::SdlTextRenderer::create(std::string(MOOLARK_ASSET_DIR) + "/fonts", textures, &error);
    EXPECT_TRUE(text) << error;
  }
  // Lays out at pixel scale 1 in a box wide enough for short strings to stay on one line. Keep the
  // returned pointer while its picture is in use, as the texture goes with the layout.
  std::shared_ptr<TextLayout> lay(const std::string& s, TextStyle style = {}, engine::Vec2 box = {2000, 500}) {
    return text->layout(s, style, box, 1);
  }
  // The reference holds until the texture is destroyed; layouts made meanwhile don't move it,
  // since a std::map keeps its elements in place.
  const PixelKeeper::Picture& picture(const TextLayout& l) { return textures.live.at(l.texture); }
  /// Pixels with any coverage.
  int ink(const TextLayout& l) {
    int n = 0;
    const auto& p = picture(l);
    // Starts at 3 to visit the alpha bytes alone; the comparison adds 0 or 1.
    for (std::size_t i = 3; i < p.rgba.size(); i += 4) n += p.rgba[i] > 0;
    return n;
  }

  // Declared before the renderer, so it is built before the object that is handed it and destroyed
  // after it.
  PixelKeeper textures;
  std::unique_ptr<platform::SdlTextRenderer> text;
};

TEST(RichTextParseTest, TagsBecomeRunsAndAnythingElseStaysText) {
  const Color base{0, 0, 0, 1};
  // 0x99 / 255.0f is 0.6, the middle byte of #0099ff on the scale from 0 to 1.
  const Color link{0, 0x99 / 255.0f, 1, 1};
  struct Case {
    std::string input;
    std::vector<TextRun> runs;
  };
  // A tag that isn't accepted must not split the text: the bad colour 00zz00 opens nothing, so the
  // closer after x is text as well and the whole input comes back as one run.
  const std::vector<Case> cases = {
      {"plain", {{"plain", base, false, ""}}},
      {"Read <link=https://x.org/p?a=1><#0099ff>policy</color></link>.",
       {{"Read ", base, false, ""}, {"policy", link, false, "https://x.org/p?a=1"}, {".", base, false, ""}}},
      {"<b>bold</b> <color=#0099ff>c</color>",
       {{"bold", base, true, ""}, {" ", base, false, ""}, {"c", link, false, ""}}},
      {"a<i>b</i>", {{"a<i>b</i>", base, false, ""}}},                        // unknown tags
      {"</b></link></color>x", {{"</b></link></color>x", base, false, ""}}},  // closers with nothing open
      {"1 < 2 <b>3", {{"1 < 2 ", base, false, ""}, {"3", base, true, ""}}},   // stray '<', unclosed tag
      {"<#00zz00>x</color>", {{"<#00zz00>x</color>", base, false, ""}}},      // bad colour
      {"<link=>x", {{"<link=>x", base, false, ""}}},
      {"x<", {{"x<", base, false, ""}}},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::parseRichText(c.input, base, false), c.runs) << c.input;
}

TEST_F(TextRendererTest, WrapsToTheBoxWidthAndBreaksLinesAtNewlines) {
  const std::string s = "Pull the teats down to fill the bucket with milk";
  auto oneLine = lay(s, {}, {2000, 100});
  TextStyle noWrap;
  noWrap.wrap = false;
  auto unwrapped = lay(s, noWrap, {200, 100});
  auto wrapped = lay(s, {}, {200, 100});
  EXPECT_EQ(unwrapped->height, oneLine->height);
  EXPECT_GT(unwrapped->width, 200);
  EXPECT_LE(wrapped->width, 200);
  EXPECT_GE(wrapped->height, 3 * oneLine->height);

  auto twoLines = lay("top\nbottom", noWrap);
  EXPECT_GT(twoLines->height, oneLine->height * 3 / 2);
  TextStyle spaced = noWrap;
  spaced.lineSpacing = 2;
  // If only the step between the lines doubles, two lines of height h grow from 2h to 3h, a ratio
  // of 1.5, which clears the 4/3 asked for.
  EXPECT_GT(lay("top\nbottom", spaced)->height, twoLines->height * 4 / 3);

  // A word longer than the box breaks between characters instead of overflowing.
  auto longWord = lay("Milkmilkmilkmilkmilkmilkmilkmilk", {}, {120, 100});
  EXPECT_LE(longWord->width, 120);
  EXPECT_GT(longWord->height, oneLine->height);
}

TEST_F(TextRendererTest, BestFitShrinksOnlyATextThatOverflowsItsBox) {
  TextStyle noWrap;
  noWrap.wrap = false;
  EXPECT_TRUE(lay("Moo", {}, {200, 100})->fitsBox);
  EXPECT_FALSE(lay("Milkmilkmilkmilkmilkmilk", {}, {120, 100})->fitsBox) << "a word broken between its characters";
  EXPECT_FALSE(lay("one two three four five six", {}, {90, 60})->fitsBox) << "lines taller than the box";
  EXPECT_FALSE(lay("one two three", noWrap, {90, 100})->fitsBox) << "wider than the box";

  // A pill of the menu: 320 x 140, 40 bold, best fit down to 16. Russian has one long word.
  engine::Node pill("label");
  // The box the label lays its text out in, and the reason the reference layouts below pass {320,
  // 140} as well.
  pill.layout().sizeDelta = {320, 140};
  auto* label = pill.addComponent<engine::Text>();
  label->fontSize = 40;
  label->bold = true;
  label->minFontSize = 16;
  // The label's style at 40 bold. Handed straight to the renderer it isn't shrunk, so it gives the
  // unshrunk height to compare with.
  TextStyle full = label->style();
  for (const char* fits : {"License", "Privacy Policy"}) {
    label->text = fits;
    const auto drawn = label->layout(*text, 1);
    EXPECT_EQ(drawn->height, lay(fits, full, {320, 140})->height) << fits << ": it fits at its own size";
  }
  label->text = "Политика Конфеденциальности";
  // If the text fitted at 40 there would be nothing to shrink, and the checks after this would
  // prove nothing.
  ASSERT_FALSE(lay(label->text, full, {320, 140})->fitsBox);
  // Read after the reference layout above, so that the differences below count the label's own
  // work alone.
  const int drawn = text->layoutCount(), faces = text->openFonts();
  const auto smaller = label->layout(*text, 1);
  EXPECT_EQ(text->layoutCount(), drawn + 1) << "the sizes tried are measured; only the one kept is drawn";
  EXPECT_EQ(text->openFonts(), faces) << "one font object per face, whatever size it is set to";
  EXPECT_TRUE(smaller->fitsBox);
  EXPECT_LE(smaller->width, 320);
  TextStyle least = full;
  least.fontSize = 16;
  // A search that simply fell to the minimum of 16 would give this same height and fail here.
  EXPECT_GT(smaller->height, lay(label->text, least, {320, 140})->height) << "no smaller than it needs";
}

TEST_F(TextRendererTest, EveryScriptOfTheGamesLanguagesDrawsGlyphsNotBoxes) {
  // A face without a character draws the same box for each: two different characters would
  // come out as the same picture.
  const std::pair<const char*, const char*> pairs[] = {{"ж", "ы"},   {"ö", "ß"},   {"ã", "ç"},
                                                       {"关", "闭"}, {"コ", "ピ"}, {"닫", "기"}};
  for (const auto& [a, b] : pairs) {
    const auto first = lay(a), second = lay(b);
    EXPECT_NE(picture(*first).rgba, picture(*second).rgba) << a << " and " << b << " draw alike";
  }
}

TEST_F(TextRendererTest, ChineseBreaksBetweenAnyTwoCharacters) {
  const int moo = lay("Moo")->width;
  const int glyph = lay("中")->width;
  const std::string sentence = "中文中文中文中文中文中文中文中文中文中文";
  // The box is built from measured widths, not fixed pixels, so the test holds for whatever size
  // the default font draws.
  auto l = text->layout("Moo " + sentence, {}, {static_cast<float>(moo + 6 * glyph), 400}, 1);
  EXPECT_LE(l->width, moo + 6 * glyph);
  // The first line goes on after "Moo" instead of leaving the sentence to the next line.
  const auto& p = picture(*l);
  const int lineHeight = lay("Moo")->height;
  int rightmost = 0;
  for (int y = 0; y < lineHeight / 2 + 2; ++y)
    for (int x = 0; x < p.width; ++x)
      if (p.rgba[(static_cast<std::size_t>(y) * p.width + x) * 4 + 3] > 0) rightmost = std::max(rightmost, x);
  // With Moo 60 wide and a glyph 40, the box is 300 and the ink must pass 180. Moo alone on the
  // line would end near 60 when left aligned, and no further than (300 + 60) / 2 = 180 when
  // centred.
  EXPECT_GT(rightmost, moo + 3 * glyph);
}

TEST_F(TextRendererTest, JapanesePunctuationNeverBeginsALineAndOpeningBracketsNeverEndOne) {
  const int glyph = lay("あ")->width;
  // Five and a half characters: with a glyph 40 wide this is 220, enough for five (200) but not
  // for six (240).
  const float fiveWide = static_cast<float>(5 * glyph + glyph / 2);
  // Five fit on the first line; the full stop may not begin the second, so "お" goes with it.
  EXPECT_EQ(text->layout("あいうえお。", {}, {fiveWide, 400}, 1)->width, lay("あいうえ")->width);
  // The layout is as wide as its widest line, so the width tells where the break fell: four kana,
  // then three characters on the second line. A break just before the comma would leave five on
  // the first.
  EXPECT_EQ(text->layout("あいうえお、か", {}, {fiveWide, 400}, 1)->width, lay("あいうえ")->width);
  // An opening bracket that would end the first line moves down with what it opens.
  EXPECT_EQ(text->layout("あいうえ「お」", {}, {fiveWide, 400}, 1)->width, lay("あいうえ")->width);
  // Plain kana still break anywhere.
  EXPECT_EQ(text->layout("あいうえおか", {}, {fiveWide, 400}, 1)->width, lay("あいうえお")->width);
}

TEST_F(TextRendererTest, ATitleKeepsItsWordsWholeAndShrinksToFitInstead) {
  // "Moolarkへようこそ！" once broke between こ and そ, inside the word "welcome".
  const std::string title = "Moolarkへようこそ！";
  TextStyle keep;
  keep.keepWords = true;
  // A fifth too narrow for the title on one line, so it has to break, overflow or shrink.
  const float narrow = static_cast<float>(lay(title)->width) * 0.8f;
  const int oneLine = lay("M")->height;
  EXPECT_GT(text->layout(title, {}, {narrow, 400}, 1)->height, oneLine) << "as running text it breaks";
  const auto kept = text->layout(title, keep, {narrow, 400}, 1);
  EXPECT_FALSE(kept->fitsBox) << "too wide: to a title that is a word broken";
  // The same title with a blank shows that keepWords still allows wrapping, only not inside a
  // word.
  EXPECT_TRUE(text->layout("Moolark へようこそ！", keep, {narrow, 400}, 1)->fitsBox) << "a blank may break it";

  engine::Node header("header");
  // The box is far higher than the text needs, so its width is what forces the smaller size.
  header.layout().sizeDelta = {narrow, 400};
  auto* label = header.addComponent<engine::Text>();
  label->text = title;
  label->keepWords = true;
  label->minFontSize = 20;
  const auto drawn = label->layout(*text, 1);
  EXPECT_TRUE(drawn->fitsBox);
  EXPECT_LE(drawn->width, narrow);
  EXPECT_LT(drawn->height, oneLine) << "smaller, on one line";
}

TEST_F(TextRendererTest, LinkBoxesCoverTheLinkTextOnEveryLine) {
  TextStyle rich;
  rich.rich = true;
  // Left alignment puts each line's start at x 0, which the check of the first wrapped box relies
  // on.
  rich.hAlign = engine::HAlign::Left;
  auto l = lay("Read <link=a>this</link> and <link=b>that</link>", rich);
  // Stops the test here on a wrong count, because the lines below index both boxes.
  ASSERT_EQ(l->links.size(), 2u);
  EXPECT_EQ(l->links[0].id, "a");
  EXPECT_EQ(l->links[1].id, "b");
  const auto& a = l->links[0].box;
  const auto& b = l->links[1].box;
  EXPECT_GT(a.x, 0);                    // "Read " comes first
  EXPECT_GT(b.x, a.x + a.w);            // " and " between
  // The box ends where the drawn text ends, so the markup itself takes up no width; one pixel is
  // left for rounding.
  EXPECT_NEAR(b.x + b.w, l->width, 1);  // "that" ends the line
  EXPECT_EQ(a.y, 0);
  // The box takes the full height of the line, not just that of the letters in it.
  EXPECT_EQ(a.h, l->height);

  // Wrapped over lines: one box per line, the second below the first.
  auto wrapped = text->layout("<link=u>privacy policy document</link>", rich, {150, 400}, 1);
  // At least two, not an exact number, since the count of lines depends on the widths of the font.
  ASSERT_GE(wrapped->links.size(), 2u);
  EXPECT_EQ(wrapped->links[0].box.x, 0);
  EXPECT_GT(wrapped->links[1].box.y, wrapped->links[0].box.y);
  for (const auto& link : wrapped->links) EXPECT_EQ(link.id, "u");

  TextStyle plain;  // markup is only read in rich text
  EXPECT_TRUE(lay("<link=a>this</link>", plain)->links.empty());
}

TEST_F(TextRendererTest, UnknownTagsAreDrawnAsText) {
  TextStyle rich;
  rich.rich = true;
  auto asRich = lay("<i>x</i>", rich);
  auto asPlain = lay("<i>x</i>", TextStyle{});
  EXPECT_EQ(asRich->width, asPlain->width);
  EXPECT_EQ(ink(*asRich), ink(*asPlain));
}

/// The first `count` Chinese or Japanese characters of the shipped texts: the fallback font
/// is cut to what the texts use, so a test draws what they hold.
std::vector<std::string> cjkLettersOfTheTexts(std::size_t count) {
  std::vector<std::string> letters;
  // The order of a directory's entries is unspecified, so which characters come back may differ
  // between machines; callers may rely only on their number and range.
  for (const auto& entry : std::filesystem::directory_iterator(std::string(MOOLARK_SOURCE_DIR) + "/assets/text")) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    // Written as i + 2 < size because size() - 2 would wrap round to a huge number for a file
    // shorter than two bytes.
    for (std::size_t i = 0; i + 2 < text.size() && letters.size() < count; ++i) {
      // Plain char may be signed, which would make 0xE3 negative and fail the range test below.
      // Lead byte 0xE3 also covers U+3000 to U+303F, so the second byte is checked too: the full
      // stop E3 80 82 is left out, the kana E3 81 82 is kept.
      const auto c = static_cast<unsigned char>(text[i]);
      // Three-byte UTF-8 from U+3040 (kana) to U+9FFF (CJK ideographs).
      if (c >= 0xE3 && c <= 0xE9 && !(c == 0xE3 && static_cast<unsigned char>(text[i + 1]) < 0x81)) {
        const std::string letter = text.substr(i, 3);
        if (std::find(letters.begin(), letters.end(), letter) == letters.end()) letters.push_back(letter);
        // With the loop's own step this passes the whole character. Elsewhere the scan moves byte
        // by byte, which finds no false starts, since UTF-8 continuation bytes stay below 0xC0.
        i += 2;
      }
    }
  }
  return letters;
}

TEST_F(TextRendererTest, CyrillicAndChineseDrawGlyphsNotMissingGlyphBoxes) {
  // A private-use code point: no face has it, so it draws the missing-glyph box.
  auto box = lay("\ue000");
  // A reference into the texture store, good for the whole loop because box stays alive.
  const auto& boxPixels = picture(*box).rgba;
  std::vector<std::string> letters = {"М", "о", "е", "в", "р", "м", "я"};
  const std::vector<std::string> cjk = cjkLettersOfTheTexts(3);
  ASSERT_EQ(cjk.size(), 3u);
  letters.insert(letters.end(), cjk.begin(), cjk.end());
  for (const std::string& letter : letters) {
    auto l = lay(letter);
    // A minimum of ink catches a letter drawn as nearly nothing, which would also differ from the
    // box and pass the next check.
    EXPECT_GT(ink(*l), 20) << letter;
    EXPECT_NE(picture(*l).rgba, boxPixels) << letter << " is drawn as the missing-glyph box";
  }
  auto label = lay("Мое время: ");
  EXPECT_GT(label->width, 5 * box->width);  // ten glyphs, not one box per byte
}

TEST_F(TextRendererTest, ColourMarkupAndLabelColourPaintTheGlyphs) {
  TextStyle style;
  style.rich = true;
  style.color = {1, 0, 0, 1};
  auto l = lay("<#0099ff>IIII</color>IIII", style);
  const auto& p = picture(*l);
  int blue = 0, red = 0;
  for (std::size_t i = 0; i < p.rgba.size(); i += 4) {
    // Skips the background and the soft edges of the glyphs, so the exact colour is looked for
    // only where coverage is full or almost full.
    if (p.rgba[i + 3] < 250) continue;
    blue += p.rgba[i] == 0 && p.rgba[i + 1] == 0x99 && p.rgba[i + 2] == 0xff;
    red += p.rgba[i] == 255 && p.rgba[i + 1] == 0 && p.rgba[i + 2] == 0;
  }
  EXPECT_GT(blue, 20);
  EXPECT_GT(red, 20);
}

TEST_F(TextRendererTest, BoldIsHeavierAndFontSizeScalesWithPixelScale) {
  TextStyle bold;
  bold.bold = true;
  EXPECT_GT(ink(*lay("Moolark", bold)), ink(*lay("Moolark")) * 11 / 10);
  TextStyle rich;
  rich.rich = true;
  // Bold from markup and bold from the style must reach the same glyphs, so the ink is equal, not
  // just close.
  EXPECT_EQ(ink(*lay("<b>Moolark</b>", rich)), ink(*lay("Moolark", bold)));

  auto small = text->layout("Moolark", {}, {2000, 500}, 1);
  // The box doubles with the scale, so both texts have the same room and only the glyph size
  // differs.
  auto large = text->layout("Moolark", {}, {4000, 1000}, 2);
  EXPECT_NEAR(large->height, 2 * small->height, 2);
  EXPECT_NEAR(large->width, 2 * small->width, 4);
}

TEST_F(TextRendererTest, EmptyTextHasNoTextureAndALayoutReleasesItsTexture) {
  EXPECT_EQ(lay("")->texture, 0u);
  // Blanks have a width but no ink, so they get no texture either.
  EXPECT_EQ(lay("   ")->texture, 0u);
  {
    auto l = lay("bucket");
    EXPECT_NE(l->texture, 0u);
    EXPECT_EQ(textures.live.size(), 1u);
  }
  // The renderer may keep no texture for reuse: when the last pointer to a layout goes, so do its
  // pixels.
  EXPECT_TRUE(textures.live.empty());
}

TEST_F(TextRendererTest, LinesAlignInsideTheLabel) {
  TextStyle noWrap;
  noWrap.wrap = false;
  // Finds the first and last column with ink in rows row0 up to but not including row1; without
  // ink they stay at the picture's width and -1.
  auto inkColumns = [&](const TextLayout& l, int row0, int row1) {
    const auto& p = picture(l);
    int first = p.width, last = -1;
    for (int y = row0; y < row1; ++y)
      for (int x = 0; x < p.width; ++x)
        if (p.rgba[(static_cast<std::size_t>(y) * p.width + x) * 4 + 3] > 0)
          first = std::min(first, x), last = std::max(last, x);
    return std::pair{first, last};
  };
  for (const auto& [align, expectLeftGap, expectRightGap] :
       {std::tuple{engine::HAlign::Left, false, true}, std::tuple{engine::HAlign::Center, true, true},
        std::tuple{engine::HAlign::Right, true, false}}) {
    noWrap.hAlign = align;
    // The long first line sets the width, and the single narrow letter below shows where alignment
    // puts a short line.
    auto l = lay("Moolark milks\ni", noWrap);
    const auto [first, last] = inkColumns(*l, l->height * 2 / 3, l->height);  // the short second line
    // In a picture 200 wide, a letter at the left starts before 50, one at the right reaches 150
    // or beyond, and one in the middle does neither, so both gaps are seen only when centred.
    EXPECT_EQ(first > l->width / 4, expectLeftGap) << static_cast<int>(align);
    EXPECT_EQ(last < l->width * 3 / 4, expectRightGap) << static_cast<int>(align);
  }
}

}  // namespace

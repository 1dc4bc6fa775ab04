/*
 * Turns a string, with optional markup, into a texture of drawn text plus the pixel boxes of its
 * links. Measuring comes first: the text is parsed into styled runs, split by the face that has
 * the glyphs, broken into lines and sized. layout() then blends those lines into one RGBA buffer
 * and gives it to the texture factory, while fits() stops at the sizes. There is one open font per
 * face, resized in place, so a font pointer holds the size last asked for, and a label must be
 * measured and drawn before another size is requested.
 */
#include "platform/sdl/SdlText.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "engine/Log.h"
#include "platform/sdl/SdlRenderer.h"

// Sections: markup parsing, fonts, line breaking, rasterising.

namespace platform {
namespace {

// Textures larger than this fail on common GPUs; a label that big is clipped.
constexpr int kMaxTextureSide = 8192;

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

/// "#rrggbb" or "#rrggbbaa"; six digits keep `alpha`.
bool parseHexColor(std::string_view s, float alpha, engine::Color& out) {
  // The two accepted lengths are odd, so after the '#' the digits come in pairs and s[i + 1] below
  // stays inside the view.
  if (s.size() != 7 && s.size() != 9) return false;
  if (s[0] != '#') return false;
  float channel[4] = {0, 0, 0, alpha};
  for (std::size_t i = 1, c = 0; i < s.size(); i += 2, ++c) {
    const int hi = hexDigit(s[i]), lo = hexDigit(s[i + 1]);
    if (hi < 0 || lo < 0) return false;
    // "80" gives 8 * 16 + 0 = 128, a channel of about 0.502.
    channel[c] = static_cast<float>(hi * 16 + lo) / 255.0f;
  }
  out = {channel[0], channel[1], channel[2], channel[3]};
  return true;
}

std::string_view unquote(std::string_view s) {
  // The length test keeps a lone quote mark from counting as both ends. Mismatched quotes are left
  // in place.
  if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
    return s.substr(1, s.size() - 2);
  return s;
}

}  // namespace

// --- markup parsing --------------------------------------------------------------------------

std::vector<TextRun> parseRichText(const std::string& text, engine::Color baseColor, bool baseBold) {
  std::vector<TextRun> runs;
  // The base colour stays at the bottom of the stack, so colors.back() is valid however many
  // closing tags the text has.
  std::vector<engine::Color> colors{baseColor};
  std::vector<std::string> links;
  int boldDepth = 0;

  auto append = [&](std::string_view piece) {
    TextRun style{"", colors.back(), baseBold || boldDepth > 0, links.empty() ? std::string() : links.back()};
    // A piece in the same style extends the last run. This puts a tag that was not understood back
    // into its sentence: "a<x>b" arrives as "a" and "<x>b" and ends as one run.
    if (!runs.empty() && runs.back().color == style.color && runs.back().bold == style.bold &&
        runs.back().link == style.link) {
      runs.back().text += piece;
      return;
    }
    style.text = piece;
    runs.push_back(std::move(style));
  };
  // Applies a tag's effect; false leaves it to be drawn as text.
  auto applyTag = [&](std::string_view tag) {
    engine::Color color;
    if (tag == "b") {
      ++boldDepth;
      return true;
    }
    if (tag == "/b") {
      // A closing tag with nothing open is refused, so it shows as text and the depth cannot go
      // below zero.
      if (boldDepth == 0) return false;
      --boldDepth;
      return true;
    }
    if (tag == "/link") {
      if (links.empty()) return false;
      links.pop_back();
      return true;
    }
    if (tag == "/color") {
      if (colors.size() == 1) return false;
      colors.pop_back();
      return true;
    }
    if (tag.starts_with("link=")) {
      const std::string_view id = unquote(tag.substr(5));
      // An empty id is how a run says it has no link, so a tag without an id cannot open one.
      if (id.empty()) return false;
      links.emplace_back(id);
      return true;
    }
    // "<color=#ff0000>" and the bare "<#ff0000>" both end up here as "#ff0000", and "</color>"
    // closes either.
    if (tag.starts_with("color=")) tag = unquote(tag.substr(6));
    // Six digits take the alpha of the base colour, not that of an enclosing colour tag.
    if (parseHexColor(tag, baseColor.a, color)) {
      colors.push_back(color);
      return true;
    }
    return false;
  };

  std::size_t literalStart = 0, i = 0;
  while (i < text.size()) {
    if (text[i] != '<') {
      ++i;
      continue;
    }
    const std::size_t close = text.find('>', i + 1);
    const std::size_t nextOpen = text.find('<', i + 1);
    // A '<' with no '>' after it, or with another '<' first, is plain text. In "1 < 2 <b>x</b>"
    // the first '<' meets the second before any '>', so it is kept and the search moves on to
    // "<b>".
    if (close == std::string::npos || (nextOpen != std::string::npos && nextOpen < close)) {
      ++i;
      continue;
    }
    // The text before the tag is stored first, because append() uses the style in force when it is
    // called.
    if (i > literalStart) append(std::string_view(text).substr(literalStart, i - literalStart));
    if (applyTag(std::string_view(text).substr(i + 1, close - i - 1))) {
      i = literalStart = close + 1;
    } else {
      literalStart = i;  // unknown: it becomes part of the next literal stretch
      i = close + 1;
    }
  }
  if (literalStart < text.size()) append(std::string_view(text).substr(literalStart));
  return runs;
}

// --- fonts ---------------------------------------------------------------------------------

void SdlTextRenderer::FontCloser::operator()(TTF_Font* font) const { TTF_CloseFont(font); }

// Builds the paths only. The files are opened by font() when a face is first asked for.
SdlTextRenderer::SdlTextRenderer(const std::string& fontDir, engine::TextureFactory& textures)
    : regularPath_(fontDir + "/DejaVuSans.ttf"),
      boldPath_(fontDir + "/DejaVuSans-Bold.ttf"),
      fallbackPath_(fontDir + "/DroidSansFallbackFull.ttf"),
      hangulPath_(fontDir + "/NanumGothic.ttf"),
      textures_(textures) {}

SdlTextRenderer::~SdlTextRenderer() {
  // Closing a font needs SDL_ttf still running, so the fonts go before TTF_Quit().
  fonts_.clear();
  if (ttfInitialised_) TTF_Quit();
}

TTF_Font* SdlTextRenderer::fallbackFor(int pixelSize, bool bold, std::uint32_t codepoint) {
  // The general fallback is asked before the Hangul face, so it wins where both have the glyph.
  // When neither has it the caller stays with its primary face, which then draws its missing-glyph
  // box.
  for (const Face face : {bold ? Face::FallbackBold : Face::Fallback, bold ? Face::HangulBold : Face::Hangul})
    if (TTF_Font* f = font(pixelSize, face); f && TTF_GlyphIsProvided32(f, codepoint)) return f;
  return nullptr;
}

std::unique_ptr<SdlTextRenderer> SdlTextRenderer::create(const std::string& fontDir, engine::TextureFactory& textures,
                                                         std::string* error) {
  if (TTF_Init() != 0) {
    const std::string line = std::string("Text: cannot start SDL_ttf [") + TTF_GetError() + "]";
    if (error) *error = line;
    return nullptr;
  }
  std::unique_ptr<SdlTextRenderer> renderer(new SdlTextRenderer(fontDir, textures));
  // Set before the first font is tried: if that fails, the destructor still matches the TTF_Init()
  // above.
  renderer->ttfInitialised_ = true;
  // The regular face is the one font that must open, and this proves it early. The size is of no
  // importance, as font() changes it on the next request.
  if (!renderer->font(16, Face::Regular)) {
    if (error) *error = "Text: cannot open font '" + renderer->regularPath_ + "' [" + TTF_GetError() + "]";
    return nullptr;
  }
  return renderer;
}

// Returns the face at `pixelSize`, opening it the first time and resizing it afterwards. The font
// stays owned by fonts_. Asking for the same face at another size changes the font behind pointers
// handed out earlier.
TTF_Font* SdlTextRenderer::font(int pixelSize, Face face) {
  if (auto it = fonts_.find(face); it != fonts_.end()) {
    OpenFont& f = it->second;
    // Setting a size makes SDL_ttf drop its cached glyphs, so it is skipped when the size is
    // already right.
    if (f.pixelSize != pixelSize) {
      if (TTF_SetFontSize(f.font.get(), pixelSize) != 0) {
        engine::log::write("Text",
                           "cannot set a font to " + std::to_string(pixelSize) + " px [" + TTF_GetError() + "]");
        return nullptr;
      }
      f.pixelSize = pixelSize;
    }
    return f.font.get();
  }
  auto keep = [&](TTF_Font* opened) {
    return fonts_.emplace(face, OpenFont{FontPtr(opened), pixelSize}).first->second.font.get();
  };
  if (face != Face::Regular && face != Face::Bold) {
    const bool hangul = face == Face::Hangul || face == Face::HangulBold;
    // A reference, so that clearing it on failure is remembered. The plain and the bold variant
    // share one path, and one failed open turns off both without logging again for each missing
    // glyph.
    std::string& path = hangul ? hangulPath_ : fallbackPath_;
    if (path.empty()) return nullptr;
    TTF_Font* opened = TTF_OpenFont(path.c_str(), pixelSize);
    if (!opened) {
      engine::log::write(
          "Text", "no fallback font '" + path + "': glyphs outside DejaVu Sans draw as boxes [" + TTF_GetError() + "]");
      path.clear();
      return nullptr;
    }
    // Neither face has a bold of its own: synthesised.
    if (face == Face::FallbackBold || face == Face::HangulBold) TTF_SetFontStyle(opened, TTF_STYLE_BOLD);
    return keep(opened);
  }
  const bool bold = face == Face::Bold;
  TTF_Font* opened = nullptr;
  if (bold && !boldPath_.empty()) {
    opened = TTF_OpenFont(boldPath_.c_str(), pixelSize);
    if (!opened) {
      engine::log::write("Text", "cannot open font '" + boldPath_ + "', bold is synthesised [" + TTF_GetError() + "]");
      boldPath_.clear();
    }
  }
  // Reached for the regular face, and for bold when its own file is unavailable. Bold then opens
  // the regular file a second time, as a separate font, so that the bold style set on it does not
  // show in regular text.
  if (!opened) {
    opened = TTF_OpenFont(regularPath_.c_str(), pixelSize);
    if (!opened) {
      engine::log::write("Text", "cannot open font '" + regularPath_ + "' [" + TTF_GetError() + "]");
      return nullptr;
    }
    if (bold) TTF_SetFontStyle(opened, TTF_STYLE_BOLD);
  }
  return keep(opened);
}

// --- line breaking ---------------------------------------------------------------------------

namespace {

/// Runs split by the face that draws them, with those faces (parallel vectors).
struct ShapedText {
  // Both vectors have one entry per run, and Segment::run indexes either. The font pointers are
  // borrowed from the renderer.
  std::vector<TextRun> runs;
  std::vector<TTF_Font*> fonts;

  int width(int run, const std::string& text) const {
    int w = 0, h = 0;
    // Text that is empty or cannot be measured counts as 0 wide.
    if (text.empty() || TTF_SizeUTF8(fonts[run], text.c_str(), &w, &h) != 0) return 0;
    return w;
  }
};

/// A stretch of one run on one line.
struct Segment {
  int run = 0;
  std::string text;
};
using Line = std::vector<Segment>;

std::size_t utf8Length(const std::string& s, std::size_t at) {
  const auto c = static_cast<unsigned char>(s[at]);
  // The lead byte gives the length: 0xE3 >> 4 is 0xE, so 3 bytes. A stray continuation byte counts
  // as 1, so loops over the text move forward even on malformed input, and the result is cut at
  // the end of the string.
  const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
  return std::min(n, s.size() - at);
}

/// The code point of the `n`-byte sequence at `at`; malformed bytes read as U+FFFD.
Uint32 utf8Decode(const std::string& s, std::size_t at, std::size_t n) {
  const auto c = static_cast<unsigned char>(s[at]);
  if (n == 1) return c < 0x80 ? c : 0xFFFD;
  // The mask keeps the payload bits of the lead byte. For E3 81 82, n is 3 and the mask 0x0F,
  // leaving 3; the next two bytes add 1 and 2 in six-bit steps, which makes 0x3042.
  Uint32 cp = c & (0xFF >> (n + 1));
  for (std::size_t i = 1; i < n; ++i) {
    const auto next = static_cast<unsigned char>(s[at + i]);
    if ((next & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (next & 0x3F);
  }
  return cp;
}

/// Chinese and Japanese script may break between any two characters.
bool breaksAnywhere(Uint32 cp) {
  // Hangul syllables lie outside these ranges, so Korean breaks at blanks as Latin text does.
  return (cp >= 0x2E80 && cp <= 0x9FFF) || (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFF00 && cp <= 0xFFEF) ||
         (cp >= 0x20000 && cp <= 0x2FFFF);
}

/// Closing punctuation, small kana and the long-vowel mark never begin a line; opening
/// brackets never end one (the Japanese line-breaking rules, which Chinese shares).
bool staysWithTheCharacterBefore(Uint32 cp) {
  static constexpr std::u32string_view kClosing =
      U"、。，．・：；？！ー）」』】〕〉》］｝”’ぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶ";
  return kClosing.find(static_cast<char32_t>(cp)) != std::u32string_view::npos;
}
bool staysWithTheCharacterAfter(Uint32 cp) {
  static constexpr std::u32string_view kOpening = U"（「『【〔〈《［｛“‘";
  return kOpening.find(static_cast<char32_t>(cp)) != std::u32string_view::npos;
}

enum class TokenKind { Word, Space, Newline };
struct Token {
  TokenKind kind;
  std::vector<Segment> parts;  // a word may span runs ("a<b>b</b>")
};

/// `keepWords`: Chinese and Japanese break only where the text has a blank, as other scripts.
std::vector<Token> tokenize(const std::vector<TextRun>& runs, bool keepWords) {
  std::vector<Token> tokens;
  bool wordEnded = false;  // the last character allows a break after it
  bool holdsNext = false;  // the last character forbids a break after it
  // `alone`: a break may come before and after the character; `join`: never before it;
  // `hold`: never after it.
  auto push = [&](TokenKind kind, int run, std::string_view piece, bool alone = false, bool join = false,
                  bool hold = false) {
    if (kind == TokenKind::Newline) {
      tokens.push_back({kind, {}});
      holdsNext = false;
      return;
    }
    // In "日本。" the 本 starts a new token, but 。 joins it, giving 日 and 本。. In "「日" the bracket
    // holds the next character, so both stay in one token. A Latin letter breaks from the one
    // before it only when that one was a free-standing character.
    const bool mayBreak = !join && !holdsNext && (alone || wordEnded);
    if (tokens.empty() || tokens.back().kind != kind || mayBreak) tokens.push_back({kind, {}});
    wordEnded = alone && !hold;
    holdsNext = hold;
    auto& parts = tokens.back().parts;
    // A new part starts where the run changes, so a word half in bold stays one token and is not
    // split at the change of style.
    if (!parts.empty() && parts.back().run == run) parts.back().text += piece;
    else parts.push_back({run, std::string(piece)});
  };
  for (int r = 0; r < static_cast<int>(runs.size()); ++r) {
    const std::string& s = runs[r].text;
    for (std::size_t i = 0; i < s.size();) {
      const std::size_t n = utf8Length(s, i);
      const char c = s[i];
      // A carriage return is skipped further down, so CR LF counts as one newline, and a tab
      // becomes a single blank.
      if (c == '\n') push(TokenKind::Newline, r, {});
      else if (c == ' ' || c == '\t') push(TokenKind::Space, r, " ");
      else if (c != '\r') {
        const Uint32 cp = utf8Decode(s, i, n);
        push(TokenKind::Word, r, std::string_view(s).substr(i, n), !keepWords && breaksAnywhere(cp),
             staysWithTheCharacterBefore(cp), staysWithTheCharacterAfter(cp));
      }
      i += n;
    }
  }
  return tokens;
}

/// Greedy line breaking at blanks (and between CJK characters unless `keepWords`); `maxWidth` 0
/// breaks only at newlines. A word wider than a line breaks between characters (`brokeWord`
/// says so). Blanks that end a line are dropped, and so are those that begin a line made by
/// wrapping.
std::vector<Line> breakLines(const ShapedText& shaped, int maxWidth, bool keepWords, bool& brokeWord) {
  brokeWord = false;
  std::vector<Line> lines(1);
  int lineWidth = 0;
  // Blanks wait here until a word follows on the same line. A line break discards them, so they do
  // not add to the width of the line they would have ended.
  std::vector<Segment> pendingSpaces;
  bool continuation = false;  // the current line began by wrapping
  auto widthOf = [&](const std::vector<Segment>& parts) {
    int w = 0;
    for (const Segment& p : parts) w += shaped.width(p.run, p.text);
    return w;
  };
  auto append = [&](const std::vector<Segment>& parts, int width) {
    Line& line = lines.back();
    for (const Segment& p : parts) {
      // Neighbouring pieces of one run are joined again, so that they are later measured and drawn
      // as one string.
      if (!line.empty() && line.back().run == p.run) line.back().text += p.text;
      else line.push_back(p);
    }
    lineWidth += width;
  };
  auto newLine = [&](bool wrapped) {
    lines.emplace_back();
    lineWidth = 0;
    pendingSpaces.clear();
    continuation = wrapped;
  };

  for (const Token& token : tokenize(shaped.runs, keepWords)) {
    if (token.kind == TokenKind::Newline) {
      newLine(false);
      continue;
    }
    if (token.kind == TokenKind::Space) {
      pendingSpaces.insert(pendingSpaces.end(), token.parts.begin(), token.parts.end());
      continue;
    }
    const bool lineEmpty = lines.back().empty();
    if (lineEmpty && continuation) pendingSpaces.clear();
    const int spaceWidth = widthOf(pendingSpaces), wordWidth = widthOf(token.parts);
    // With a limit of 100, a line at 60, a blank of 5 and a word of 40 make 105, so the word wraps
    // and the blank is dropped. A word of 35 just fits. An empty line is not wrapped, as that
    // would leave a blank line above.
    if (maxWidth > 0 && !lineEmpty && lineWidth + spaceWidth + wordWidth > maxWidth) {
      newLine(true);
    } else {
      // Blanks after a newline in the text are kept here as an indent.
      append(pendingSpaces, spaceWidth);
      pendingSpaces.clear();
    }
    if (maxWidth == 0 || lineWidth + wordWidth <= maxWidth) {
      append(token.parts, wordWidth);
      continue;
    }
    brokeWord = true;
    for (const Segment& part : token.parts) {
      for (std::size_t i = 0; i < part.text.size();) {
        const std::size_t n = utf8Length(part.text, i);
        const Segment glyph{part.run, part.text.substr(i, n)};
        const int w = shaped.width(glyph.run, glyph.text);
        // A line takes at least one character, even one wider than the limit. Without the test for
        // a used line, such a character would first leave an empty line behind.
        if (lineWidth > 0 && lineWidth + w > maxWidth) newLine(true);
        append({glyph}, w);
        i += n;
      }
    }
  }
  for (Line& line : lines) {
    // Blanks enter a line only ahead of a word, so what is trimmed here is an indent whose word
    // had to move to the next line.
    while (!line.empty()) {
      std::string& t = line.back().text;
      while (!t.empty() && t.back() == ' ') t.pop_back();
      if (!t.empty()) break;
      line.pop_back();
    }
  }
  return lines;
}

/// Splits `styled` where the drawing face changes: `fallback(bold, codepoint)` is the face
/// that draws what the primary faces lack (nullptr when none has it).
ShapedText shape(const std::vector<TextRun>& styled, TTF_Font* regular, TTF_Font* bold,
                 const std::function<TTF_Font*(bool bold, Uint32 codepoint)>& fallback) {
  ShapedText shaped;
  for (const TextRun& run : styled) {
    // Without a bold font, bold runs are drawn with the regular one.
    TTF_Font* primary = run.bold && bold ? bold : regular;
    for (std::size_t i = 0; i < run.text.size();) {
      const std::size_t n = utf8Length(run.text, i);
      const Uint32 cp = utf8Decode(run.text, i, n);
      TTF_Font* face = primary;
      // ASCII stays with the primary face without a lookup. Other characters change face only when
      // a fallback really has the glyph.
      if (cp > 0x7F && !TTF_GlyphIsProvided32(primary, cp)) {
        if (TTF_Font* other = fallback(run.bold, cp)) face = other;
      }
      const TextRun* last = shaped.runs.empty() ? nullptr : &shaped.runs.back();
      // Where the primary face lacks あ, "aあb" becomes three runs: primary, fallback, primary. The
      // style is compared too, so two runs that share a face are not merged.
      if (!last || shaped.fonts.back() != face || !(last->color == run.color) || last->bold != run.bold ||
          last->link != run.link) {
        shaped.runs.push_back({"", run.color, run.bold, run.link});
        shaped.fonts.push_back(face);
      }
      shaped.runs.back().text.append(run.text, i, n);
      i += n;
    }
  }
  return shaped;
}

// --- rasterising ---------------------------------------------------------------------------

/// Straight-alpha "over" of `src` (RGBA32) at (dx, dy) onto `pixels`, scaled by `alpha`.
void composite(std::vector<std::uint8_t>& pixels, int width, int height, const SDL_Surface& src, int dx, int dy,
               float alpha) {
  const auto* row0 = static_cast<const std::uint8_t*>(src.pixels);
  for (int y = 0; y < src.h; ++y) {
    // Rows and columns outside the buffer are skipped, which is what clips a label larger than its
    // texture.
    const int ty = dy + y;
    if (ty < 0 || ty >= height) continue;
    const std::uint8_t* s = row0 + static_cast<std::size_t>(y) * src.pitch;
    for (int x = 0; x < src.w; ++x, s += 4) {
      const int tx = dx + x;
      if (tx < 0 || tx >= width || s[3] == 0) continue;
      std::uint8_t* d = &pixels[(static_cast<std::size_t>(ty) * width + tx) * 4];
      const float sa = static_cast<float>(s[3]) / 255.0f * alpha, da = static_cast<float>(d[3]) / 255.0f;
      // The colours are not premultiplied, so the weighted sum is divided by the resulting alpha.
      // A source alpha of 128 at `alpha` 0.5 over an empty pixel gives about 0.251: the colour
      // comes out unchanged and the stored alpha is 64.
      const float oa = sa + da * (1 - sa);
      // Nothing visible on either side would mean dividing by zero.
      if (oa <= 0) continue;
      for (int c = 0; c < 3; ++c)
        d[c] = static_cast<std::uint8_t>(std::lround((s[c] * sa + d[c] * da * (1 - sa)) / oa));
      d[3] = static_cast<std::uint8_t>(std::lround(oa * 255.0f));
    }
  }
}

Uint8 toByte(float channel) { return static_cast<Uint8>(std::lround(std::clamp(channel, 0.0f, 1.0f) * 255.0f)); }

/// Adds a link box, merged with the previous one when it continues it on the same line.
void addLinkBox(std::vector<engine::TextLayout::Link>& links, const std::string& id, engine::Rect box) {
  if (!links.empty()) {
    engine::TextLayout::Link& last = links.back();
    // Exact comparison works because the boxes are built from whole pixels: one at x 10 and 30
    // wide is continued by one at x 40. A link that changes colour or face midway thus keeps one
    // box per line.
    if (last.id == id && last.box.y == box.y && last.box.x + last.box.w == box.x) {
      last.box.w += box.w;
      return;
    }
  }
  links.push_back({id, box});
}

}  // namespace

/// A label laid out and measured, not yet drawn.
struct SdlTextRenderer::Measured {
  // The lines refer to these runs by index, so the two belong together.
  ShapedText shaped;
  std::vector<Line> lines;
  std::vector<int> lineWidths;
  int width = 0, height = 0;  ///< of the whole text, in pixels
  int ascent = 0, lineHeight = 0;
  float lineStep = 0;
  bool fitsBox = true;
};

bool SdlTextRenderer::measure(const std::string& text, const engine::TextStyle& style, engine::Vec2 boxPixels,
                              float pixelScale, Measured& out) {
  const int pixelSize = std::clamp(static_cast<int>(std::lround(style.fontSize * pixelScale)), 1, 2000);
  TTF_Font* regular = font(pixelSize, Face::Regular);
  // `out` keeps its defaults here, so fits() says yes for empty text or a missing regular font.
  if (!regular || text.empty()) return false;

  // Split runs where DejaVu lacks a glyph that the fallback face has (CJK).
  const std::vector<TextRun> styled = style.rich ? parseRichText(text, style.color, style.bold)
                                                 : std::vector<TextRun>{{text, style.color, style.bold, ""}};
  const bool anyBold = std::any_of(styled.begin(), styled.end(), [](const TextRun& r) { return r.bold; });
  TTF_Font* bold = anyBold ? font(pixelSize, Face::Bold) : nullptr;
  out.shaped = shape(styled, regular, bold, [&](bool isBold, Uint32 cp) { return fallbackFor(pixelSize, isBold, cp); });
  // 0 tells breakLines() to break at newlines alone, as when wrapping is off or the box has no
  // usable width.
  const int maxWidth = style.wrap && boxPixels.x >= 1 ? static_cast<int>(boxPixels.x) : 0;
  bool brokeWord = false;
  out.lines = breakLines(out.shaped, maxWidth, style.keepWords, brokeWord);

  // The line holds the tallest face used (the fallback reaches higher than DejaVu).
  int ascent = TTF_FontAscent(regular), descent = TTF_FontHeight(regular) - ascent;
  for (TTF_Font* f : out.shaped.fonts) {
    ascent = std::max(ascent, TTF_FontAscent(f));
    descent = std::max(descent, TTF_FontHeight(f) - TTF_FontAscent(f));
  }
  out.ascent = ascent;
  out.lineHeight = ascent + descent;
  // The step comes from the regular face alone, so a fallback glyph makes the line box taller
  // without spreading the lines.
  out.lineStep = static_cast<float>(TTF_FontLineSkip(regular)) * style.lineSpacing;

  out.lineWidths.clear();
  out.width = 0;
  for (const Line& line : out.lines) {
    int w = 0;
    // Measured again on the joined text, since kerning can make it differ from the sum of the
    // pieces that breakLines() added up.
    for (const Segment& s : line) w += out.shaped.width(s.run, s.text);
    out.lineWidths.push_back(w);
    out.width = std::max(out.width, w);
  }
  // There is at least one line, so the subtraction cannot wrap round. Three lines with a step of
  // 18.6 and a height of 19 give ceil(37.2) + 19 = 57.
  out.height = static_cast<int>(std::ceil(out.lineStep * static_cast<float>(out.lines.size() - 1))) + out.lineHeight;
  // A box side below 1 sets no limit, and half a pixel is allowed for rounding. A word that had to
  // be cut counts as not fitting, even if the cut lines stay inside the box.
  out.fitsBox = !brokeWord && (boxPixels.x < 1 || static_cast<float>(out.width) <= boxPixels.x + 0.5f) &&
                (boxPixels.y < 1 || static_cast<float>(out.height) <= boxPixels.y + 0.5f);
  // Text of blanks alone has no width, so there is nothing to draw, though fitsBox is already set.
  return out.width > 0 && out.height > 0;
}

bool SdlTextRenderer::fits(const std::string& text, const engine::TextStyle& style, engine::Vec2 boxPixels,
                           float pixelScale) {
  Measured measured;
  measure(text, style, boxPixels, pixelScale, measured);
  return measured.fitsBox;
}

std::shared_ptr<engine::TextLayout> SdlTextRenderer::layout(const std::string& text, const engine::TextStyle& style,
                                                            engine::Vec2 boxPixels, float pixelScale) {
  ++layoutCount_;
  // A layout may outlive this renderer. Its deleter holds a weak reference and touches the factory
  // only while alive_ still exists.
  std::weak_ptr<char> alive = alive_;
  engine::TextureFactory* factory = &textures_;
  std::shared_ptr<engine::TextLayout> result(new engine::TextLayout, [alive, factory](engine::TextLayout* l) {
    if (l->texture && !alive.expired()) factory->destroyTexture(l->texture);
    delete l;
  });
  Measured m;
  // The caller gets a layout without a texture rather than a null pointer.
  if (!measure(text, style, boxPixels, pixelScale, m)) return result;

  const int texW = std::min(m.width, kMaxTextureSide), texH = std::min(m.height, kMaxTextureSide);
  // Zeroed pixels are fully transparent, which is what composite() blends the first glyphs onto.
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(texW) * texH * 4, 0);
  for (std::size_t l = 0; l < m.lines.size(); ++l) {
    // Lines are aligned within the widest line, not the box: in a text 100 wide, a centred line of
    // 61 starts at 39 / 2 = 19.
    int x = style.hAlign == engine::HAlign::Left     ? 0
            : style.hAlign == engine::HAlign::Center ? (m.width - m.lineWidths[l]) / 2
                                                     : m.width - m.lineWidths[l];
    // Rounded from the line's index instead of adding up rounded steps, so errors do not grow: a
    // step of 18.6 gives 0, 19, 37.
    const int top = static_cast<int>(std::lround(m.lineStep * static_cast<float>(l)));
    for (const Segment& segment : m.lines[l]) {
      const TextRun& run = m.shaped.runs[segment.run];
      TTF_Font* face = m.shaped.fonts[segment.run];
      const int w = m.shaped.width(segment.run, segment.text);
      if (!run.link.empty())
        addLinkBox(
            result->links, run.link,
            {static_cast<float>(x), static_cast<float>(top), static_cast<float>(w), static_cast<float>(m.lineHeight)});
      // Drawn at full alpha, because composite() applies the run's own alpha. Setting it here as
      // well would apply it twice.
      const SDL_Color color{toByte(run.color.r), toByte(run.color.g), toByte(run.color.b), 255};
      SdlSurfacePtr rendered(TTF_RenderUTF8_Blended(face, segment.text.c_str(), color));
      // composite() reads bytes in R, G, B, A order, which this format gives on any byte order.
      SdlSurfacePtr rgba(rendered ? SDL_ConvertSurfaceFormat(rendered.get(), SDL_PIXELFORMAT_RGBA32, 0) : nullptr);
      // Faces differ in ascent: they share the baseline.
      if (rgba)
        composite(pixels, texW, texH, *rgba, x, top + m.ascent - TTF_FontAscent(face),
                  std::clamp(run.color.a, 0.0f, 1.0f));
      // Moves on even if the piece could not be drawn, so the rest of the line and its link boxes
      // keep their places.
      x += w;
    }
  }

  result->width = texW;
  result->height = texH;
  result->fitsBox = m.fitsBox;
  result->texture = textures_.createTexture(texW, texH, pixels.data());
  return result;
}

}  // namespace platform

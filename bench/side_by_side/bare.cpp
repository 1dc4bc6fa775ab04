// The yardstick the game is measured against: the least an SDL2 program must do to show one
// 256 px sprite and one label every frame, through the same kind of renderer the game uses (a
// window's, chosen by SDL_RENDER_DRIVER, or SDL's software renderer on a surface when headless).
// After the last frame it reads one pixel back, so the frame is really finished, and exits.
//
//   side_by_side_bare [--headless] [--size WxH] [--frames N] --sprite FILE.png --font FILE.ttf
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

int fail(const char* what, const char* why) {
  std::fprintf(stderr, "side_by_side_bare: %s [%s]\n", what, why);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  bool headless = false;
  int width = 540, height = 960;
  long frames = 1;
  std::string sprite, font;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--headless") {
      headless = true;
    } else if (arg == "--size" && hasValue) {
      if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0)
        return fail("bad --size", argv[i]);
    } else if (arg == "--frames" && hasValue) {
      if (std::sscanf(argv[++i], "%ld", &frames) != 1 || frames < 1) return fail("bad --frames", argv[i]);
    } else if (arg == "--sprite" && hasValue) {
      sprite = argv[++i];
    } else if (arg == "--font" && hasValue) {
      font = argv[++i];
    } else {
      return fail("usage: side_by_side_bare [--headless] [--size WxH] [--frames N] --sprite FILE --font FILE",
                  arg.c_str());
    }
  }
  if (sprite.empty() || font.empty()) return fail("need --sprite and --font", "");

  if (SDL_Init(headless ? SDL_INIT_EVENTS : SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
    return fail("SDL_Init", SDL_GetError());
  SDL_Window* window = nullptr;
  SDL_Surface* target = nullptr;
  SDL_Renderer* renderer = nullptr;
  if (headless) {
    target = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    if (!target) return fail("surface", SDL_GetError());
    renderer = SDL_CreateSoftwareRenderer(target);
  } else {
    window = SDL_CreateWindow("side_by_side_bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                              SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) return fail("window", SDL_GetError());
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
  }
  if (!renderer) return fail("renderer", SDL_GetError());

  SDL_Texture* image = IMG_LoadTexture(renderer, sprite.c_str());
  if (!image) return fail("sprite", IMG_GetError());
  SDL_SetTextureScaleMode(image, SDL_ScaleModeLinear);
  if (TTF_Init() != 0) return fail("TTF_Init", TTF_GetError());
  TTF_Font* face = TTF_OpenFont(font.c_str(), 36);
  if (!face) return fail("font", TTF_GetError());
  SDL_Surface* glyphs = TTF_RenderUTF8_Blended(face, "Moolark", SDL_Color{0, 0, 0, 255});
  if (!glyphs) return fail("text", TTF_GetError());
  SDL_Texture* label = SDL_CreateTextureFromSurface(renderer, glyphs);
  if (!label) return fail("text texture", SDL_GetError());

  // The sprite fits a 256 px box, as a game draws its art at the size of the screen.
  int w = 0, h = 0;
  SDL_QueryTexture(image, nullptr, nullptr, &w, &h);
  const float fit = 256.0f / static_cast<float>(std::max(w, h));
  const int spriteW = static_cast<int>(static_cast<float>(w) * fit),
            spriteH = static_cast<int>(static_cast<float>(h) * fit);
  const SDL_Rect spriteBox{(width - spriteW) / 2, (height - spriteH) / 2, spriteW, spriteH};
  const SDL_Rect labelBox{(width - glyphs->w) / 2, height / 4, glyphs->w, glyphs->h};
  for (long frame = 0; frame < frames; ++frame) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      if (event.type == SDL_QUIT) frame = frames;
    }
    SDL_SetRenderDrawColor(renderer, 255, 255, 255, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, image, nullptr, &spriteBox);
    SDL_RenderCopy(renderer, label, nullptr, &labelBox);
    SDL_RenderPresent(renderer);
  }
  Uint32 pixel = 0;
  const SDL_Rect one{width / 2, height / 2, 1, 1};
  SDL_RenderReadPixels(renderer, &one, SDL_PIXELFORMAT_RGBA32, &pixel, 4);

  SDL_DestroyTexture(label);
  SDL_FreeSurface(glyphs);
  TTF_CloseFont(face);
  TTF_Quit();
  SDL_DestroyTexture(image);
  SDL_DestroyRenderer(renderer);
  if (target) SDL_FreeSurface(target);
  if (window) SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}

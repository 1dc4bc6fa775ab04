// moolark_sfx: renders the game's sound clips from their recipes.
//   moolark_sfx --list             the clip paths, one a line
//   moolark_sfx CLIP OUTPUT.ogg    renders one clip, e.g. `moolark_sfx sfx/moo out/moo.ogg`
#include <cstdio>
#include <string>

#include "Clips.h"
#include "OggFile.h"

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--list") {
    for (const auto& r : sfx::clipRecipes()) std::printf("%s\n", r.path.c_str());
    return 0;
  }
  if (argc != 3) {
    std::fprintf(stderr, "sfx: usage: moolark_sfx --list | moolark_sfx CLIP OUTPUT.ogg\n");
    return 2;
  }
  const sfx::ClipRecipe* recipe = sfx::findRecipe(argv[1]);
  if (!recipe) {
    std::fprintf(stderr, "sfx: unknown clip '%s' (moolark_sfx --list names them)\n", argv[1]);
    return 2;
  }
  std::string error;
  if (!sfx::writeOgg(recipe->render(), argv[2], &error)) {
    std::fprintf(stderr, "sfx: clip '%s' to '%s': %s\n", argv[1], argv[2], error.c_str());
    return 1;
  }
  return 0;
}

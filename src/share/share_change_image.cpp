/*
 * Puts the sprite of the chosen animal, taken from sp_list by its number, on share_image when the
 * component starts.
 */
#include "share/share_change_image.h"

#include <string>

#include "engine/Log.h"
#include "game/GlobalObserver.h"

void share_change_image::Start() {
  if (!share_image || sp_list.empty()) return;
  const int number = GlobalStats::GlobalObserver::numeric_value;
  std::size_t index = 0;
  // Numbers count from 1 and indexes from 0: with 12 sprites, number 12 takes index 11, while 0 or
  // 13 keeps index 0, which exists because an empty list has already returned.
  if (number >= 1 && number <= static_cast<int>(sp_list.size())) {
    index = static_cast<std::size_t>(number - 1);
  } else {
    // Matches the game screen, which shows the first animal for such a number.
    engine::log::write("share_change_image",
                       "animal number " + std::to_string(number) + " has no picture; showing the first");
  }
  share_image->sprite = sp_list[index];
}

void share_change_image::reflect(engine::TypeBuilder<share_change_image>& t) {
  t.field("share_image", &share_change_image::share_image).field("sp_list", &share_change_image::sp_list);
}

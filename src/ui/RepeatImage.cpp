/*
 * Builds one tile from the node's sprite as a scene root, clones it along world z, then hangs the
 * clones and the tile under the node. While the tile is a root its local position is its world
 * position, so copies are placed in world units and keepWorld preserves that. Without a sprite
 * renderer or a scene, Awake logs and adds nothing.
 */
#include "ui/RepeatImage.h"

#include <cmath>
#include <limits>
#include <memory>

#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Scene.h"

void RepeatImage::Awake() {
  engine::Node& self = node();
  sprite = self.getComponent<engine::SpriteRenderer>();
  engine::Scene* scene = self.scene();
  if (!sprite || !scene) {
    engine::log::write("RepeatImage", "no sprite renderer to repeat on '" + self.path() + "'");
    return;
  }
  const engine::Vec3 s = sprite->bounds().size;
  const engine::Vec3 k = self.localScale();
  // A world depth of 3 at local z scale 2 gives a spacing of 1.5, while the count below still
  // comes from 3.
  const float tileDepth = s.z / k.z;  // only the depth of the tile size is used

  const engine::Vec3 origin = self.worldPosition();
  auto made = std::make_unique<engine::Node>(self.name() + "_tile");
  made->setLocalPosition(origin);
  made->layout().rotation = self.worldRotation();
  auto* renderer = made->addComponent<engine::SpriteRenderer>();
  renderer->sprite = sprite->sprite;
  renderer->axis = sprite->axis;  // the facing is this runtime's part of the world rotation
  engine::Node* tile = scene->addRoot(std::move(made));

  // std::nearbyint rounds halves to even in the default rounding mode.
  const double rounded = std::nearbyint(static_cast<double>(s.z));
  long long count = 0;
  if (std::isfinite(rounded) && std::fabs(rounded) * 1000 <= std::numeric_limits<int>::max())
    count = static_cast<long long>(rounded) * 1000;
  else
    engine::log::write("RepeatImage",
                       "depth " + std::to_string(s.z) + " of '" + self.path() + "' is too large to repeat");
  // The tile itself is copy 0, so a count of 0 adds no clones and still leaves one.
  for (long long i = 1; i < count; ++i) {
    std::unique_ptr<engine::Node> copy = tile->clone();
    copy->setLocalPosition(origin + engine::Vec3{0, 0, tileDepth * static_cast<float>(i)});
    self.addChild(std::move(copy), /*keepWorld=*/true);
  }
  tile->setParent(&self, /*keepWorld=*/true);
  sprite->enabled = false;
}

void RepeatImage::reflect(engine::TypeBuilder<RepeatImage>& t) { t.field("sprite", &RepeatImage::sprite); }

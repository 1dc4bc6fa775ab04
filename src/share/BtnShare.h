#pragma once
// A self-contained share button: shares its own fixed picture with a short brag text (no
// time in it) and a store link of its own.
#include <memory>
#include <string>

#include "engine/Component.h"
#include "engine/Reflect.h"
#include "engine/Texture.h"

class BtnShare : public engine::Component {
 public:
  /// The picture this button shares; set in the scene data.
  std::shared_ptr<engine::Texture> tex;
  /// The short web link to the store page that ends the text; a setting.
  std::string storeLink;

  void Start() override;
  void OnClick();

  /// The "share" text, the "appName" text, "#fennowick", a blank and `link`, with nothing between.
  static std::string shareText(const std::string& link);

  static void reflect(engine::TypeBuilder<BtnShare>& t);
};

#pragma once
// Fills lists of labels from the global XML text source before its first frame, each label
// named with its key: plain labels first, then rich ones, in list order.
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/Reflect.h"
#include "engine/Ui.h"

namespace DTools {

/// One label and its key.
struct Localized {
  virtual ~Localized() = default;
  std::string key;
  /// Sets the label's text to the global source's text for `key`.
  virtual void Localize() = 0;

 protected:
  static void fill(engine::Text* label, const std::string& key);
};

struct LocalizedText : Localized {
  engine::Ref<engine::Text> text;  ///< a plain label
  void Localize() override { fill(text.get(), key); }
  static void reflect(engine::TypeBuilder<LocalizedText>& t) {
    t.field("key", &LocalizedText::key).field("text", &LocalizedText::text);
  }
};

struct LocalizedTextMP : Localized {
  engine::Ref<engine::Text> text;  ///< a rich label
  void Localize() override { fill(text.get(), key); }
  static void reflect(engine::TypeBuilder<LocalizedTextMP>& t) {
    t.field("key", &LocalizedTextMP::key).field("text", &LocalizedTextMP::text);
  }
};

class GUILocalizationTool : public engine::Component {
 public:
  std::vector<LocalizedText> localizedTexts;
  std::vector<LocalizedTextMP> localizedTextMPs;

  void Start() override;
  static void reflect(engine::TypeBuilder<GUILocalizationTool>& t);
};

}  // namespace DTools

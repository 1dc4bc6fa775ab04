#pragma once
// Fills the label on its node from an XML text source before its first frame: `code` is the
// key, or, with substitution rules, the template whose pieces the rules replace.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/Reflect.h"
#include "engine/Ui.h"
#include "localisation/DTextSource.h"

namespace DTools {

class DLocalizeMe : public engine::Component {
 public:
  /// One rule: every occurrence of `code` becomes the special result named `result`, or
  /// else the text of key `result`.
  struct Substitute {
    using Result = std::function<std::string()>;
    /// Registered special results, shared by all rules; absent until the first registration,
    /// and again once the runtime current at that registration has ended (one made with no
    /// runtime lasts until it is removed).
    static inline std::optional<std::map<std::string, Result>> SpecialResults;

    std::string code;
    std::string result;

    /// Registers `funcReplace` under `match`, replacing what is there; an empty function
    /// removes the registration.
    static void RegisterSpecial(const std::string& match, Result funcReplace);
    /// `input` with every occurrence of `code` replaced (left to right, not overlapping, the
    /// replacement not scanned again). `textSource` absent: the global source.
    std::string Apply(DTextSource* textSource, const std::string& input) const;

    static void reflect(engine::TypeBuilder<Substitute>& t);
  };

  engine::Ref<DTextSource> textSource;  ///< absent: the global source
  std::string code;
  std::vector<Substitute> substitutes;
  bool testedForTextComponent = false;
  bool hasTextComponent = false;
  bool isTextPro = false;
  engine::Ref<engine::Text> localizedText;
  engine::Ref<engine::Text> localizedTextPro;

  /// Fills the label; may be called again to refill it.
  void Init();
  void Start() override { Init(); }

  static void reflect(engine::TypeBuilder<DLocalizeMe>& t);

 private:
  void SetLocalizedText(const std::string& text);
};

}  // namespace DTools

#pragma once
// A multilingual text table read from an XML text resource, answering texts by (composite)
// key in one language. The root's direct children are the entries; the first child's
// attributes name the columns: language codes ("EN", "RU", ...) and extra-key columns.
//
//   <texts>
//     <title EN="Welcome" RU="Привет" screen="menu"/>   key [title], menu
//   </texts>
//
// Loads on the first request (or Init) and then serves from memory. A missing or malformed
// resource is logged and leaves the source unloaded, so the next request tries again.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/Component.h"
#include "engine/Reflect.h"

namespace DTools {

class DTextSource : public engine::Component {
 public:
  /// The parts of a key: for a loaded entry the element name, then the extra-key values.
  class Key {
   public:
    /// A key without a part list: equal to no key, its text form is "".
    Key() = default;
    Key(std::string part) : _allKeys(std::vector<std::string>{std::move(part)}) {}
    /// All parts, in order (copied).
    Key(std::vector<std::string> parts) : _allKeys(std::move(parts)) {}

    /// The key's own part list; a key without one reads as an empty list.
    operator const std::vector<std::string>&() const;
    /// "" without parts; else "[first]" then ", part" for each further part: "[title], menu".
    std::string ToString() const;

    /// Equality and hash of keys: the same parts in the same order, compared ordinally.
    class EqualityComparer {
     public:
      static bool Equals(const Key& x, const Key& y);
      /// 19, then for each part: value * 31 + the part's string hash, wrapping in 32 bits.
      static std::int32_t GetHashCode(const Key& obj);
      /// The string hash: 32-bit FNV-1a over the UTF-8 bytes, the same on every run and platform.
      static std::uint32_t stringHash(std::string_view s);

      bool operator()(const Key& x, const Key& y) const { return Equals(x, y); }
      std::size_t operator()(const Key& k) const { return static_cast<std::uint32_t>(GetHashCode(k)); }
    };

    std::optional<std::vector<std::string>> _allKeys;
  };

  using Dictionary = std::unordered_map<Key, std::string, Key::EqualityComparer, Key::EqualityComparer>;

  static constexpr const char* DEFAULT_LANGUAGE_CODE = "EN";

  /// Device language name -> code, in this order. Only these six codes are languages.
  std::vector<std::pair<std::string, std::string>> _SystemLanguagesToCodes{
      {"English", "EN"},  {"Russian", "RU"}, {"ChineseSimplified", "CN"},
      {"Japanese", "JP"}, {"German", "DE"},  {"Portuguese", "PT"}};
  /// Absent until the first load; replaced by each load.
  std::optional<Dictionary> dictionary;
  std::string resource;
  std::vector<std::string> extraKeys;
  std::vector<std::string> languageCodes;
  std::string language;
  bool runtimeLanguageDefinition = true;
  bool inited = false;

  /// Loads the table unless it is loaded and `forced` is false.
  void Init(bool forced = false);
  /// Switches to `other` and reloads; a code the resource lacks ends as "EN".
  void ChangeLanguage(const std::string& other);
  /// The text for the key of parts `key`, then `moreKeys`; "" and a logged error when missing.
  std::string GetLocalText(const std::string& key, const std::vector<std::string>& moreKeys = {});
  /// The text of the entry at `index` in load order; "" outside 0..KeysTotal()-1.
  std::string GetLocalText(int index);
  /// Loaded entries; 0 before the first load. Does not load.
  int KeysTotal() const;

  /// Builds the table from the XML document `xml` for `language` (steps after reading the
  /// resource). False, with a line naming `resourceName` and the place, when `xml` is not
  /// well-formed; the table is then left as it was.
  bool loadXml(std::string_view xml, std::string_view resourceName);

  static void reflect(engine::TypeBuilder<DTextSource>& t) { reflectFields(t); }
  /// The scene-data fields, shared with the derived sources.
  template <class T>
  static void reflectFields(engine::TypeBuilder<T>& t) {
    t.field("resource", &DTextSource::resource)
        .field("language", &DTextSource::language)
        .field("runtimeLanguageDefinition", &DTextSource::runtimeLanguageDefinition);
  }

 private:
  std::string GetLocalText(const Key& key);
  /// The code of the device language, or "" when it has none.
  std::string codeOf(const std::string& deviceLanguage) const;
  bool isLanguageCode(std::string_view name) const;

  // Texts in load order, pointing into `dictionary` (node-based: stable across rehashing).
  std::vector<const std::string*> order_;
};

}  // namespace DTools

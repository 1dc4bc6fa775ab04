/*
 * Turns an XML text resource into a table of texts for one language and answers lookups by key or
 * by index. Init settles the language and fetches the resource; loadXml checks the document, sorts
 * its columns into languages and extra key parts, and fills a new dictionary that replaces the old
 * one only at the end. order_ points into that dictionary, so the two must change together.
 * Lookups by string or index call Init first, so the first of them loads the texts.
 */
#include "localisation/DTextSource.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstring>

#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Runtime.h"

namespace DTools {
namespace {

constexpr const char* kDuplicates = "В словаре локализации есть дубликаты! Они будут пропущены.";
constexpr const char* kUnknownLanguage = "Язык сменён на неизвестый, будет использован язык по умолчанию.";
constexpr const char* kMissingKey = "Не найден ключ локализации: ";

struct TextPosition {
  int line = 1, column = 1;
};

/// Line and column (in characters, from 1) of byte `offset` of UTF-8 `text`.
TextPosition positionOf(std::string_view text, std::size_t offset) {
  TextPosition at;
  offset = std::min(offset, text.size());
  for (std::size_t i = 0; i < offset; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      ++at.line;
      at.column = 1;
    } else if ((c & 0xC0) != 0x80) {  // continuation bytes belong to the character before
      ++at.column;
    }
  }
  return at;
}

std::string placeText(std::string_view text, std::size_t offset) {
  const TextPosition at = positionOf(text, offset);
  return "line " + std::to_string(at.line) + ", column " + std::to_string(at.column);
}

/// An attribute value written back as XML text: &, < and > as entities, all else as it is.
std::string asXmlText(const char* value) {
  // The parser has already decoded the entities, so this puts them back: a value read as "a & b"
  // becomes "a &amp; b". Extra key parts pass through here too, so a lookup must give them in the
  // escaped form.
  std::string out;
  out.reserve(std::strlen(value));
  for (const char* p = value; *p; ++p) {
    switch (*p) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += *p;
    }
  }
  return out;
}

/// XML allows an attribute name once per element; the parser itself does not check it.
/// Returns the first element that repeats one, or an empty node.
pugi::xml_node repeatedAttributeIn(pugi::xml_node root, std::string* name) {
  // Visits a node, then its children, then its next sibling; after a last sibling it climbs until
  // a parent has another one. It never steps to a sibling of root.
  for (pugi::xml_node node = root; node;) {
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
      for (pugi::xml_attribute b = a.next_attribute(); b; b = b.next_attribute())
        if (std::strcmp(a.name(), b.name()) == 0) {
          *name = a.name();
          return node;
        }
    // Depth first without recursion: a deeply nested document must not exhaust the stack.
    if (node.first_child()) {
      node = node.first_child();
      continue;
    }
    while (node != root && !node.next_sibling()) node = node.parent();
    // Back at root, or root has no children: every node has been seen.
    if (node == root) break;
    node = node.next_sibling();
  }
  return {};
}

}  // namespace

// --- Key --------------------------------------------------------------------------------------

DTextSource::Key::operator const std::vector<std::string>&() const {
  // Static because a reference is returned, which must stay valid after the call.
  static const std::vector<std::string> none;
  return _allKeys ? *_allKeys : none;
}

std::string DTextSource::Key::ToString() const {
  // The first part stands in brackets and the others follow: parts "hello" and "one" give
  // "[hello], one".
  if (!_allKeys || _allKeys->empty()) return "";
  std::string out = "[" + _allKeys->front() + "]";
  for (std::size_t i = 1; i < _allKeys->size(); ++i) out += ", " + (*_allKeys)[i];
  return out;
}

bool DTextSource::Key::EqualityComparer::Equals(const Key& x, const Key& y) {
  // Compares the parts themselves, in order. A key without a part list equals nothing, not even
  // another such key.
  return x._allKeys && y._allKeys && *x._allKeys == *y._allKeys;
}

std::uint32_t DTextSource::Key::EqualityComparer::stringHash(std::string_view s) {
  // This is 32-bit FNV-1a: each byte is mixed in by xor before the multiplication.
  std::uint32_t h = 2166136261u;
  for (const char c : s) {
    // Without the cast, a byte above 127 could be sign-extended and change the upper bits as well.
    h ^= static_cast<unsigned char>(c);
    h *= 16777619u;
  }
  return h;
}

std::int32_t DTextSource::Key::EqualityComparer::GetHashCode(const Key& obj) {
  std::uint32_t h = 19;  // unsigned: the arithmetic wraps instead of overflowing
  // Multiplying before each addition makes the order of the parts count. A key without a part list
  // keeps the starting value.
  if (obj._allKeys)
    for (const std::string& part : *obj._allKeys) h = h * 31u + stringHash(part);
  return static_cast<std::int32_t>(h);
}

// --- loading ------------------------------------------------------------------------------

std::string DTextSource::codeOf(const std::string& deviceLanguage) const {
  for (const auto& [name, code] : _SystemLanguagesToCodes)
    if (name == deviceLanguage) return code;
  // The empty string tells Init that the device language has no code, and Init then takes the
  // default.
  return "";
}

bool DTextSource::isLanguageCode(std::string_view name) const {
  return std::any_of(_SystemLanguagesToCodes.begin(), _SystemLanguagesToCodes.end(),
                     [&](const auto& entry) { return entry.second == name; });
}

void DTextSource::Init(bool forced) {
  // A successful load makes later plain calls cheap. After a failed first load inited is still
  // false, so the next lookup tries again.
  if (inited && !forced) return;
  engine::Runtime& runtime = engine::Runtime::get();
  if (runtimeLanguageDefinition) {
    language = codeOf(runtime.system().deviceLanguage());
    if (language.empty()) language = DEFAULT_LANGUAGE_CODE;
  }
  const auto text = runtime.resources().text(resource);
  if (!text) {
    engine::log::write("DTextSource", "cannot load the texts '" + resource + "' [no such text resource]");
    return;
  }
  loadXml(text->text, resource);
}

bool DTextSource::loadXml(std::string_view xml, std::string_view resourceName) {
  const std::string name(resourceName);
  pugi::xml_document doc;
  // load_buffer parses a copy, so xml stays as it was and the parser's offsets can be turned into
  // lines and columns of it.
  const pugi::xml_parse_result parsed =
      doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!parsed) {
    engine::log::write("DTextSource", "cannot parse the texts '" + name + "' at " +
                                          placeText(xml, static_cast<std::size_t>(parsed.offset)) + " [" +
                                          parsed.description() + "]");
    return false;
  }
  const pugi::xml_node root = doc.document_element();
  std::string repeated;
  if (const pugi::xml_node at = repeatedAttributeIn(root, &repeated)) {
    engine::log::write("DTextSource", "cannot parse the texts '" + name + "' at " +
                                          placeText(xml, static_cast<std::size_t>(at.offset_debug())) +
                                          " [attribute '" + repeated + "' given twice]");
    // No column list or dictionary has been touched up to here, so a rejected document leaves the
    // earlier ones in place.
    return false;
  }
  const auto lineOf = [&](pugi::xml_node node) {
    return std::to_string(positionOf(xml, static_cast<std::size_t>(node.offset_debug())).line);
  };

  languageCodes.clear();
  extraKeys.clear();
  // The first element under the root defines the columns for the whole document. If it is <hello
  // form="one" EN="Hi"> and EN is a known code, EN becomes a language and form an extra key part.
  const pugi::xml_node columns = root.find_child([](pugi::xml_node n) { return n.type() == pugi::node_element; });
  for (const pugi::xml_attribute a : columns.attributes())
    (isLanguageCode(a.name()) ? languageCodes : extraKeys).emplace_back(a.name());

  // Without a column for the wanted language the default one is used, and language is changed to
  // match, since the steps below read it.
  if (language.empty() || std::find(languageCodes.begin(), languageCodes.end(), language) == languageCodes.end())
    language = DEFAULT_LANGUAGE_CODE;

  std::vector<pugi::xml_node> selected;
  // An entry that lacks the language's attribute is left out and later counts as a missing key.
  // One whose attribute is empty stays and gets the default text below.
  for (const pugi::xml_node entry : root.children())
    if (entry.type() == pugi::node_element && entry.attribute(language.c_str())) selected.push_back(entry);

  Dictionary loaded;
  loaded.reserve(selected.size());
  std::vector<const std::string*> order;
  order.reserve(selected.size());
  for (const pugi::xml_node entry : selected) {
    // The element name comes first, then the extra parts in the order of the first element's
    // attributes; callers must pass them in that order.
    std::vector<std::string> parts{entry.name()};
    bool complete = true;
    for (const std::string& extra : extraKeys) {
      const pugi::xml_attribute part = entry.attribute(extra.c_str());
      if (!part) {
        engine::log::write("DTextSource", "'" + name + "' line " + lineOf(entry) + ": '" + entry.name() + "' has no '" +
                                              extra + "'; skipped");
        complete = false;
        break;
      }
      parts.push_back(asXmlText(part.value()));
    }
    // A key short of a part could not be matched by a full lookup, so the entry is dropped.
    if (!complete) continue;
    std::string text = asXmlText(entry.attribute(language.c_str()).value());
    if (text.empty()) {
      const pugi::xml_attribute fallback = entry.attribute(DEFAULT_LANGUAGE_CODE);
      if (!fallback)
        engine::log::write("DTextSource", "'" + name + "' line " + lineOf(entry) + ": '" + entry.name() +
                                              "' has an empty " + language + " text and no EN text");
      // Without a default text either, the entry is still stored, with an empty text.
      text = asXmlText(fallback.value());
    }
    Key key(std::move(parts));
    // The first entry with a key wins; later ones get neither a text nor an index.
    if (loaded.contains(key)) {
      engine::log::debug(kDuplicates);
      continue;
    }
    // Remembers the stored texts in document order for the lookup by index. The pointers hold only
    // while the entries stay in the dictionary.
    order.push_back(&loaded.emplace(std::move(key), std::move(text)).first->second);
  }
  dictionary = std::move(loaded);  // moving keeps the nodes, so `order` stays valid
  order_ = std::move(order);
  inited = true;
  return true;
}

void DTextSource::ChangeLanguage(const std::string& other) {
  if (std::find(languageCodes.begin(), languageCodes.end(), other) == languageCodes.end())
    engine::log::debug(kUnknownLanguage);
  // The dictionary holds the texts of one language only, so a change needs a new load; clearing
  // the flag lets the plain Init do it.
  inited = false;
  language = other;
  Init(false);
}

// --- lookups --------------------------------------------------------------------------------

std::string DTextSource::GetLocalText(const std::string& key, const std::vector<std::string>& moreKeys) {
  Init(false);
  if (moreKeys.empty()) return GetLocalText(Key(key));
  // Builds the same order of parts as loadXml: "hello" with {"one"} finds the entry whose name is
  // hello and whose only extra part is "one".
  std::vector<std::string> parts;
  parts.reserve(1 + moreKeys.size());
  parts.push_back(key);
  parts.insert(parts.end(), moreKeys.begin(), moreKeys.end());
  return GetLocalText(Key(std::move(parts)));
}

std::string DTextSource::GetLocalText(const Key& key) {
  // A failed load has been reported already; every key would be "missing".
  if (!inited || !dictionary) return "";
  if (const auto it = dictionary->find(key); it != dictionary->end()) return it->second;
  engine::log::debug(kMissingKey + key.ToString());
  return "";
}

std::string DTextSource::GetLocalText(int index) {
  Init(false);
  // Indexes start at 0 and skip dropped entries. Without a dictionary KeysTotal is 0, so every
  // index ends here.
  if (index < 0 || index >= KeysTotal()) return "";
  return *order_[static_cast<std::size_t>(index)];
}

// Counts the stored keys, not the elements of the document, and does not start a load.
int DTextSource::KeysTotal() const { return dictionary ? static_cast<int>(dictionary->size()) : 0; }

}  // namespace DTools

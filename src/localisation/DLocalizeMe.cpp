/*
 * Puts localised text on the label of its own node. Without substitution rules, Init looks code up
 * in the text source; with them, it takes code as a template and passes it through each rule's
 * Apply. A rule prefers a function registered under its result name to a lookup. SetLocalizedText
 * finds the label on its first call and writes to that one from then on.
 */
#include "localisation/DLocalizeMe.h"

#include <string_view>

#include "engine/Node.h"
#include "engine/Runtime.h"
#include "localisation/DLocalizationManager.h"

namespace DTools {
namespace {

/// Only white space: the ASCII blanks and the Unicode space separators, in UTF-8.
bool isBlank(std::string_view s) {
  static constexpr std::string_view kSpaces[] = {
      "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83",
      "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A",
      "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
  while (!s.empty()) {
    const char c = s.front();
    if (c == ' ' || (c >= '\t' && c <= '\r')) {
      s.remove_prefix(1);
      continue;
    }
    bool space = false;
    for (const std::string_view sp : kSpaces)
      if (s.starts_with(sp)) {
        // Drops the whole byte sequence, so the next round starts at a character boundary.
        s.remove_prefix(sp.size());
        space = true;
        break;
      }
    // The first character in neither set settles the answer; an empty string never gets here and
    // counts as blank.
    if (!space) return false;
  }
  return true;
}

}  // namespace

// --- Substitute -------------------------------------------------------------------------------

void DLocalizeMe::Substitute::RegisterSpecial(const std::string& match, Result funcReplace) {
  // The clean-up is registered only when the map is made, so once for each map and not for each
  // function.
  if (!SpecialResults) {
    SpecialResults.emplace();
    // The functions are the run's (they may hold its components): they go with it.
    if (engine::Runtime* runtime = engine::Runtime::current()) runtime->atEnd([] { SpecialResults.reset(); });
  }
  if (funcReplace) (*SpecialResults)[match] = std::move(funcReplace);
  else SpecialResults->erase(match);
}

std::string DLocalizeMe::Substitute::Apply(DTextSource* source, const std::string& input) const {
  // An empty code would be found at every position without moving forward, and the loop below
  // would never end.
  if (code.empty() || isBlank(code)) return input;
  Result special;  // a copy: the function may register or remove results itself
  if (SpecialResults)
    if (const auto it = SpecialResults->find(result); it != SpecialResults->end()) special = it->second;
  std::string replacement;
  if (special) {
    replacement = special();
  } else {
    DTextSource* from = source ? source : DLocalizationManager::Instance();
    replacement = from->GetLocalText(result);
  }
  std::string out;
  out.reserve(input.size());
  std::size_t from = 0;
  for (std::size_t at = input.find(code); at != std::string::npos; at = input.find(code, from)) {
    out.append(input, from, at - from);
    out += replacement;
    // Searching goes on after the match in the input. With code "{n}" and replacement "5",
    // "a{n}b{n}" matches at 1 and 5 and gives "a5b5".
    from = at + code.size();
  }
  out.append(input, from);
  return out;
}

void DLocalizeMe::Substitute::reflect(engine::TypeBuilder<Substitute>& t) {
  t.field("code", &Substitute::code).field("result", &Substitute::result);
}

// --- DLocalizeMe ------------------------------------------------------------------------------

void DLocalizeMe::Init() {
  std::string text;
  if (!substitutes.empty()) {
    text = code;  // a template, never looked up itself
    // Each rule works on the output of the one before, so their order matters: a replacement may
    // bring in the code of a later rule.
    for (const Substitute& rule : substitutes) text = rule.Apply(textSource.get(), text);
  } else {
    DTextSource* source = textSource ? textSource.get() : DLocalizationManager::Instance();
    text = source->GetLocalText(code);
  }
  SetLocalizedText(text);
}

void DLocalizeMe::SetLocalizedText(const std::string& text) {
  if (!testedForTextComponent) {
    // A plain label and a rich one are both Text; the rich one reads markup.
    for (const auto& component : node().components())
      if (auto* label = dynamic_cast<engine::Text*>(component.get())) {
        // The first label of each kind is kept; if the node has both, only the rich one is
        // written.
        if (label->richText && !localizedTextPro) localizedTextPro = label;
        if (!label->richText && !localizedText) localizedText = label;
      }
    hasTextComponent = localizedText || localizedTextPro;
    isTextPro = static_cast<bool>(localizedTextPro);
    testedForTextComponent = true;
  }
  if (!hasTextComponent) return;
  if (isTextPro) {
    if (localizedTextPro) localizedTextPro->text = text;
  } else if (localizedText) {
    localizedText->text = text;
  }
}

void DLocalizeMe::reflect(engine::TypeBuilder<DLocalizeMe>& t) {
  t.field("textSource", &DLocalizeMe::textSource)
      .field("code", &DLocalizeMe::code)
      .field("substitutes", &DLocalizeMe::substitutes);
}

}  // namespace DTools

// The XML text source: columns, composite keys, languages, duplicates, missing keys, values
// written back as XML text, and resources that are missing or not well-formed.
#include "localisation/DTextSource.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/Runtime.h"
#include "support/TestSupport.h"

namespace {

using DTools::DTextSource;
using Key = DTextSource::Key;
using testsupport::LogLines;
using Parts = std::vector<std::string>;

// Log lines of the source, compared exactly. The second is a prefix: the printed key follows it,
// as in "[hint], menu".
constexpr const char* kDuplicates = "В словаре локализации есть дубликаты! Они будут пропущены.";
constexpr const char* kMissing = "Не найден ключ локализации: ";

// The four-element example: columns EN, RU and the extra key "screen".
constexpr const char* kExample = R"(<?xml version="1.0" encoding="utf-8"?>
<texts>
  <!-- the first element names the columns -->
  <title EN="Welcome" RU="Привет" screen="menu"/>
  <title EN="Results" RU="" screen="final"/>
  <title EN="Welcome back" RU="Снова здесь" screen="menu"/>
  <hint RU="Нажми" screen="menu"/>
</texts>
)";

/// A runtime on a device of `language` whose asset folder holds text resources.
struct TextWorld {
  // `assets` is declared before `runtime`, so the folder exists when its path goes into the config
  // and is removed after the runtime is gone.
  explicit TextWorld(const std::string& language = "English") {
    engine::RuntimeConfig config;
    config.assetDir = assets.path.string();
    config.language = language;
    runtime = std::make_unique<engine::Runtime>(config);
  }
  // The name given here is the one source() puts into `resource`. A file may be written after the
  // runtime is built, since it is read when a source first loads it.
  void text(const std::string& name, const std::string& xml) const { assets.write("text/" + name + ".xml", xml); }
  // Sets the name and loads nothing. The table is filled by Init() or by the first GetLocalText().
  std::unique_ptr<DTextSource> source(const std::string& name) const {
    auto s = std::make_unique<DTextSource>();
    s->resource = name;
    return s;
  }

  testsupport::TempDir assets{"texts"};
  std::unique_ptr<engine::Runtime> runtime;
};

}  // namespace

TEST(DTextSourceTest, TheExampleLoadsTwoEntriesInEnglishAndThreeInRussian) {
  struct Case {
    const char* device;
    int total;
    const char* menu;
    const char* final;
    const char* hint;
  };
  // The second "title"/"menu" element repeats a key, so "Welcome" stays and "Welcome back" is
  // dropped. "hint" has no EN text and so no entry in English, which leaves two entries against
  // three in Russian. The empty RU text of "Results" falls back to EN.
  for (const Case& c :
       {Case{"English", 2, "Welcome", "Results", ""}, Case{"Russian", 3, "Привет", "Results", "Нажми"}}) {
    TextWorld world(c.device);
    world.text("Example", kExample);
    auto source = world.source("Example");
    LogLines log;
    source->Init();
    // Just one line: leaving out "hint" in English is not reported at load time.
    EXPECT_EQ(log.lines, Parts{kDuplicates}) << c.device;
    EXPECT_EQ(source->KeysTotal(), c.total) << c.device;
    // Columns named by a language code and the others are kept apart. The others supply the
    // further parts of each key, in this case "screen".
    EXPECT_EQ(source->languageCodes, (Parts{"EN", "RU"}));
    EXPECT_EQ(source->extraKeys, Parts{"screen"});
    EXPECT_EQ(source->GetLocalText("title", {"menu"}), c.menu) << c.device;
    EXPECT_EQ(source->GetLocalText("title", {"final"}), c.final) << c.device;
    log.lines.clear();
    EXPECT_EQ(source->GetLocalText("hint", {"menu"}), c.hint) << c.device;
    // Every loaded key has two parts: the single part finds nothing.
    EXPECT_EQ(source->GetLocalText("title"), "");
    // In English both lookups above miss, and in Russian only the one with the single part does.
    const Parts expected = c.total == 2
                               ? Parts{std::string(kMissing) + "[hint], menu", std::string(kMissing) + "[title]"}
                               : Parts{std::string(kMissing) + "[title]"};
    EXPECT_EQ(log.lines, expected) << c.device;
    // Entries by position follow the document, the duplicate left out.
    EXPECT_EQ(source->GetLocalText(1), "Results");
  }
}

TEST(DTextSourceTest, KeysCompareByTheirPartsInOrderAndPrintTheFirstInBrackets) {
  EXPECT_EQ(Key(Parts{"title", "menu", "big"}).ToString(), "[title], menu, big");
  EXPECT_EQ(Key(std::string("title")).ToString(), "[title]");
  // A default key has no list at all, while Key(Parts{}) has an empty one. They print alike, but
  // the comparisons below tell them apart.
  EXPECT_EQ(Key().ToString(), "");
  EXPECT_EQ(Key(Parts{}).ToString(), "");

  using EC = Key::EqualityComparer;
  EXPECT_TRUE(EC::Equals(Key(Parts{"a", "b"}), Key(Parts{"a", "b"})));
  EXPECT_FALSE(EC::Equals(Key(Parts{"a", "b"}), Key(Parts{"b", "a"})));
  EXPECT_FALSE(EC::Equals(Key(Parts{"Title"}), Key(Parts{"title"})));
  // An empty part still counts as a part, so the lengths differ.
  EXPECT_FALSE(EC::Equals(Key(Parts{"a"}), Key(Parts{"a", ""})));
  // Keys without a list are not equal even to each other, whereas two empty lists are.
  EXPECT_FALSE(EC::Equals(Key(), Key()));
  EXPECT_TRUE(EC::Equals(Key(Parts{}), Key(Parts{})));

  // 19, then value * 31 + 32-bit FNV-1a of each part, wrapping: fixed on every run.
  EXPECT_EQ(EC::GetHashCode(Key()), 19);
  // For "title": 19 * 31 = 589, plus its FNV-1a value 2556802313 makes 2556802902, which as a
  // signed 32-bit number is -1738164394.
  EXPECT_EQ(EC::GetHashCode(Key(std::string("title"))), -1738164394);
  EXPECT_EQ(EC::GetHashCode(Key(Parts{"title", "menu"})), 238424228);
  EXPECT_EQ(EC::GetHashCode(Key(Parts{"меню", "a", "b", "c", "d", "e"})), -1918910809);

  // The conversion back gives the key's own list.
  const Key key(Parts{"x", "y"});
  // Binding a reference and comparing addresses shows that no copy is made, so the reference is
  // good only as long as the key's list.
  const std::vector<std::string>& parts = key;
  EXPECT_EQ(&parts, &*key._allKeys);
}

TEST(DTextSourceTest, DeviceLanguagesWithoutACodeOrAColumnReadEnglish) {
  const std::pair<const char*, const char*> cases[] = {
      {"Ukrainian", "Hello"},          {"Korean", "Hello"},   {"French", "Hello"},
      {"ChineseTraditional", "Hello"}, {"Japanese", "Hello"},  // the resource has no JP column
      {"ChineseSimplified", "你好"},   {"German", "Hallo"},   {"Portuguese", "Olá"},
  };
  for (const auto& [device, text] : cases) {
    TextWorld world(device);
    // The lower-case "en" attribute holds "extra", which becomes the second part of the key.
    // Without that part the lookup below would miss.
    world.text("T", R"(<t><hello EN="Hello" CN="你好" DE="Hallo" PT="Olá" en="extra"/></t>)");
    auto source = world.source("T");
    EXPECT_EQ(source->GetLocalText("hello", {"extra"}), text) << device;
    // Attribute names are case-sensitive: "en" is an extra-key column.
    EXPECT_EQ(source->extraKeys, Parts{"en"});
  }
}

TEST(DTextSourceTest, ValuesComeBackAsXmlTextWithTheirEntities) {
  TextWorld world;
  // Ampersand and angle brackets stay escaped in the result, and the numeric &#38; comes back as
  // &amp;. The two quote entities become plain characters. Key parts are treated the same way, so
  // the lookup must pass "a&amp;b" and not "a&b".
  world.text("T", R"(<t><k EN="Tom &amp; Jerry &lt;3 &gt; &quot;hi&quot; &apos;yo&apos; &#38;" part="a&amp;b"/></t>)");
  auto source = world.source("T");
  EXPECT_EQ(source->GetLocalText("k", {"a&amp;b"}), "Tom &amp; Jerry &lt;3 &gt; \"hi\" 'yo' &amp;");
}

TEST(DTextSourceTest, IndexLookupsOutsideTheTableAreEmptyAndQuiet) {
  TextWorld world;
  world.text("T", R"(<t><a EN="first"/><b EN="second"/></t>)");
  auto source = world.source("T");
  EXPECT_EQ(source->KeysTotal(), 0);  // does not load
  EXPECT_FALSE(source->inited);
  LogLines log;
  // Even an index outside the table triggers the load, which is why KeysTotal() goes from 0 to 2
  // on the next line.
  EXPECT_EQ(source->GetLocalText(-1), "");
  EXPECT_EQ(source->KeysTotal(), 2);
  EXPECT_EQ(source->GetLocalText(2), "");
  EXPECT_EQ(source->GetLocalText(0), "first");
  EXPECT_EQ(source->GetLocalText(1), "second");
  // Unlike a key that is not found, an index out of range writes nothing to the log.
  EXPECT_TRUE(log.lines.empty());
}

TEST(DTextSourceTest, ChangingTheLanguageLastsOnlyWithoutRuntimeDefinition) {
  TextWorld world("German");
  world.text("T", R"(<t><k EN="Hello" RU="Привет" DE="Hallo"/></t>)");
  auto source = world.source("T");
  EXPECT_EQ(source->GetLocalText("k"), "Hallo");
  LogLines log;
  // With runtimeLanguageDefinition still on, the device language is applied again and the German
  // text returns.
  source->ChangeLanguage("RU");
  EXPECT_EQ(source->GetLocalText("k"), "Hallo");  // the device decides again
  // With the flag off the chosen code stays, so the same call now switches the text to Russian.
  source->runtimeLanguageDefinition = false;
  source->ChangeLanguage("RU");
  EXPECT_EQ(source->GetLocalText("k"), "Привет");
  EXPECT_TRUE(log.lines.empty());
  source->ChangeLanguage("PT");  // a code, but no column
  // The fallback replaces the stored language itself, not just the text that is read, and one log
  // line reports it.
  EXPECT_EQ(source->language, "EN");
  EXPECT_EQ(source->GetLocalText("k"), "Hello");
  EXPECT_EQ(log.lines, Parts{"Язык сменён на неизвестый, будет использован язык по умолчанию."});
  // A loaded table is not reloaded by a request, a forced Init reloads it.
  world.text("T", R"(<t><k EN="Hi"/></t>)");
  EXPECT_EQ(source->GetLocalText("k"), "Hello");
  source->Init(true);
  EXPECT_EQ(source->GetLocalText("k"), "Hello") << "the resource itself is cached by the runtime";
}

TEST(DTextSourceTest, ResourcesWithoutEnglishOrWithGapsLoadWhatTheyCan) {
  TextWorld world("Russian");
  world.text("NoEnglish", R"(<t><k RU="Привет"/></t>)");
  world.text("Gaps", "<t>\n<k EN=\"a\" RU=\"б\" screen=\"menu\"/>\n<k RU=\"в\"/>\n<m RU=\"\" screen=\"x\"/>\n</t>");
  LogLines log;
  auto noEnglish = world.source("NoEnglish");
  // Switched off so that "DE" is not replaced by the device's Russian. The resource has neither a
  // DE nor an EN column.
  noEnglish->runtimeLanguageDefinition = false;
  noEnglish->language = "DE";
  EXPECT_EQ(noEnglish->GetLocalText("k"), "");
  // A table without entries still counts as loaded. That is why the lookup reports a missing key,
  // which a failed load does not do.
  EXPECT_TRUE(noEnglish->inited);
  EXPECT_EQ(noEnglish->KeysTotal(), 0);
  EXPECT_EQ(log.lines, Parts{std::string(kMissing) + "[k]"});

  log.lines.clear();
  auto gaps = world.source("Gaps");
  EXPECT_EQ(gaps->GetLocalText("k", {"menu"}), "б");
  EXPECT_EQ(gaps->KeysTotal(), 2);
  EXPECT_EQ(gaps->GetLocalText("m", {"x"}), "");
  EXPECT_EQ(log.lines, (Parts{"DTextSource: 'Gaps' line 3: 'k' has no 'screen'; skipped",
                              "DTextSource: 'Gaps' line 4: 'm' has an empty RU text and no EN text"}));
}

TEST(DTextSourceTest, MissingOrMalformedResourcesStayUnloadedAndAreTriedAgain) {
  struct Case {
    const char* name;
    const char* xml;  // nullptr: no such resource
    const char* error;
  };
  const Case cases[] = {
      {"None", nullptr, "DTextSource: cannot load the texts 'None' [no such text resource]"},
      {"Unclosed", "<t>\n  <k EN=\"a\">\n</t>",
       "DTextSource: cannot parse the texts 'Unclosed' at line 3, column 3 [Start-end tags mismatch]"},
      {"Empty", "", "DTextSource: cannot parse the texts 'Empty' at line 1, column 1 [No document element found]"},
      {"Quote", "<t>\n<k EN=\"Привет/>\n</t>",
       "DTextSource: cannot parse the texts 'Quote' at line 2, column 8 "
       "[Error parsing element attribute]"},
      {"Twice", "<t>\n  <k EN=\"a\" EN=\"b\"/>\n</t>",
       "DTextSource: cannot parse the texts 'Twice' at line 2, column 4 [attribute 'EN' given twice]"},
  };
  for (const Case& c : cases) {
    TextWorld world;
    // A null xml leaves the file unwritten, while "" writes an empty one. The two give different
    // errors.
    if (c.xml) world.text(c.name, c.xml);
    auto source = world.source(c.name);
    LogLines log;
    EXPECT_EQ(source->GetLocalText("k"), "") << c.name;
    // Because `inited` stays false after a failure, the lookup by index further down loads again
    // and logs the same error a second time.
    EXPECT_FALSE(source->inited) << c.name;
    EXPECT_TRUE(log.contains(c.error)) << c.name << ": " << (log.lines.empty() ? "" : log.lines.back());
    EXPECT_FALSE(log.contains(kMissing)) << c.name;
    log.lines.clear();
    EXPECT_EQ(source->GetLocalText(0), "");
    EXPECT_TRUE(log.contains(c.error)) << c.name << ": the next request tries again";
  }
}

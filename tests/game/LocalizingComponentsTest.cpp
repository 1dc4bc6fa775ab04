// Labels that fill themselves from the XML text source: the global source found or made on
// demand, DLocalizeMe with keys and substitution rules, and GUILocalizationTool's lists.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include "GameWorld.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/Ui.h"
#include "localisation/DLocalizationManager.h"
#include "localisation/DLocalizeMe.h"
#include "localisation/Localization.h"
#include "support/TestSupport.h"

using namespace gametest;

namespace {

using DTools::DLocalizationManager;
using Substitute = DTools::DLocalizeMe::Substitute;
using testsupport::LogLines;

// The text under "total" differs from the special result that the tests register under the same
// name, so a label shows which of the two lookups answered.
constexpr const char* kGlobal = R"(<texts>
  <hello EN="Hello" RU="Привет"/>
  <best_time EN="best time" RU="лучшее время"/>
  <total EN="the key, not the special result"/>
</texts>)";
// It holds the key "hello" with another text than kGlobal, so reading a label is enough to tell
// which source filled it.
constexpr const char* kOther = R"(<texts><hello EN="Hi from the scene's own source" RU="Привет от своего"/></texts>)";

/// An asset folder with the "Localization" resource and another one, "Other".
struct Assets : testsupport::TempDir {
  // A scene names a source by resource, "Other" for example, and the file behind it is
  // text/Other.xml in this folder. The folder must outlive the world that reads from it, so tests
  // declare Assets first.
  Assets() : TempDir("l10n") {
    write("text/Localization.xml", kGlobal);
    write("text/Other.xml", kOther);
  }
};

Json label(const std::string& name, Json components) { return {{"name", name}, {"components", std::move(components)}}; }
Json plain() { return {{"type", "Text"}}; }
// Both label kinds are the engine's Text component; the richText flag alone marks the second kind,
// which DLocalizeMe reports as isTextPro.
Json rich() { return {{"type", "Text"}, {"richText", true}}; }
// With no rules the code is looked up as a key. With at least one rule it becomes a template, and
// the rules replace parts of it.
Json localizeMe(const std::string& code, Json rules = Json::array()) {
  return {{"type", "DLocalizeMe"}, {"code", code}, {"substitutes", std::move(rules)}};
}
Json rule(const std::string& code, const std::string& result) { return {{"code", code}, {"result", result}}; }
Json scene(Json nodes) { return {{"nodes", std::move(nodes)}}; }

// One frame is run before the world is handed back, so labels are already filled and callers can
// check their texts at once. The language name is the device-style one, such as "Russian", which
// the manager turns into "RU".
std::unique_ptr<World> world(const Assets& assets, const Json& nodes, const std::string& language = "English") {
  WorldOptions options;
  options.assetDir = assets.path.string();
  options.language = language;
  auto w = std::make_unique<World>(scene(nodes), options);
  w->frame();
  return w;
}

// The node must exist and carry a Text, because the component pointer is used without a check. The
// reference points into the component and ends with its scene.
const std::string& textOf(World& w, const std::string& path) { return w.node(path).getComponent<engine::Text>()->text; }

/// Removes the special results a test registered, whatever the test's outcome.
struct SpecialResultsGuard {
  // SpecialResults is static and would carry over into the next test. Resetting the optional,
  // rather than clearing the map inside it, restores the state in which has_value() is false.
  ~SpecialResultsGuard() { Substitute::SpecialResults.reset(); }
};

}  // namespace

// No node here carries a DLocalizationManager, so the tool's request for a text is what brings one
// into being. The manager is put into the active scene and therefore goes away with it, which the
// second half shows by loading the same nodes again.
TEST(LocalizingComponentsTest, AMissingGlobalSourceIsMadeInTheSceneAndMadeAgainAfterALoad) {
  Assets assets;
  const Json nodes = {
      label("title", {plain()}),
      {{"name", "tool"},
       {"components",
        {{{"type", "GUILocalizationTool"}, {"localizedTexts", {{{"key", "hello"}, {"text", "title"}}}}}}}}};
  auto w = world(assets, nodes, "Russian");
  EXPECT_EQ(textOf(*w, "title"), "Привет");
  engine::Node& made = w->node("Auto_DLocalizationManager");
  DLocalizationManager* manager = made.getComponent<DLocalizationManager>();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(DLocalizationManager::Instance(), manager);
  EXPECT_EQ(manager->resource, "Localization");
  EXPECT_TRUE(manager->runtimeLanguageDefinition);
  EXPECT_EQ(manager->language, "RU");
  EXPECT_EQ(made.scene(), w->runtime().scenes().activeScene());

  std::string error;
  ASSERT_TRUE(w->runtime().scenes().loadSceneFromJson(scene(nodes), "next.json", &error)) << error;
  // The raw field is read here because Instance() would find or make a manager and hide that the
  // old one is gone. The next frame fills the label and thereby makes the new one.
  EXPECT_EQ(DLocalizationManager::instance.get(), nullptr);
  w->frame();
  EXPECT_EQ(textOf(*w, "title"), "Привет");
  ASSERT_NE(DLocalizationManager::Instance(), nullptr);
  EXPECT_NE(w->runtime().scenes().activeScene()->find("Auto_DLocalizationManager"), nullptr);
}

// Two managers compete: the first in scene order sits on an inactive node and is passed over, the
// second is active and wins although its resource is not "Localization". Both the DLocalizeMe
// label and the tool's rich label must take their text from it.
TEST(LocalizingComponentsTest, TheFirstShownManagerOfTheScenesIsTheGlobalSource) {
  Assets assets;
  const Json nodes = {
      {{"name", "hidden"},
       {"active", false},
       {"components", {{{"type", "DLocalizationManager"}, {"resource", "Localization"}}}}},
      {{"name", "texts"}, {"components", {{{"type", "DLocalizationManager"}, {"resource", "Other"}}}}},
      label("title", {plain(), localizeMe("hello")}),
      {{"name", "tool"},
       {"components",
        {{{"type", "GUILocalizationTool"}, {"localizedTextMPs", {{{"key", "hello"}, {"text", "fancy"}}}}}}}},
      label("fancy", {rich()})};
  auto w = world(assets, nodes);
  EXPECT_EQ(textOf(*w, "title"), "Hi from the scene's own source");
  EXPECT_EQ(textOf(*w, "fancy"), "Hi from the scene's own source");
  EXPECT_EQ(DLocalizationManager::Instance(), w->node("texts").getComponent<DLocalizationManager>());
  // A manager found in the scene is used as it is, so none is made beside it.
  EXPECT_EQ(w->runtime().scenes().activeScene()->find("Auto_DLocalizationManager"), nullptr);
}

TEST(LocalizingComponentsTest, DLocalizeMeLooksUpItsCodeOrAppliesItsRulesToIt) {
  Assets assets;
  // Declared before the registration, so the special result is removed even when an assertion
  // leaves the test early.
  SpecialResultsGuard guard;
  Substitute::RegisterSpecial("total", [] { return std::string("3:05"); });
  const Json nodes = {
      {{"name", "own"}, {"components", {{{"type", "DTextSource"}, {"resource", "Other"}}}}},
      label("key", {plain(), localizeMe("hello")}),
      label("ownSource", {plain(), {{"type", "DLocalizeMe"}, {"code", "hello"}, {"textSource", "own"}}}),
      // With a rule the code is a template, even when it is also a key.
      label("template", {plain(), localizeMe("hello", {rule("ell", "best_time")})}),
      label("three", {plain(), localizeMe("%b, %b and %b!", {rule("%b", "best_time")})}),
      label("best", {plain(), localizeMe("Best: %b of %t", {rule("%b", "best_time"), rule("%t", "total")})}),
      label("blank", {plain(), localizeMe("a b", {rule(" ", "hello"), rule("", "hello")})}),
      label("inOrder", {plain(), localizeMe("xx", {rule("x", "hello"), rule("Hello", "best_time")})}),
      label("notRescanned", {plain(), localizeMe("al", {rule("l", "hello")})})};
  auto w = world(assets, nodes);
  EXPECT_EQ(textOf(*w, "key"), "Hello");
  EXPECT_EQ(textOf(*w, "ownSource"), "Hi from the scene's own source");
  // "hello" is a key in the XML, but with a rule present it is treated as plain text: "ell" is
  // replaced by "best time", which leaves h + best time + o.
  EXPECT_EQ(textOf(*w, "template"), "hbest timeo");
  // One rule replaces each of the three occurrences of its code, not just the first.
  EXPECT_EQ(textOf(*w, "three"), "best time, best time and best time!");
  // The rule for %t names "total", which is both a registered special result and an XML key. The
  // special result comes first, hence 3:05.
  EXPECT_EQ(textOf(*w, "best"), "Best: best time of 3:05");
  // A rule whose code is blank or empty is skipped. Otherwise the space in "a b" would have become
  // "Hello".
  EXPECT_EQ(textOf(*w, "blank"), "a b");
  // Rules run in order; a rule's replacement is not scanned by that rule again.
  EXPECT_EQ(textOf(*w, "inOrder"), "best timebest time");
  // "al" becomes "aHello", and the two l's brought in by the replacement stay. In the label above,
  // "xx" first becomes "HelloHello", and the second rule then works on that result.
  EXPECT_EQ(textOf(*w, "notRescanned"), "aHello");
}

// Follows one name through its life: absent, registered, replaced, removed. The world is needed
// for the last step, where the lookup falls back to the XML text.
TEST(LocalizingComponentsTest, SpecialResultsAreRegisteredReplacedAndRemoved) {
  Assets assets;
  SpecialResultsGuard guard;
  auto w = world(assets, Json::array());
  const Substitute total{"%t", "total"};
  EXPECT_FALSE(Substitute::SpecialResults.has_value());
  // A null function means removal. Even with nothing to remove the call creates the map, so the
  // optional now holds a value but the map is empty.
  Substitute::RegisterSpecial("total", nullptr);  // nothing to remove: nothing registered
  ASSERT_TRUE(Substitute::SpecialResults.has_value());
  EXPECT_TRUE(Substitute::SpecialResults->empty());
  Substitute::RegisterSpecial("total", [] { return std::string("one"); });
  EXPECT_EQ(total.Apply(nullptr, "[%t]"), "[one]");
  // Registering a name again replaces its function; the next Apply already uses the new one.
  Substitute::RegisterSpecial("total", [] { return std::string("two"); });
  EXPECT_EQ(total.Apply(nullptr, "[%t]"), "[two]");
  Substitute::RegisterSpecial("total", nullptr);
  // With the special result gone, the same rule reads "total" as a key. No source is passed, so
  // the text comes from the global one.
  EXPECT_EQ(total.Apply(nullptr, "[%t]"), "[the key, not the special result]");
}

// The registered functions are the run's: they may hold its components, so they go with the
// runtime they were registered in.
TEST(LocalizingComponentsTest, SpecialResultsEndWithTheRunTheyWereRegisteredIn) {
  Assets assets;
  SpecialResultsGuard guard;
  {
    // The world lives in this inner block so that it is destroyed before the last check, while the
    // guard, declared outside, has not run yet. An empty SpecialResults there is thus the work of
    // the ending run.
    auto w = world(assets, Json::array({label("clock", {plain()})}));
    Substitute::RegisterSpecial("total",
                                [label = engine::Ref<engine::Text>(w->node("clock").getComponent<engine::Text>())] {
                                  return label ? label->text : "gone";
                                });
    // The text is set after the registration, and the rule still yields 3:05: the function runs
    // when the rule is applied, not when it is registered.
    w->node("clock").getComponent<engine::Text>()->text = "3:05";
    EXPECT_EQ((Substitute{"%t", "total"}).Apply(nullptr, "[%t]"), "[3:05]");
  }
  EXPECT_FALSE(Substitute::SpecialResults.has_value());
}

// Covers three label shapes: a node with both kinds of Text, one with none, and one whose key is
// unknown. The rich Text wins although it comes second, and the plain one is left untouched.
TEST(LocalizingComponentsTest, TheTextGoesToTheRichLabelOrThePlainOneAndInitRefills) {
  Assets assets;
  const Json nodes = {label("both", {plain(), rich(), localizeMe("hello")}), label("none", {localizeMe("hello")}),
                      label("missing", {plain(), localizeMe("no_such_key")})};
  // The log must be listening before the world is built, because the missing key is reported while
  // the first frame fills the labels.
  LogLines log;
  auto w = world(assets, nodes);
  // The components keep the order of the JSON, so index 0 is the plain Text and index 1 the rich
  // one.
  const auto& both = w->node("both").components();
  EXPECT_EQ(static_cast<engine::Text*>(both[0].get())->text, "");
  EXPECT_EQ(static_cast<engine::Text*>(both[1].get())->text, "Hello");
  auto* me = w->node("both").getComponent<DTools::DLocalizeMe>();
  EXPECT_TRUE(me->testedForTextComponent);
  EXPECT_TRUE(me->hasTextComponent);
  EXPECT_TRUE(me->isTextPro);
  EXPECT_FALSE(w->node("none").getComponent<DTools::DLocalizeMe>()->hasTextComponent);
  EXPECT_EQ(textOf(*w, "missing"), "");
  EXPECT_TRUE(log.contains("Не найден ключ локализации: [no_such_key]"));

  // A changed code has no effect on the label by itself; Init() looks it up again and writes the
  // new text.
  me->code = "best_time";
  me->Init();
  EXPECT_EQ(static_cast<engine::Text*>(both[1].get())->text, "best time");
}

TEST(LocalizingComponentsTest, EveryShippedLabelSpeaksTheSixLanguagesAndTheMenusSayWhatTheBuiltInTableSays) {
  // Every key a shipped scene's DLocalizeMe asks for.
  std::set<std::string> codes;
  // Walks the whole JSON tree, since components sit at different depths below nested children. It
  // is a std::function because a lambda kept in an auto variable could not call itself by name.
  const std::function<void(const Json&)> collect = [&](const Json& j) {
    if (j.is_object() && j.value("type", "") == "DLocalizeMe" && j.contains("code"))
      codes.insert(j["code"].get<std::string>());
    if (j.is_structured())
      for (const Json& child : j) collect(child);
  };
  for (const auto& file : std::filesystem::directory_iterator(std::string(MOOLARK_ASSET_DIR) + "/scenes"))
    collect(Json::parse(std::ifstream(file.path())));
  // Guards the loops below: if the walk found no codes, they would have nothing to check and would
  // pass.
  for (const char* used : {"privacy_policy", "license", "license_text", "ok", "unlock_question", "yes"})
    EXPECT_TRUE(codes.count(used)) << used << " labels no button";

  // The menu's and the unlock dialog's labels in English and Russian are the built-in table's,
  // but for the spelling of the Russian privacy label.
  const struct {
    const char* code;
    const char* builtIn;
  } sameAsTable[] = {
      {"privacy_policy", "PrivPolice"}, {"license", "MusicPolice"}, {"unlock_question", "ShowAdDesc"}, {"yes", "do"}};
  for (const char* language : {"English", "Russian", "ChineseSimplified", "Japanese", "German", "Portuguese"}) {
    LogLines log;
    WorldOptions options;
    options.language = language;
    // An empty scene has no manager, so Instance() makes one that takes the language from this
    // world's options.
    World w(scene(Json::array()), options);
    DLocalizationManager* texts = DLocalizationManager::Instance();
    ASSERT_NE(texts, nullptr);
    for (const std::string& code : codes) EXPECT_NE(texts->GetLocalText(code), "") << language << ": " << code;
    EXPECT_FALSE(log.contains("Не найден ключ локализации")) << language;
    // The comparison with the built-in table is made for English and Russian; the other four
    // languages are checked for missing texts alone.
    if (std::string(language) != "English" && std::string(language) != "Russian") continue;
    for (const auto& [code, builtIn] : sameAsTable) {
      const std::string table = Localization::inst.GetString(builtIn);
      const bool respelt = std::string(language) == "Russian" && std::string(code) == "privacy_policy";
      EXPECT_EQ(texts->GetLocalText(code), respelt ? "Политика конфиденциальности" : table) << language << ": " << code;
    }
  }
}

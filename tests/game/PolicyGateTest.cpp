// The first-launch policy gate and its window: acceptance across launches, Back, styles, the
// body's pieces per device language, the link under a tap, the fade and the layouts.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Node.h"
#include "engine/Runtime.h"
#include "engine/Scene.h"
#include "engine/Ui.h"
#include "game/GameTypes.h"
#include "platform/sdl/HeadlessVideo.h"
#include "policy/PolicyManager.h"
#include "policy/PolicyView.h"
#include "support/TestSupport.h"
#include "ui/ParentalGate.h"

namespace {

using Json = nlohmann::json;
using testsupport::LogLines;
using namespace PolicyPopup;
namespace fs = std::filesystem;

constexpr const char* kUrl = "https://moolark.example/privacy";
// Only EN, RU and CN columns exist. Any other device language, such as French or Korean in the
// body test, therefore has to show the English texts.
constexpr const char* kTexts = R"(<texts>
  <header_text EN="Hello, grown-ups" RU="Здравствуйте" CN="你好"/>
  <main_text EN="Body text." RU="Текст." CN="正文。"/>
  <main_text_policy EN="the policy" RU="политика" CN="政策"/>
  <button_ok EN="OK" RU="ОК" CN="好"/>
</texts>)";

// Anchored to all four edges of the parent with no size of its own, so the node covers the parent
// whatever the screen's shape.
const Json kFull = {{"anchors", {0, 0, 1, 1}}, {"size", {0, 0}}};
// Takes the caller's extra fields and adds the two every label here shares. Rich text has to be on
// for the body's link and colour tags to work as markup.
Json rich(Json extra = Json::object()) {
  extra["type"] = "Text";
  extra["richText"] = true;
  return extra;
}

/// One layout: panel, header, body (with a LinkOpener), and an OK button whose picture is a
/// hidden child.
Json window(const std::string& name) {
  // The window finds its parts by full path, so `name` must be the node's own name and the node
  // must sit under Canvas/policy; moving either breaks every reference below.
  const std::string at = "Canvas/policy/" + name;
  // Both layouts start inactive. A test that finds one active therefore knows the view switched it
  // on.
  return {{"name", name},
          {"active", false},
          {"rect", kFull},
          {"components",
           {{{"type", "PolicyWindow"},
             {"windowImage", at + "/panel"},
             {"headerText", at + "/header"},
             {"mainText", at + "/body"},
             {"okButton", at + "/ok"},
             {"okText", at + "/ok/label"}}}},
          {"children",
           {{{"name", "panel"}, {"rect", kFull}, {"components", {{{"type", "Image"}}}}},
            {{"name", "header"}, {"components", {rich()}}},
            {{"name", "body"},
             {"rect", {{"size", {900, 400}}}},
             {"components",
              {rich({{"fontSize", 40}, {"raycastTarget", true}}), {{"type", "LinkOpener"}, {"gate", "ParentalGate"}}}}},
            {{"name", "ok"},
             {"rect", {{"pos", {0, -600}}, {"size", {400, 160}}}},
             {"components", {{{"type", "Button"}}}},
             {"children",
              {{{"name", "picture"}, {"active", false}, {"components", {{{"type", "Image"}}}}},
               {{"name", "label"}, {"components", {rich()}}}}}}}}};
}

// One sprite serves both the window and the OK button, so a test can check both pictures against a
// single path. The body colour is the same in every style.
Json style(const std::string& type, const std::string& sprite, const std::string& header) {
  return {{"typeStyle", type},          {"windowImageSprite", sprite}, {"headerTextColor", header},
          {"mainTextColor", "#102030"}, {"okButtonSprite", sprite},    {"okTextColor", "#ffffff"}};
}

// Builds the three roots the gate needs: the manager with its texts, the canvas with both layouts,
// and the grown-ups' check. Gate must stay the first node, because the layout test adds a
// component to it by index. The view starts at alpha 0 with a 0.5 second fade, and with `gated`
// false a tapped link goes through the check at once.
Json gateScene(Json styles, const std::string& typeStyle = "Light", bool gated = false) {
  Json nodes = {{{"name", "Gate"},
                 {"components",
                  {{{"type", "DTextSource"}, {"resource", "Policy"}},
                   {{"type", "PolicyManager"},
                    {"textSource", "Gate"},
                    {"view", "Canvas/policy"},
                    {"urlLink", kUrl},
                    {"typeStyle", typeStyle},
                    {"styles", std::move(styles)}}}}},
                {{"name", "Canvas"},
                 {"components", {{{"type", "Canvas"}, {"referenceResolution", {1080, 1920}}}}},
                 {"children",
                  {{{"name", "policy"},
                    {"rect", kFull},
                    {"components",
                     {{{"type", "CanvasGroup"}, {"alpha", 0}},
                      {{"type", "PolicyView"},
                       {"windowLandscape", "Canvas/policy/landscape"},
                       {"windowPortrait", "Canvas/policy/portrait"},
                       {"transitionCanvas", "Canvas/policy"},
                       {"transitionsDuration", 0.5}}}},
                    {"children", {window("landscape"), window("portrait")}}}}}},
                {{"name", "ParentalGate"},
                 {"components",
                  {{{"type", "Canvas"},
                    {"referenceResolution", {1080, 1080}},
                    {"screenMatchMode", "Expand"},
                    {"sortingOrder", 100}},
                   {{"type", "ParentalGate"}, {"required", gated}}}}}};
  return {{"nodes", nodes}};
}

// Dark stands first on purpose: a scene asking for Light then gets the right look only if the
// style is matched by type, not if the first is simply taken.
const Json kTwoStyles = {style("Dark", "policy/window_dark", "#ffd23f"),
                         style("Light", "policy/window_light", "#2368a8")};

struct LaunchOptions {
  std::string language = "English";
  // Upright, and equal to the canvas's reference resolution, so one canvas unit is one screen
  // pixel and the tap tests can use plain offsets.
  engine::Vec2 screen{1080, 1920};
  bool rendered = false;  // a real renderer, so that text has a layout and links can be hit
};

/// An asset folder with the gate scene (index 0), a next scene and the gate's texts, and a data
/// folder kept across launches.
class Gate {
 public:
  explicit Gate(const Json& scene = gateScene(kTwoStyles)) {
    assets.write("scenes/gate.json", scene.dump());
    assets.write("scenes/next.json", Json{{"nodes", {{{"name", "next"}}}}}.dump());
    assets.write("text/Policy.xml", kTexts);
    // The styles name these two sprites, so the real pictures are copied under the same relative
    // paths. The folder has to be made first, since copy_file does not create missing parents.
    for (const char* sprite : {"policy/window_dark", "policy/window_light"}) {
      const fs::path to = assets.path / "sprites" / (std::string(sprite) + ".png");
      fs::create_directories(to.parent_path());
      fs::copy_file(std::string(MOOLARK_ASSET_DIR) + "/sprites/" + sprite + ".png", to);
    }
    fs::copy(std::string(MOOLARK_ASSET_DIR) + "/sprites/ui", assets.path / "sprites/ui", fs::copy_options::recursive);
  }

  /// Starts the app anew on the same data: the gate scene is loaded, no frame has run yet.
  engine::Runtime& launch(const LaunchOptions& options = {}) {
    // The old runtime has to go before the video it draws with. The members' declaration order
    // ensures that only at destruction, so a relaunch must do it by hand.
    rt.reset();
    video.reset();
    engine::RuntimeServices services;
    if (options.rendered) {
      std::string error;
      video = platform::HeadlessVideo::create(static_cast<int>(options.screen.x), static_cast<int>(options.screen.y),
                                              std::string(MOOLARK_ASSET_DIR) + "/fonts", &error);
      EXPECT_TRUE(video) << error;
      if (video) video->attach(services);
    }
    engine::RuntimeConfig config;
    config.assetDir = assets.path.string();
    // The same folder on every launch, which is what lets a stored acceptance reach the next one.
    // A new Gate object starts with a new folder and so as a first launch.
    config.dataDir = data.path.string();
    config.screenSize = options.screen;
    config.language = options.language;
    rt = std::make_unique<engine::Runtime>(config, services);
    // Must come before the scene is loaded, because the loader needs the game's component types to
    // build the nodes from their JSON.
    registerGameTypes(engine::TypeRegistry::global());
    // These positions are the numbers the tests compare with: 0 means still at the gate, 1 means
    // it let the player on.
    rt->scenes().setBuildList({"scenes/gate.json", "scenes/next.json"});
    std::string error;
    EXPECT_TRUE(rt->scenes().loadSceneNow(0, &error)) << error;
    return *rt;
  }
  // The fixed step makes timing countable: 30 frames are half a second, the length of the fade.
  void frames(int n = 1, float dt = 1.0f / 60.0f) {
    for (int i = 0; i < n; ++i) rt->runFrame(dt);
  }
  // Looks in the active scene only, so the gate's paths stop resolving once the next scene is in.
  // Inactive nodes are found too, which the tests use for the unused layout. Throwing names the
  // missing path instead of crashing on a null pointer.
  engine::Node& node(const std::string& path) {
    engine::Node* n = rt->scenes().activeScene()->findPath(path);
    if (!n) throw std::runtime_error("no node " + path);
    return *n;
  }
  engine::Text& label(const std::string& path) { return *node(path).getComponent<engine::Text>(); }
  PolicyManager& manager() { return *node("Gate").getComponent<PolicyManager>(); }
  PolicyView& view() { return *node("Canvas/policy").getComponent<PolicyView>(); }
  engine::Button& ok(const std::string& layout = "portrait") {
    return *node("Canvas/policy/" + layout + "/ok").getComponent<engine::Button>();
  }
  int activeScene() const { return rt->scenes().activeSceneIndex(); }
  /// A tap (press and release) at a screen point, one frame each.
  void tap(engine::Vec2 at) {
    rt->input().pointer({engine::PointerInput::Type::Down, 0, at});
    frames();
    rt->input().pointer({engine::PointerInput::Type::Up, 0, at});
    frames();
  }

  // Declared ahead of the runtime, so the folders outlast it when the fixture is destroyed.
  testsupport::TempDir assets{"gate"}, data{"gate-data"};
  std::unique_ptr<platform::HeadlessVideo> video;  // outlives the runtime that draws with it
  std::unique_ptr<engine::Runtime> rt;
};

}  // namespace

TEST(PolicyGateTest, FirstLaunchWaitsForOkWhichIsStoredSoLaterLaunchesGoStraightOn) {
  Gate gate;
  gate.launch();
  // Compare with the second launch below, where a load is already waiting at this same point.
  EXPECT_FALSE(gate.rt->scenes().hasPendingLoad());
  gate.frames(3);
  EXPECT_EQ(gate.activeScene(), 0);
  EXPECT_TRUE(gate.node("Canvas/policy/portrait").activeSelf());
  EXPECT_FALSE(gate.rt->prefs().hasKey(PolicyManager::PREFS_KEY));

  gate.ok().click();
  // Read before the next frame: the click stores the acceptance at once, while the scene change it
  // asks for happens in the frame that follows.
  EXPECT_EQ(gate.rt->prefs().getInt(PolicyManager::PREFS_KEY), 1);
  gate.frames();
  EXPECT_EQ(gate.activeScene(), 1);

  // The next launch asks for the next scene as the gate is created, before any frame.
  gate.launch();
  EXPECT_TRUE(gate.rt->scenes().hasPendingLoad());
  gate.frames();
  EXPECT_EQ(gate.activeScene(), 1);
}

TEST(PolicyGateTest, OnlyAStoredOneCountsAsAcceptedAndTheStoreIsReadOnce) {
  Gate gate;
  for (const int stored : {2, 0, -1}) {
    // This launch only serves to write the value. Flushing puts it in the data folder, where the
    // second launch reads it as a real one would.
    gate.launch().prefs().setInt(PolicyManager::PREFS_KEY, stored);
    gate.rt->prefs().flush();
    gate.launch();
    gate.frames(2);
    EXPECT_EQ(gate.activeScene(), 0) << stored;
    EXPECT_TRUE(gate.node("Canvas/policy/portrait").activeSelf()) << stored;
  }
  // The cached flag: a value written behind the gate's back is not seen again.
  gate.rt->prefs().setInt(PolicyManager::PREFS_KEY, 1);
  // The last launch read -1, so the answer stays false although the store now holds 1.
  EXPECT_FALSE(gate.manager().IsPolicyAccepted());
  // The cached refusal does not get in the way of OK, which still accepts and moves on.
  gate.ok().click();
  gate.frames();
  EXPECT_EQ(gate.activeScene(), 1);
}

TEST(PolicyGateTest, BackOnTheGateQuitsAndStoresNothing) {
  Gate gate;
  gate.launch();
  gate.frames();
  gate.rt->input().key(engine::Key::Back, true);
  gate.frames();
  // Pressing alone does nothing; the quit comes with the release.
  EXPECT_FALSE(gate.rt->quitRequested());
  gate.rt->input().key(engine::Key::Back, false);
  gate.frames();
  EXPECT_TRUE(gate.rt->quitRequested());
  EXPECT_FALSE(gate.rt->prefs().hasKey(PolicyManager::PREFS_KEY));
  EXPECT_EQ(gate.activeScene(), 0);
}

TEST(PolicyGateTest, TheMatchingStyleOrElseTheFirstPaintsTheWindowAndTheButtonsHiddenPicture) {
  struct Case {
    const char* typeStyle;
    Json styles;
    const char* sprite;
    engine::Color header;
  };
  // Has no Dark entry, so the case asking for Dark must fall back to the first style in the list.
  const Json lightOnly = {style("Light", "policy/window_light", "#2368a8")};
  // Expected colours are the style's hex bytes divided by 255: #2368a8 gives 35/255, 104/255 and
  // 168/255, with alpha 1 as none is written.
  const Case cases[] = {
      {"Light", kTwoStyles, "policy/window_light", {0x23 / 255.0f, 0x68 / 255.0f, 0xa8 / 255.0f, 1}},
      {"Dark", kTwoStyles, "policy/window_dark", {1, 0xd2 / 255.0f, 0x3f / 255.0f, 1}},
      {"Dark", lightOnly, "policy/window_light", {0x23 / 255.0f, 0x68 / 255.0f, 0xa8 / 255.0f, 1}},
  };
  for (const Case& c : cases) {
    Gate gate(gateScene(c.styles, c.typeStyle));
    gate.launch();
    gate.frames();
    const std::string at = "Canvas/policy/portrait";
    EXPECT_EQ(gate.node(at + "/panel").getComponent<engine::Image>()->sprite->path, c.sprite) << c.typeStyle;
    EXPECT_EQ(gate.label(at + "/header").color, c.header) << c.typeStyle;
    EXPECT_EQ(gate.label(at + "/body").color, (engine::Color{0x10 / 255.0f, 0x20 / 255.0f, 0x30 / 255.0f, 1}));
    EXPECT_EQ(gate.label(at + "/ok/label").color, (engine::Color{1, 1, 1, 1}));
    // The OK node has no image of its own, only this inactive child's, so the style must be
    // applied to hidden children as well.
    const auto* picture = gate.node(at + "/ok/picture").getComponent<engine::Image>();
    ASSERT_NE(picture->sprite, nullptr) << c.typeStyle;
    EXPECT_EQ(picture->sprite->path, c.sprite);
    // The layout not in use keeps the scene's look.
    EXPECT_EQ(gate.node("Canvas/policy/landscape/panel").getComponent<engine::Image>()->sprite, nullptr);
  }
}

TEST(PolicyGateTest, TheBodyPutsTheLinkAfterTheTextOrFirstInKoreanAndJapanese) {
  // The colour opens inside the link, so every expected body closes the colour first and the link
  // second.
  const std::string link = std::string("<link=") + kUrl + "><#0099ff>";
  struct Case {
    const char* device;
    std::string body;
    std::vector<std::string> asked;  // the keys in the order the texts were asked for
  };
  const std::vector<std::string> bodyFirst{"header_text", "main_text", "main_text_policy", "button_ok"};
  const std::vector<std::string> linkFirst{"header_text", "main_text_policy", "main_text", "button_ok"};
  // The joining space differs too: Korean has one between link and text, Japanese has none, and in
  // the other languages it stands before the link.
  const Case cases[] = {
      {"English", "Body text. " + link + "the policy</color></link>", bodyFirst},
      {"French", "Body text. " + link + "the policy</color></link>", bodyFirst},
      {"Korean", link + "the policy</color></link> Body text.", linkFirst},
      {"Japanese", link + "the policy</color></link>Body text.", linkFirst},  // no JP column: English texts
      {"ChineseSimplified", "正文。 " + link + "政策</color></link>", bodyFirst},
      {"Russian", "Текст. " + link + "политика</color></link>", bodyFirst},
  };
  for (const Case& c : cases) {
    Gate gate;
    gate.launch({.language = c.device});
    gate.frames();
    EXPECT_EQ(gate.label("Canvas/policy/portrait/body").text, c.body) << c.device;

    // The order of requests, seen through a source that has none of the keys.
    auto& texts = *gate.node("Gate").getComponent<DTools::DTextSource>();
    texts.dictionary.reset();
    // With a dictionary present but empty every lookup misses, and each miss logs a line with the
    // key in square brackets.
    texts.dictionary.emplace();
    LogLines log;
    // Called directly a second time, with capturing begun just before, so the log holds only this
    // call's requests. The device language still decides the order.
    gate.view().Init(PolicyViewOrientation::Portrait, PolicyViewStyle{}, kUrl, &texts);
    std::vector<std::string> asked;
    // Takes what stands between the brackets: with '[' at 10 and ']' at 20 it copies 9 characters
    // from 11, the length of "main_text". Every captured line is used, so an unrelated message
    // would fail the comparison.
    for (const std::string& line : log.lines)
      asked.push_back(line.substr(line.find('[') + 1, line.find(']') - line.find('[') - 1));
    EXPECT_EQ(asked, c.asked) << c.device;
  }
}

TEST(PolicyGateTest, TheViewFadesInOverItsDurationAndIsThenLeftAlone) {
  Gate gate;
  gate.launch();
  auto* group = gate.node("Canvas/policy").getComponent<engine::CanvasGroup>();
  // 29 frames of 1/60 s are about 0.483 s of the 0.5 s fade, an alpha near 0.967. The next frame
  // completes it, and the value must then be exactly 1.
  gate.frames(29);
  EXPECT_LT(group->alpha, 1.0f);
  EXPECT_GT(group->alpha, 0.9f);
  gate.frames();
  EXPECT_EQ(group->alpha, 1.0f);
  group->alpha = 1.5f;  // above 1: not touched
  gate.frames();
  EXPECT_EQ(group->alpha, 1.5f);

  // Without a duration the view shows at once (and never reads a division by zero).
  group->alpha = 0;
  // With alpha back below 1 the view takes up the fade again, and a zero duration must finish it
  // in a single frame.
  gate.view().transitionsDuration = 0;
  gate.frames();
  EXPECT_EQ(group->alpha, 1.0f);
}

TEST(PolicyGateTest, TappingTheLinkOpensTheAddressAndTheRestOfTheBodyNothing) {
  Gate gate;
  gate.launch({.rendered = true});
  gate.frames(2);
  const engine::Rect body = gate.node("Canvas/policy/portrait/body").worldRect();
  LogLines log;
  // The body's text runs on one line in the middle: the link is its right end.
  const float middle = body.y + body.h / 2;
  // The label takes taps over its whole area, so this one does reach it. It shows that a hit on
  // the label is not enough; the point must lie on the link.
  gate.tap({body.x + 5, body.y + 5});             // inside the label, far from the text
  // The offsets here fit the English texts at font size 40. In the 900 wide label this tap is 330
  // from the left edge and the link tap below 530; changing the text, the size or the font can
  // move the link from under them.
  gate.tap({body.x + body.w / 2 - 120, middle});  // on "Body text."
  EXPECT_FALSE(log.contains("open URL"));
  const std::string opened = std::string("System: open URL '") + kUrl + "'";
  gate.tap({body.x + body.w / 2 + 80, middle});  // on "the policy"
  EXPECT_TRUE(log.contains(opened));
  // A finger a little above the link still finds it.
  log.lines.clear();
  // Y grows upwards here. The point is still inside the label, whose half height is 200, so the
  // label gets the tap and has to look for a link nearby.
  gate.tap({body.x + body.w / 2 + 80, middle + 40});
  EXPECT_TRUE(log.contains(opened));
}

TEST(PolicyGateTest, TheLinkWaitsForTheGrownUpsCheck) {
  Gate gate(gateScene(kTwoStyles, "Light", /*gated=*/true));
  gate.launch({.rendered = true});
  gate.frames(2);
  const engine::Rect body = gate.node("Canvas/policy/portrait/body").worldRect();
  LogLines log;
  gate.tap({body.x + body.w / 2 + 80, body.y + body.h / 2});
  auto& check = *gate.node("ParentalGate").getComponent<ParentalGate>();
  ASSERT_TRUE(check.isOpen());
  // The tap has only opened the check; the address is held back until the digits are in.
  EXPECT_FALSE(log.contains("open URL"));
  // Enters the digits directly instead of tapping keys; subtracting '0' turns the character '7'
  // into the number 7. No frame runs before the log is read, so the last digit itself must release
  // the link.
  for (const char digit : check.challenge()) check.Enter(digit - '0');
  EXPECT_TRUE(log.contains(std::string("System: open URL '") + kUrl + "'"));
}

TEST(PolicyGateTest, TheLayoutFollowsTheScreensShapeAndTurnsWithIt) {
  Json scene = gateScene(kTwoStyles);
  // The shared scene has no component that follows the screen, so it is added here to the Gate
  // node, the first in the list.
  scene["nodes"][0]["components"].push_back({{"type", "PolicyScreenOrientation"}, {"manager", "Gate"}});
  Gate gate(scene);
  gate.launch({.screen = {1920, 1080}});
  gate.frames();
  EXPECT_TRUE(gate.node("Canvas/policy/landscape").activeSelf());
  EXPECT_FALSE(gate.node("Canvas/policy/portrait").activeSelf());
  // The scene gives the headers no text, so this shows that the layout was filled in and not
  // merely made visible. The same check after the turn proves it for the other layout.
  EXPECT_EQ(gate.label("Canvas/policy/landscape/header").text, "Hello, grown-ups");

  // Turns the running app without a relaunch; a single frame has to be enough to swap the layouts.
  gate.rt->setScreenSize({1080, 1920});
  gate.frames();
  EXPECT_TRUE(gate.node("Canvas/policy/portrait").activeSelf());
  EXPECT_FALSE(gate.node("Canvas/policy/landscape").activeSelf());
  EXPECT_EQ(gate.label("Canvas/policy/portrait/header").text, "Hello, grown-ups");
  // OK still accepts after the turn, once.
  gate.ok("portrait").click();
  gate.frames();
  EXPECT_EQ(gate.activeScene(), 1);
}

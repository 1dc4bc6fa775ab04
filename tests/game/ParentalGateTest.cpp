// The grown-ups' check in front of links out of the game: a gated button does nothing until
// the digits written in words are typed; closing the check drops the click.
#include <gtest/gtest.h>

#include "GameWorld.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/SceneLoader.h"
#include "engine/Ui.h"
#include "game/MainController.h"
#include "game/MainMenuControll.h"
#include "game/Manager.h"
#include "support/TestSupport.h"
#include "ui/ParentalGate.h"

using namespace gametest;

namespace {

const std::string kGate = "ParentalGate";
const std::string kKeys = "ParentalGate/dialog/panel/keys/key";

ParentalGate& gate(World& w) { return *w.node(kGate).getComponent<ParentalGate>(); }

void type(World& w, const std::string& digits) {
  for (const char c : digits) w.tap(kKeys + c);
}

/// The shipped game scene with a full bucket: the share menu and its share button are shown.
struct FullBucket {
  FullBucket() {
    w.frame();
    for (int i = 0; i < 46; ++i) w.manager().AddScore({500, 700, 0});
    w.frames(2);
  }
  testsupport::LogLines log;
  World w{shippedGameScene()};
  const std::string shareButton = "Canvas/gameMenu/share_/shareButton";
  // This world has no data folder: the share stops there, after the button let it through.
  bool shared() const { return log.contains("no data folder for the picture 'img_"); }
};

/// The shipped main menu, loaded by its index as the chain loads it.
struct ShippedMenu {
  ShippedMenu() {
    useShippedBuildList(w.runtime());
    std::string error;
    EXPECT_TRUE(w.runtime().scenes().loadSceneNow(1, &error)) << error;
    w.frames(2);
  }
  testsupport::LogLines log;
  World w{Json{{"nodes", Json::array()}}};
};

}  // namespace

TEST(ParentalGateTest, ShareButtonSharesOnlyAfterTheDigitsAreTyped) {
  FullBucket f;
  f.w.tap(f.shareButton);
  ParentalGate& g = gate(f.w);
  ASSERT_TRUE(g.isOpen());
  EXPECT_FALSE(f.shared());
  EXPECT_TRUE(f.w.node("ParentalGate/dialog").activeInHierarchy());

  // A wrong try shares nothing and asks for new digits.
  const std::string first = g.challenge();
  std::string wrong = first;
  wrong[0] = wrong[0] == '9' ? '0' : static_cast<char>(wrong[0] + 1);
  type(f.w, wrong);
  f.w.frames(40);
  EXPECT_TRUE(g.isOpen());
  EXPECT_FALSE(f.shared());
  EXPECT_EQ(g.challenge().size(), 3u);

  type(f.w, g.challenge());
  EXPECT_FALSE(g.isOpen());
  EXPECT_TRUE(f.shared());
}

TEST(ParentalGateTest, ThreeWrongTriesInARowCloseTheCheck) {
  FullBucket f;
  f.w.tap(f.shareButton);
  ParentalGate& g = gate(f.w);
  for (int attempt = 1; attempt <= ParentalGate::triesBeforeClosing; ++attempt) {
    ASSERT_TRUE(g.isOpen()) << "attempt " << attempt;
    std::string wrong = g.challenge();
    wrong[2] = wrong[2] == '9' ? '0' : static_cast<char>(wrong[2] + 1);
    type(f.w, wrong);
    f.w.frames(40);
  }
  EXPECT_FALSE(g.isOpen());
  EXPECT_FALSE(f.shared());
  // A new press asks again, with a fresh count.
  f.w.tap(f.shareButton);
  ASSERT_TRUE(g.isOpen());
  type(f.w, g.challenge());
  EXPECT_TRUE(f.shared());
}

TEST(ParentalGateTest, TapsOutsideThePanelAndClosingShareNothing) {
  FullBucket f;
  f.w.tap(f.shareButton);
  ParentalGate& g = gate(f.w);
  ASSERT_TRUE(g.isOpen());
  // The veil covers the share button: a second tap there reaches nothing behind the check.
  f.w.tap(f.shareButton);
  EXPECT_TRUE(g.isOpen());
  f.w.tap("ParentalGate/dialog/panel/close");
  EXPECT_FALSE(g.isOpen());
  EXPECT_FALSE(f.shared());
  // Typing after closing does nothing either.
  g.Enter(1);
  EXPECT_FALSE(f.shared());
}

TEST(ParentalGateTest, SwitchedOffGateLetsTheClickThroughAtOnce) {
  for (const bool bySetting : {true, false}) {
    FullBucket f;
    if (bySetting) gate(f.w).required = false;
    else ParentalGate::forcedOff = true;
    f.w.tap(f.shareButton);
    ParentalGate::forcedOff = false;
    EXPECT_FALSE(gate(f.w).isOpen());
    EXPECT_TRUE(f.shared()) << (bySetting ? "required false" : "--parental-gate off");
  }
}

TEST(ParentalGateTest, MenuLinksOutOfTheGameOpenOnlyAfterTheDigitsAreTyped) {
  ShippedMenu m;
  World& w = m.w;
  const auto& log = m.log;
  const MainMenuControll* menu = nullptr;
  for (engine::Scene* scene : w.runtime().scenes().loadedScenes())
    for (const auto& root : scene->roots())
      if (auto* m = root->getComponentInChildren<MainMenuControll>()) menu = m;
  ASSERT_NE(menu, nullptr);
  const struct {
    engine::Button* button;
    std::string url;
  } links[] = {{menu->_More.get(), menu->URL_More_Games}, {menu->_PrivPolice.get(), menu->URL_PrivatePolice}};
  for (const auto& link : links) {
    ASSERT_NE(link.button, nullptr);
    const std::string opened = "System: open URL '" + link.url + "'";
    w.tap(link.button->node().path());
    ParentalGate& g = gate(w);
    ASSERT_TRUE(g.isOpen()) << link.url;
    EXPECT_FALSE(log.contains(opened)) << "opened before the check";
    type(w, g.challenge());
    EXPECT_FALSE(g.isOpen());
    EXPECT_TRUE(log.contains(opened)) << link.url;
  }
}

TEST(ParentalGateTest, BackClosesTheOpenCheckAndGoesNoFurther) {
  // In the game scene Back leaves for the menu, on the menu it quits: with the check open it
  // only closes the check, and the next Back is the scene's again.
  auto back = [](World& w) {
    w.runtime().input().key(engine::Key::Back, true);
    w.runtime().input().key(engine::Key::Back, false);
    w.frame();
  };
  {
    FullBucket f;
    useShippedBuildList(f.w.runtime());
    f.w.tap(f.shareButton);
    ASSERT_TRUE(gate(f.w).isOpen());
    back(f.w);
    EXPECT_FALSE(gate(f.w).isOpen());
    EXPECT_FALSE(f.shared());
    EXPECT_NE(MainController::GetInstance(), nullptr) << "still in the game scene";
    back(f.w);
    EXPECT_EQ(MainController::GetInstance(), nullptr) << "Back leaves the game scene once the check is closed";
  }
  ShippedMenu m;
  World& w = m.w;
  w.tap("Canvas/more");
  ASSERT_TRUE(gate(w).isOpen());
  back(w);
  EXPECT_FALSE(gate(w).isOpen());
  EXPECT_FALSE(w.runtime().quitRequested());
  EXPECT_FALSE(m.log.contains("System: open URL"));
  back(w);
  EXPECT_TRUE(w.runtime().quitRequested()) << "Back on the menu quits once the check is closed";
}

TEST(ParentalGateTest, DigitsAreWrittenInTheDeviceLanguage) {
  EXPECT_EQ(ParentalGate::digitsInWords("725", "English"), "seven, two, five");
  EXPECT_EQ(ParentalGate::digitsInWords("725", "Russian"), "семь, два, пять");
  EXPECT_EQ(ParentalGate::digitsInWords("090", "German"), "null, neun, null");
  EXPECT_EQ(ParentalGate::digitsInWords("31", "Klingon"), "three, one");
}

TEST(ParentalGateTest, DigitsTypedOnAKeyboardEnterTheCheckAsThePadDoesAndBackspaceTakesOneBack) {
  ShippedMenu m;
  World& w = m.w;
  engine::Input& input = w.runtime().input();
  auto typed = [&](const std::string& text) {
    input.text(text);
    w.frame();
  };
  auto backspace = [&] {
    input.key(engine::Key::Backspace, true);
    w.frame();
    input.key(engine::Key::Backspace, false);
    w.frame();
  };
  auto slot = [&](int i) {
    return w.node("ParentalGate/dialog/panel/slots/slot" + std::to_string(i) + "/digit")
        .getComponent<engine::Text>()
        ->text;
  };
  ParentalGate& g = gate(w);
  typed("123");
  backspace();
  EXPECT_FALSE(g.isOpen()) << "the keyboard does nothing while the check is closed";

  w.tap("Canvas/privacy");
  ASSERT_TRUE(g.isOpen());
  const std::string digits = g.challenge();
  const char wrong = digits[1] == '9' ? '0' : static_cast<char>(digits[1] + 1);
  typed(std::string("a ") + digits[0] + "-" + wrong);  // letters and signs are no digits
  EXPECT_EQ(slot(0), std::string(1, digits[0]));
  EXPECT_EQ(slot(1), std::string(1, wrong));
  backspace();
  EXPECT_EQ(slot(1), "");
  EXPECT_EQ(slot(0), std::string(1, digits[0]));
  // The rest as a Japanese input method writes digits (full width: U+FF10 + d), then ASCII:
  // the link opens in the frame of the last key.
  const std::string opened = "System: open URL 'https://moolark.example/privacy'";
  typed("\xEF\xBC" + std::string(1, static_cast<char>(0x90 + (digits[1] - '0'))));
  EXPECT_FALSE(m.log.contains(opened));
  typed(std::string(1, digits[2]));
  EXPECT_FALSE(g.isOpen());
  EXPECT_TRUE(m.log.contains(opened));

  // A wrong try typed is a wrong try: new digits, and the third closes the check.
  w.tap("Canvas/privacy");
  for (int attempt = 1; attempt <= ParentalGate::triesBeforeClosing; ++attempt) {
    ASSERT_TRUE(g.isOpen()) << attempt;
    std::string bad = g.challenge();
    bad[0] = bad[0] == '9' ? '0' : static_cast<char>(bad[0] + 1);
    typed(bad + bad);  // what comes while the wrong try shakes is not taken
    w.frames(40);
  }
  EXPECT_FALSE(g.isOpen());
}

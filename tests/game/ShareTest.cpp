// Sharing the result on the desktop platform: the share picture written as PNG into the data
// folder, the share intents as the Java bridge receives them, and the sheet they open.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "GameWorld.h"
#include "engine/Node.h"
#include "engine/SceneLoader.h"
#include "game/MainController.h"
#include "game/Manager.h"
#include "platform/desktop/DesktopOverlay.h"
#include "platform/image/PngCodec.h"
#include "platform/java/DesktopJava.h"
#include "platform/sdl/SdlPlatform.h"
#include "share/BtnShare.h"
#include "share/Share.h"
#include "support/TestSupport.h"

using namespace gametest;

namespace {

/// The shipped game scene on the headless desktop platform, at 540 x 960.
class ShareTest : public ::testing::Test {
 protected:
  // The platform opens before the world is built, since startGame takes its services from it.
  // openHeadless returns an error text, empty on success; a failure here leaves `w` null, and the
  // test body is then skipped.
  void SetUp() override {
    ASSERT_EQ(openHeadless(sdl, data.path.string()), "");
    startGame();
  }
  /// The game scene on a runtime of its own (a later call: the game started again).
  void startGame() {
    // Destroys the old world before the new one is built. Assigning over it would keep both alive
    // for a moment, because make_unique runs before the old object is released.
    w.reset();
    WorldOptions world;
    world.screen = {540, 960};
    world.services = sdl.services();
    w = std::make_unique<World>(shippedGameScene(), world);
    sdl.attach(w->runtime());
    w->frame();
  }
  void TearDown() override { w.reset(); }

  const std::vector<std::string>& calls() { return sdl.java()->calls(); }
  platform::DesktopOverlay& overlay() { return platform::DesktopOverlay::of(w->runtime(), true); }
  /// Pixels of a PNG file, decoded by the codec the platform writes with.
  std::vector<std::uint8_t> decode(const std::string& file, int* width = nullptr, int* height = nullptr) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    int pw = 0, ph = 0;
    std::vector<std::uint8_t> rgba;
    std::string error;
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot
    // stand in a function that has to return one.
    EXPECT_TRUE(platform::PngCodec().decodePng(bytes.data(), bytes.size(), &pw, &ph, rgba, &error))
        << file << ": " << error;
    if (width) *width = pw;
    if (height) *height = ph;
    return rgba;
  }
  // Fills an opaque picture in which the first channel alone varies, so two pictures can be told
  // apart by one byte. solid(8, 4, 10) makes 8 * 4 * 4 = 128 bytes, each pixel being 10, 255, 255,
  // 255.
  static std::shared_ptr<engine::Texture> solid(int w, int h, std::uint8_t red) {
    auto t = std::make_shared<engine::Texture>(w, h);
    std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h * 4, 255);
    for (std::size_t i = 0; i < px.size(); i += 4) px[i] = red;
    t->setPixels(px);
    return t;
  }

  testsupport::TempDir data{"share"};
  testsupport::LogLines log;
  platform::SdlPlatform sdl;
  std::unique_ptr<World> w;
};

}  // namespace

// The manager's time goes into the text and the screen change leads to the captured picture, so
// both come before Share(). The results are checked after one more frame, because the file is
// written at the end of the frame.
TEST_F(ShareTest, ShareButtonWritesTheCapturedPictureAndOpensTheChooserWithTheBragText) {
  MainController& c = w->mainController();
  w->manager().time = "01:23";
  c.ShowScreen(Enums::ScreenState::ShareMenu);
  w->frame();
  ASSERT_NE(c.tex, nullptr);
  // Taken with no frame between it and Share(), so the runtime's clock reads the same for both and
  // the names agree.
  const std::string file = MainController::shareFileName(w->runtime().time());
  c.Share();
  w->frame();

  const std::string path = data.file(file + ".png");
  int width = 0, height = 0;
  EXPECT_EQ(decode(path, &width, &height), c.tex->pixels()) << "the file holds exactly the captured pixels";
  EXPECT_EQ(width, c.tex->width());
  EXPECT_EQ(height, c.tex->height());
  EXPECT_TRUE(log.contains("File exist : True"));
  const std::string text =
      "I milked a bucket of milk for 01:23 in the app Moolark #kelvatro https://moolark.example/app";
  const std::vector<std::string> expected = {
      "Intent.<init>()",
      "Intent.setAction(android.intent.action.SEND)",
      "Intent.setType(image/*)",
      "Intent.putExtra(android.intent.extra.TEXT, " + text + ")",
      "File.<init>(" + path + ")",
      "Uri.fromFile(File)",
      "File.exists()",
      "Intent.putExtra(android.intent.extra.STREAM, Uri)",
      "Intent.createChooser(Intent, Share)",
      "Activity.startActivity(Intent)",
  };
  // Compares the last ten calls, in order: the file is checked with exists() before it is
  // attached, and the chooser wraps the finished intent before the activity starts.
  const std::vector<std::string> got(calls().end() - static_cast<std::ptrdiff_t>(expected.size()), calls().end());
  EXPECT_EQ(got, expected);
  ASSERT_TRUE(overlay().shareSheetOpen());
  EXPECT_EQ(overlay().shareSheet().title, "Share");
  EXPECT_EQ(overlay().shareSheet().text, text);
  EXPECT_EQ(overlay().shareSheet().picturePath, path);
}

// Both shares fall into one frame and use one file name. The pictures differ in red, 10 and 200,
// so the first byte tells which one stayed; both intents are still sent, and the sheet shows the
// later text.
TEST_F(ShareTest, SecondShareUnderTheSameNameReplacesTheFirstPicture) {
  Share& share = *Share::Instance;
  share.OnShareTextWithImage("first", solid(8, 4, 10), "img_123456");
  share.OnShareTextWithImage("second", solid(8, 4, 200), "img_123456");
  EXPECT_FALSE(std::filesystem::exists(data.file("img_123456.png"))) << "written at the end of the frame";
  w->frame();
  const auto pixels = decode(data.file("img_123456.png"));
  ASSERT_FALSE(pixels.empty());
  EXPECT_EQ(pixels[0], 200);
  EXPECT_EQ(std::count(calls().begin(), calls().end(), "Activity.startActivity(Intent)"), 2);
  EXPECT_EQ(overlay().shareSheet().text, "second");
  EXPECT_FALSE(std::filesystem::exists(data.file("img_123456.png.part")));
}

// Every share writes a picture; the folder keeps the newest five of the game's own, and a
// start removes what a share cut short left. Nothing else in the folder is touched.
TEST_F(ShareTest, TheDataFolderKeepsTheNewestFivePicturesAndNothingHalfWritten) {
  namespace fs = std::filesystem;
  const auto now = fs::file_time_type::clock::now();
  const std::vector<std::string> older = {"img_1.png",    "img_22.png",          "img_333.png",
                                          "img_4444.png", "img_1234568E+07.png", "img_6.png"};
  for (std::size_t i = 0; i < older.size(); ++i) {
    data.write(older[i], "old");
    // Ages run from 24 * 6 = 144 hours for the first name down to 24 for the last, so the list
    // goes from oldest to newest whatever order the files were written in.
    fs::last_write_time(data.file(older[i]), now - std::chrono::hours(24 * (older.size() - i)));
  }
  // Near misses of the game's picture names: a wrong ending, a letter or nothing in place of the
  // number, or another prefix. The exponent form img_1234568E+07.png above does count as the
  // game's own.
  const std::vector<std::string> others = {"img_7.part",  "img_8.png.bak", "img_x.png", "img_.png",
                                           "image_9.png", "photo.png",     "prefs.json"};
  for (const auto& name : others) data.write(name, "keep");
  const std::string outside = data.write("outside/img_100.png", "not ours");
  // The link has a name the game could have given, and the picture it leads to is dated a year
  // back below, so a clean-up that followed links would choose it first.
  fs::create_symlink(outside, data.file("img_100.png"));
  fs::last_write_time(data.file("outside/img_100.png"), now - std::chrono::hours(24 * 365));
  data.write("img_9.png.part", "cut short");

  startGame();  // a start: only the game's own half-written picture goes
  EXPECT_FALSE(fs::exists(data.file("img_9.png.part")));
  // Six pictures are one more than the limit, yet a start leaves them; the trimming comes with a
  // share.
  for (const auto& name : older) EXPECT_TRUE(fs::exists(data.file(name))) << name;

  Share::Instance->OnShareTextWithImage("brag", solid(8, 4, 10), "img_777");
  w->frame();
  // The new one and the four newest before it.
  for (const std::string name : {"img_777.png", "img_6.png", "img_1234568E+07.png", "img_4444.png", "img_333.png"})
    EXPECT_TRUE(fs::exists(data.file(name))) << name;
  // The new picture makes seven of the game's own, so the two oldest go, those six and five days
  // old. The link takes none of the five places.
  for (const std::string name : {"img_1.png", "img_22.png"}) EXPECT_FALSE(fs::exists(data.file(name))) << name;
  for (const auto& name : others) EXPECT_TRUE(fs::exists(data.file(name))) << name;
  EXPECT_TRUE(fs::is_symlink(data.file("img_100.png"))) << "a link is never removed, nor what it points to";
  EXPECT_TRUE(fs::exists(outside));
  EXPECT_TRUE(overlay().shareSheetOpen());
}

// Both intents go straight to startActivity. The audio file does not exist, so exists() is asked
// but no STREAM extra follows, and the sheet shows the later share with an empty picture path.
TEST_F(ShareTest, TextAndAudioSharesSendTheirIntentWithoutAChooser) {
  const std::size_t before = calls().size();
  Share::Instance->OnShareSimpleText("just text");
  Share::Instance->OnShareTextWithAudio("with sound", data.file("missing.ogg"));
  w->frame();
  const std::vector<std::string> got(calls().begin() + static_cast<std::ptrdiff_t>(before), calls().end());
  const std::vector<std::string> expected = {
      "Intent.<init>()",
      "Intent.setAction(android.intent.action.SEND)",
      "Intent.setType(image/*)",
      "Intent.putExtra(android.intent.extra.TEXT, just text)",
      "Activity.startActivity(Intent)",
      "Intent.<init>()",
      "Intent.setAction(android.intent.action.SEND)",
      "Intent.setType(audio/*)",
      "Intent.putExtra(android.intent.extra.TEXT, with sound)",
      "File.<init>(" + data.file("missing.ogg") + ")",
      "Uri.fromFile(File)",
      "File.exists()",
      "Activity.startActivity(Intent)",
  };
  EXPECT_EQ(got, expected);
  EXPECT_TRUE(log.contains("File exist : False"));
  EXPECT_EQ(overlay().shareSheet().text, "with sound");
  EXPECT_EQ(overlay().shareSheet().picturePath, "") << "the missing file is left out";
}

// The two pictures fail for different reasons: a folder occupies the first one's file name, and
// the second name would lead out of the data folder. The number of bridge calls must not change,
// so not even an Intent is constructed.
TEST_F(ShareTest, PictureThatCannotBeWrittenSendsNothing) {
  std::filesystem::create_directories(data.file("img_7.png"));  // a folder stands where the file goes
  const std::size_t before = calls().size();
  Share::Instance->OnShareTextWithImage("t", solid(2, 2, 1), "img_7");
  Share::Instance->OnShareTextWithImage("t", solid(2, 2, 1), "../outside");
  // Pictures are written at the end of a frame, so without this one the checks for no calls would
  // prove nothing.
  w->frame();
  EXPECT_EQ(calls().size(), before);
  EXPECT_TRUE(log.contains("cannot write the picture '" + data.file("img_7.png") + "'"));
  EXPECT_TRUE(log.contains("refused the picture name '../outside'"));
  EXPECT_FALSE(std::filesystem::exists(data.path.parent_path() / "outside.png"));
  EXPECT_FALSE(overlay().shareSheetOpen());
}

TEST_F(ShareTest, BtnShareSendsItsOwnPictureWithTheShortText) {
  EXPECT_EQ(BtnShare::shareText("L"), "I milked a bucket of milk for in the app Moolark#fennowick L");
  engine::Node& host = w->node("Canvas/gameMenu/upPanel_/sound");
  auto* button = host.addComponent<BtnShare>();
  button->tex = w->runtime().resources().texture("ui/share_button");
  ASSERT_NE(button->tex, nullptr);
  button->storeLink = "https://moolark.example/b";
  w->frame();  // registers its click
  host.getComponent<engine::Button>()->click();
  w->frame();
  // Cuts off the data folder and its separator, then joins the bare name to the folder again. An
  // empty path would make substr throw std::out_of_range, since the start lies past its end.
  const std::string file = data.file(overlay().shareSheet().picturePath.substr(data.path.string().size() + 1));
  EXPECT_EQ(overlay().shareSheet().text,
            "I milked a bucket of milk for in the app Moolark#fennowick https://moolark.example/b");
  EXPECT_EQ(decode(file), button->tex->pixels());
}

// Loading the scene a second time brings another Share beside the first. After one frame the copy
// must be gone and the static instance unchanged.
TEST_F(ShareTest, LaterSceneCopyOfShareRemovesItself) {
  Share* first = Share::Instance.get();
  std::string error;
  ASSERT_TRUE(w->runtime().scenes().loadSceneFromJson(shippedGameScene(), "again.json", &error)) << error;
  w->frame();
  EXPECT_EQ(Share::Instance.get(), first);
  int shares = 0;
  for (engine::Scene* s : w->runtime().scenes().loadedScenes())
    for (const auto& root : s->roots()) shares += root->getComponent<Share>() ? 1 : 0;
  EXPECT_EQ(shares, 1);
}

// Uses no fixture, since the headless platform would supply a Java bridge; here the services get
// an image codec and no bridge is set.
TEST(ShareWithoutBridgeTest, PictureIsStillWrittenAndTheShareIsLogged) {
  testsupport::TempDir data("share-nobridge");
  testsupport::LogLines log;
  platform::PngCodec codec;
  WorldOptions options;
  options.dataDir = data.path.string();
  options.services.images = &codec;
  World w(gameScene(Json::array(), Json::array()), options);
  w.runtime().scenes().persistentScene().addRoot(std::make_unique<engine::Node>("Share"))->addComponent<Share>();
  Share::Instance->OnShareTextWithImage("t", std::make_shared<engine::Texture>(3, 3), "img_1");
  w.frame();
  EXPECT_TRUE(std::filesystem::exists(data.file("img_1.png")));
  EXPECT_TRUE(log.contains("no Java bridge on this host"));
}

/*
 * Simulates an ad network inside the process, with made-up banners, interstitials and rewarded
 * videos drawn as UI nodes over the game. A load books a due time on the frame clock and sends a
 * job to one loader thread; the job leaves its outcome in a mailbox, and the per-frame step
 * applies it on the main thread once it is due. Views hold the shared Core strongly, while
 * callbacks hold weak pointers, so a late answer to something destroyed does nothing. start() has
 * to come before any load, and beginFrame() must run each frame for loads, video time and the
 * overlay to advance. Events for the game are posted to the main thread queue instead of being
 * called in place.
 */
#include "platform/desktop/TestAdNetwork.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <future>
#include <map>
#include <mutex>

#include "engine/Format.h"
#include "engine/Json.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Runtime.h"
#include "engine/Ui.h"
#include "platform/common/WorkQueue.h"

namespace platform {

// An unknown name leaves `out` untouched, so the caller's default survives.
bool parseTestAdMode(const std::string& name, TestAdMode& out) {
  static constexpr std::pair<const char*, TestAdMode> kModes[] = {{"fill", TestAdMode::Fill},
                                                                  {"nofill", TestAdMode::NoFill},
                                                                  {"fail", TestAdMode::Fail},
                                                                  {"slow", TestAdMode::Slow}};
  for (const auto& [n, mode] : kModes)
    if (name == n) {
      out = mode;
      return true;
    }
  return false;
}

const char* testAdModeName(TestAdMode mode) {
  switch (mode) {
    case TestAdMode::Fill: return "fill";
    case TestAdMode::NoFill: return "nofill";
    case TestAdMode::Fail: return "fail";
    case TestAdMode::Slow: return "slow";
  }
  // Reached only by a value outside the enum.
  return "?";
}

// --- settings ---------------------------------------------------------------------------

bool loadTestAdSettings(const std::string& file, TestAdSettings& out, std::string* error) {
  using engine::Json;
  // Carries a refusal out of the nested helpers to the catch below, which puts the file's name in
  // front of it.
  struct Refused : std::runtime_error {
    using std::runtime_error::runtime_error;
  };
  // The keys of one object, each once; "_" keys are comments. Anything else is a typo that
  // would otherwise be a setting silently not applied.
  auto checkKeys = [](const Json& object, const std::string& where, std::initializer_list<std::string_view> known) {
    for (auto it = object.begin(); it != object.end(); ++it) {
      const std::string prefix = where.empty() ? "" : where + ".";
      // Tested before the "_" skip, so a key reported as repeated is refused even when it is a
      // comment.
      if (const auto original = engine::duplicateOf(it.key()); !original.empty())
        throw Refused("'" + prefix + engine::printable(original, 40) + "' appears twice");
      if (it.key().starts_with('_')) continue;
      if (std::find(known.begin(), known.end(), it.key()) == known.end())
        throw Refused("'" + prefix + engine::printable(it.key(), 40) + "': unknown setting");
    }
  };
  // Null means the section is absent and its settings stay as they were. The pointer reaches into
  // `j` and is valid only as long as that is.
  auto section = [](const Json& j, const char* name) -> const Json* {
    auto it = j.find(name);
    if (it == j.end()) return nullptr;
    if (!it->is_object())
      throw Refused(std::string("'") + name + "': expected an object, got " + engine::quoteJson(*it));
    return &*it;
  };
  // An absent key leaves `value` alone; a key of the wrong type refuses the whole file.
  auto string = [](const Json& s, const char* where, const char* key, std::string& value) {
    auto it = s.find(key);
    if (it == s.end()) return;
    if (!it->is_string())
      throw Refused(std::string("'") + where + "." + key + "': expected a string, got " + engine::quoteJson(*it));
    value = it->get<std::string>();
  };
  auto seconds = [](const Json& s, const char* key, float& value) {
    auto it = s.find(key);
    if (it == s.end()) return;
    float v = 0;
    // Written as !(v > 0) so that a NaN is refused along with zero and negative values. 3600
    // itself is accepted.
    if (!engine::fitsFloat(*it, &v) || !(v > 0) || v > 3600)
      throw Refused(std::string("'testNetwork.") + key + "': expected seconds between 0 and 3600, got " +
                    engine::quoteJson(*it));
    value = v;
  };
  // The file is read into a copy that starts from the caller's settings: keys it leaves out keep
  // their values, and a file refused halfway changes nothing in `out`.
  TestAdSettings read = out;
  try {
    const Json j = engine::readJsonFile(file, "the ad settings");
    if (!j.is_object()) throw Refused("expected an object, got " + engine::quoteJson(j));
    checkKeys(j, "", {"rewardedVideo", "testNetwork"});
    if (const Json* v = section(j, "rewardedVideo")) {
      checkKeys(*v, "rewardedVideo", {"gameId", "testMode", "placements", "defaultPlacement"});
      string(*v, "rewardedVideo", "gameId", read.videoGameId);
      if (auto it = v->find("testMode"); it != v->end()) {
        if (!it->is_boolean())
          throw Refused("'rewardedVideo.testMode': expected true or false, got " + engine::quoteJson(*it));
        read.videoTestMode = it->get<bool>();
      }
      if (auto it = v->find("placements"); it != v->end()) {
        if (!it->is_array() || it->empty())
          throw Refused("'rewardedVideo.placements': expected a list of names, got " + engine::quoteJson(*it));
        // The file's list replaces the earlier one instead of adding to it.
        read.placements.clear();
        for (const auto& p : *it) {
          if (!p.is_string() || p.get_ref<const std::string&>().empty())
            throw Refused("'rewardedVideo.placements': every placement is a non-empty name, got " +
                          engine::quoteJson(p));
          read.placements.push_back(p.get<std::string>());
        }
      }
      string(*v, "rewardedVideo", "defaultPlacement", read.defaultPlacement);
      // Checked after both keys are read, and also when just one was given: a file that replaces
      // the placements but names no default is refused if the default it inherits is not in the
      // new list.
      if (std::find(read.placements.begin(), read.placements.end(), read.defaultPlacement) == read.placements.end())
        throw Refused("'rewardedVideo.defaultPlacement': '" + engine::printable(read.defaultPlacement, 40) +
                      "' is not one of the placements");
    }
    if (const Json* t = section(j, "testNetwork")) {
      checkKeys(
          *t, "testNetwork",
          {"bannerLoadSeconds", "interstitialLoadSeconds", "videoLoadSeconds", "slowLoadSeconds", "videoSeconds"});
      seconds(*t, "bannerLoadSeconds", read.bannerLoadSeconds);
      seconds(*t, "interstitialLoadSeconds", read.interstitialLoadSeconds);
      seconds(*t, "videoLoadSeconds", read.videoLoadSeconds);
      seconds(*t, "slowLoadSeconds", read.slowLoadSeconds);
      seconds(*t, "videoSeconds", read.videoSeconds);
    }
  } catch (const engine::JsonFileError& e) {
    if (error) *error = engine::printable(e.what());
    return false;
  } catch (const Refused& e) {
    if (error) *error = engine::printable(file + ": " + e.what());
    return false;
  }
  out = std::move(read);
  return true;
}

// Height is the width / 6.4, held between 50 and a cap of 15% of the screen's height, itself kept
// within 50 to 90. On 360 x 640 the cap is 90 and 360 / 6.4 gives 56; on 640 x 360 the cap is 54,
// so the 100 from the width becomes 54. Keeping the cap at 50 or more matters because std::clamp
// needs its low bound not to exceed its high one.
int adaptiveBannerHeightDp(engine::Vec2 screenDp, int widthDp) {
  const int cap = std::max(50, std::min(90, static_cast<int>(std::lround(screenDp.y * 0.15f))));
  return std::clamp(static_cast<int>(std::lround(static_cast<float>(widthDp) / 6.4f)), 50, cap);
}

namespace {

using engine::Color;
using engine::Node;
using engine::Vec2;

enum class Kind { Banner, Interstitial, Video };

/// What a filled request shows: a made-up, child-friendly advertiser.
struct Creative {
  std::string advertiser;
  std::string headline;
  Color colour;
};

const Creative kCreatives[] = {
    {"Sunny Farm Juice", "Fresh from the orchard!", {0.98f, 0.66f, 0.16f, 1}},
    {"Puzzle Planet", "Shapes, colours and rockets", {0.36f, 0.55f, 0.95f, 1}},
    {"Crayon Club", "Draw a rainbow today", {0.91f, 0.33f, 0.55f, 1}},
    {"Tiny Trains", "All aboard the toy express", {0.27f, 0.72f, 0.45f, 1}},
};

// What the loader hands back for one request. `creative` has content only when `filled` is set.
struct LoadOutcome {
  bool filled = false;
  std::string error;  // why not, when not filled
  Creative creative;
};

/// The "network": decides a request's outcome. Runs on the loader thread; pure.
LoadOutcome fetch(TestAdMode mode, Kind kind, const std::string& unit, unsigned long long serial) {
  LoadOutcome out;
  // Comes before the modes are looked at, so an empty unit fails in each of them.
  if (unit.empty()) {
    out.error = "invalid ad unit id ''";
    return out;
  }
  if (mode == TestAdMode::NoFill) {
    out.error = "no fill";
    return out;
  }
  // In this mode a video still loads; its failure comes in showVideo(), when the game tries to
  // play it.
  if (mode == TestAdMode::Fail && kind != Kind::Video) {
    out.error = "network error";
    return out;
  }
  // The unit picks a starting creative and the serial moves it on, so repeated loads vary. With
  // four creatives, a hash that leaves 1 and serial 3 give index 0; serial 4 gives index 1. The
  // serial is shared by all kinds of request, so a load for another unit moves the choice too.
  std::size_t pick = std::hash<std::string>{}(unit) + serial;
  out.filled = true;
  out.creative = kCreatives[pick % std::size(kCreatives)];
  return out;
}

// --- overlay nodes ----------------------------------------------------------------------

Node* addNode(Node& parent, const std::string& name, engine::Vec2 anchorMin, engine::Vec2 anchorMax, Vec2 pivot,
              Vec2 pos, Vec2 size) {
  auto n = std::make_unique<Node>(name);
  auto& l = n->layout();
  l.anchorMin = anchorMin;
  l.anchorMax = anchorMax;
  l.pivot = pivot;
  l.anchoredPosition = pos;
  l.sizeDelta = size;
  return parent.addChild(std::move(n));
}

// Anchors on the parent's opposite corners with no extra size make the node cover its parent at
// whatever size that has.
Node* fullNode(Node& parent, const std::string& name) {
  return addNode(parent, name, {0, 0}, {1, 1}, {0.5f, 0.5f}, {}, {});
}

// `raycast` is turned off for decoration, such as cards and badges. The full-screen veils and the
// buttons keep it on, because they have to receive touches.
engine::Image* addImage(Node& n, Color colour, bool raycast = true) {
  auto* image = n.addComponent<engine::Image>();
  image->color = colour;
  image->raycastTarget = raycast;
  return image;
}

engine::Text* addText(Node& n, const std::string& text, float size, Color colour, bool bold = false) {
  auto* label = n.addComponent<engine::Text>();
  label->text = text;
  label->fontSize = size;
  label->color = colour;
  label->bold = bold;
  return label;
}

/// Takes Back while an ad covers the screen, as a phone's full-screen ad does.
class CoverBackKey final : public engine::Component, public engine::BackKeyHandler {
 public:
  // Says whether the key was taken. While it is empty, the key is left to others.
  std::function<bool()> take;
  bool OnBackKey() override { return take && take(); }
};

constexpr Color kWhite{1, 1, 1, 1};
constexpr Color kEmptyBanner{0.93f, 0.94f, 0.96f, 1};  // the container of a banner still loading
constexpr Color kInk{0.13f, 0.15f, 0.2f, 1};
constexpr float kButtonDp = 56;  // every control of the overlay: over the 48 dp minimum

}  // namespace

// --- the shared state -------------------------------------------------------------------

struct TestAdNetwork::Core : std::enable_shared_from_this<Core> {
  // One banner's state, owned by its view. Core lists it weakly, so destroying the view is what
  // takes the banner off the list.
  struct BannerState {
    std::string unit;
    engine::AdSize size;
    engine::AdPosition position = engine::AdPosition::Bottom;
    bool loaded = false;
    bool loading = false;  // its strip is kept, empty, until the load answers
    bool hidden = false;
    // Number of the newest load; an answer that carries an older number is ignored.
    unsigned long long request = 0;
    Creative creative;
  };
  // One interstitial's state, owned by its ad object. `request` tells the newest load from
  // replaced ones, as for a banner.
  struct InterstitialState {
    std::string unit;
    bool loaded = false;
    unsigned long long request = 0;
    Creative creative;
  };
  // One rewarded video slot. `loading` holds back a second request while one is in flight, and
  // `ready` is good for a single showing.
  struct Placement {
    std::string id;
    bool ready = false;
    bool loading = false;
    Creative creative;
  };
  enum class Screen { None, Interstitial, Video };

  TestAdMode mode;
  TestAdSettings settings;
  WorkQueue loader{1};  // one worker: the loads in the order asked
  double clock = 0;     // unscaled frame seconds seen by beginFrame
  // Counts the requests of all kinds. The number is the key in `pending` and `arrived`, and also
  // varies the creative chosen.
  unsigned long long serial = 0;
  bool started = false;
  std::vector<Placement> placements;
  // In order of creation, which visibleBanner() relies on to prefer the newest.
  std::vector<std::weak_ptr<BannerState>> banners;

  // Loads in flight: what to do with each outcome once its time on the frame clock has come.
  struct Pending {
    double due;
    std::function<void(const LoadOutcome&)> apply;
  };
  // Used on the main thread only, so it needs no lock.
  std::map<unsigned long long, Pending> pending;
  // Outcomes already taken out of the mailbox, some of them perhaps not yet due. Also main thread
  // only.
  std::map<unsigned long long, LoadOutcome> arrived;
  // Where the loader thread leaves its outcomes; shared with its jobs, which may finish
  // after this state is gone.
  struct Mailbox {
    std::mutex mutex;
    std::condition_variable ready;
    std::vector<std::pair<unsigned long long, LoadOutcome>> outcomes;
  };
  std::shared_ptr<Mailbox> mailbox = std::make_shared<Mailbox>();

  // What covers the screen.
  Screen screen = Screen::None;
  std::function<void()> raiseClosed;  // the shown interstitial's closed event
  engine::ShowOptions videoOptions;
  std::string videoPlacement;
  float videoElapsed = 0;
  // The game's time scale from before an ad covered the screen, put back by uncover().
  float savedTimeScale = 1;

  // Overlay nodes; they live in the runtime's persistent scene.
  engine::Ref<Node> root, banner, interstitial, video, countdown, progress;
  engine::Ref<engine::Text> bannerText, interTitle, interHeadline, videoTitle, videoHeadline, countdownText;
  engine::Ref<engine::Image> bannerImage, interCard, videoCard, progressFill;

  Core(TestAdMode m, TestAdSettings s) : mode(m), settings(std::move(s)) {}

  // Slow mode replaces the delay of all three kinds with one setting.
  float latency(Kind kind) const {
    if (mode == TestAdMode::Slow) return settings.slowLoadSeconds;
    switch (kind) {
      case Kind::Banner: return settings.bannerLoadSeconds;
      case Kind::Interstitial: return settings.interstitialLoadSeconds;
      case Kind::Video: return settings.videoLoadSeconds;
    }
    return 1;
  }

  // Null when no runtime is current; post() then drops its job.
  static std::shared_ptr<engine::MainThreadQueue> queue() {
    engine::Runtime* rt = engine::Runtime::current();
    return rt ? rt->mainThread() : nullptr;
  }

  /// Main thread: sends a request to the loader; `done` gets its outcome on the main thread,
  /// in the first frame at or after its due time.
  void request(Kind kind, const std::string& unit, std::function<void(const LoadOutcome&)> done) {
    // A refused request is still answered, so callers waiting on `loading` are released. The
    // answer is posted, because calling `done` here would run it before the caller's own function
    // had returned.
    if (!started) {
      engine::log::write("TestAds", "not started: the request for '" + unit + "' is not sent");
      LoadOutcome refused;
      refused.error = "the network is not started";
      post([done = std::move(done), refused] { done(refused); });
      return;
    }
    const unsigned long long n = ++serial;
    // The due time is fixed when the request is made: at clock 2.0 with a delay of 0.5 it is 2.5,
    // however soon the loader finishes.
    pending[n] = {clock + latency(kind), std::move(done)};
    // The job takes copies and the mailbox, never Core itself, so the loader thread touches no
    // main-thread state.
    loader.submit([box = mailbox, m = mode, kind, unit, n] {
      LoadOutcome outcome = fetch(m, kind, unit, n);
      {
        const std::lock_guard lock(box->mutex);
        box->outcomes.emplace_back(n, std::move(outcome));
      }
      // Notified after the lock is released, so the woken main thread does not at once block on
      // the mutex.
      box->ready.notify_all();
    });
  }

  /// Main thread, once a frame: hands over the outcomes whose time has come, in due order.
  void deliverDue() {
    // A snapshot of the requests due now. Whatever the callbacks below add to `pending` is not in
    // it.
    std::vector<unsigned long long> due;
    // The clock is a sum of frame times, and rounding may leave it a hair short of a due time; the
    // small margin avoids losing a frame to that.
    for (const auto& [n, p] : pending)
      if (p.due <= clock + 1e-9) due.push_back(n);
    if (due.empty()) return;
    {
      // The frame clock decides when a load arrives, not the thread scheduler: a due load
      // the loader has not finished yet (it takes microseconds) is waited for a moment, so
      // runs with a fixed frame time are the same every time; a loader stuck for longer
      // delivers in a later frame.
      std::unique_lock lock(mailbox->mutex);
      // wait_for() calls this with the lock held, once before sleeping and again after each
      // wake-up. It empties the whole mailbox, including outcomes not due yet, and answers true
      // once every due one is there. If they all are at the first call, the frame does not wait.
      auto collect = [&] {
        for (auto& [n, outcome] : mailbox->outcomes) arrived.emplace(n, std::move(outcome));
        mailbox->outcomes.clear();
        return std::all_of(due.begin(), due.end(), [&](unsigned long long n) { return arrived.count(n) > 0; });
      };
      // The result is not needed: after a timeout the missing outcomes are simply not found in the
      // loop below, and their requests stay in `pending`.
      mailbox->ready.wait_for(lock, kMaxFrameWait, collect);
    }
    // `due` was filled in the order of request numbers, and a stable sort keeps that order among
    // equal times. If request 4 is due at 3.0 and request 5 at 1.5, and one long frame passes
    // both, 5 is delivered first.
    std::stable_sort(due.begin(), due.end(), [&](auto a, auto b) { return pending[a].due < pending[b].due; });
    for (const unsigned long long n : due) {
      auto outcome = arrived.find(n);
      if (outcome == arrived.end()) continue;  // a stuck loader: next frame
      // Callback and outcome are moved to locals and both entries erased first, so the maps are
      // already rid of this request when the callback runs and perhaps adds another.
      auto apply = std::move(pending[n].apply);
      const LoadOutcome result = std::move(outcome->second);
      pending.erase(n);
      arrived.erase(outcome);
      apply(result);  // may request again; that one waits for a later frame
    }
  }

  static void post(std::function<void()> job) {
    if (auto results = queue()) results->post(std::move(job));
  }

  // --- rewarded videos ----------------------------------------------------------------

  void start() {
    // A second start would add each placement again.
    if (started) return;
    // The phone's service starts from the build's settings (settings.videoGameId and
    // videoTestMode); the test network needs neither.
    started = true;
    std::string names;
    for (const auto& id : settings.placements) {
      placements.push_back({id});
      names += (names.empty() ? "'" : ", '") + id + "'";
    }
    engine::log::write("TestAds", std::string("started (") + testAdModeName(mode) + "); rewarded videos " + names);
    // First load of each placement. Later ones are asked for when a video ends or fails to play,
    // so the next is on its way without the game asking.
    for (auto& p : placements) loadVideo(p.id);
  }

  // Null for an unknown name, and for any name before start(). The pointer reaches into the
  // vector, which only start() makes longer.
  Placement* placement(const std::string& id) {
    for (auto& p : placements)
      if (p.id == id) return &p;
    return nullptr;
  }

  void loadVideo(const std::string& id) {
    Placement* p = placement(id);
    // One load at a time per placement, which is why these answers need no request number as the
    // banners' do.
    if (!p || p->loading) return;
    p->loading = true;
    p->ready = false;
    // The placement is looked up again by name when the answer comes, as Core may be gone by then.
    request(Kind::Video, id, [weak = weak_from_this(), id](const LoadOutcome& outcome) {
      auto core = weak.lock();
      Placement* p = core ? core->placement(id) : nullptr;
      if (!p) return;
      p->loading = false;
      p->ready = outcome.filled;
      p->creative = outcome.creative;
      engine::log::write("TestAds", "rewarded video '" + id + "' " +
                                        (outcome.filled ? "ready" : "not available [" + outcome.error + "]"));
    });
  }

  std::string placementName(const std::optional<std::string>& id) const { return id ? *id : settings.defaultPlacement; }

  void showVideo(const std::optional<std::string>& id, engine::ShowOptions options) {
    const std::string name = placementName(id);
    // Copies the callback into the posted job, since `options` ends with this call. It is used
    // only on the paths that do not play; the playing path moves `options` away.
    auto report = [&options](engine::ShowResult result) {
      if (options.resultCallback) post([cb = options.resultCallback, result] { cb(result); });
    };
    Placement* p = placement(name);
    if (screen != Screen::None) {
      engine::log::write("TestAds", "rewarded video '" + name + "' not shown: another ad covers the screen");
      return report(engine::ShowResult::Failed);
    }
    if (!p || !p->ready) {
      engine::log::write("TestAds",
                         "rewarded video '" + name + "' not shown: " + (p ? "not ready" : "no such placement"));
      return report(engine::ShowResult::Failed);
    }
    // The loaded video is used up even when playing it fails below.
    p->ready = false;
    if (mode == TestAdMode::Fail) {
      engine::log::write("TestAds", "rewarded video '" + name + "' failed to play [network error]");
      report(engine::ShowResult::Failed);
      // Loads again so that the next attempt also gets as far as failing to play, instead of
      // stopping at "not ready".
      loadVideo(name);
      return;
    }
    videoOptions = std::move(options);
    videoPlacement = name;
    videoElapsed = 0;
    // Comes before the labels are filled in, because it builds them on first use. Without a
    // runtime nothing is built and the references stay null, hence the tests below.
    cover(Screen::Video);
    if (videoTitle) videoTitle->text = p->creative.advertiser;
    if (videoHeadline) videoHeadline->text = p->creative.headline;
    if (videoCard) videoCard->color = p->creative.colour;
    engine::log::write(
        "TestAds", "rewarded video '" + name + "' playing (" + engine::formatGeneral(settings.videoSeconds) + " s)");
  }

  void endVideo(engine::ShowResult result) {
    // The timer, the skip button and the Back key can all end a video; this lets the first one
    // through and ignores the others, so the game gets one result.
    if (screen != Screen::Video) return;
    // Uncovered before the result is posted, so the game's time scale is back when its callback
    // runs.
    uncover();
    engine::log::write("TestAds", "rewarded video '" + videoPlacement + "' " + engine::toString(result));
    // Taken out of the options while being posted, so the callback is not kept beyond its video.
    if (auto cb = std::exchange(videoOptions.resultCallback, nullptr)) post([cb, result] { cb(result); });
    loadVideo(videoPlacement);
  }

  // --- interstitials --------------------------------------------------------------------

  void showInterstitial(const std::shared_ptr<InterstitialState>& state, std::function<void()> closed) {
    // Refused before `loaded` is cleared, so the ad can still be shown later. `closed` is dropped,
    // since nothing opened.
    if (screen != Screen::None) {
      engine::log::write("TestAds", "interstitial not shown: another ad covers the screen");
      return;
    }
    state->loaded = false;  // used up
    raiseClosed = std::move(closed);
    cover(Screen::Interstitial);
    if (interTitle) interTitle->text = state->creative.advertiser;
    if (interHeadline) interHeadline->text = state->creative.headline;
    if (interCard) interCard->color = state->creative.colour;
    engine::log::write("TestAds", "interstitial '" + state->unit + "' shown");
  }

  void closeInterstitial() {
    // A second close, say a tap and the Back key together, finds the screen already free and
    // raises no second event.
    if (screen != Screen::Interstitial) return;
    uncover();
    engine::log::write("TestAds", "interstitial closed");
    // Emptied as it is read, so one showing raises one closed event.
    if (auto closed = std::exchange(raiseClosed, nullptr)) post(closed);
  }

  // --- covering the game --------------------------------------------------------------

  /// Back while an ad is in front closes the interstitial or skips the video; the game under
  /// it does not see the key.
  bool takeBack() {
    if (screen == Screen::None) return false;
    if (screen == Screen::Interstitial) closeInterstitial();
    else endVideo(engine::ShowResult::Skipped);
    return true;
  }

  // Stops the game's time and remembers its scale. Callers check that nothing covers the screen
  // yet: a second cover would save the 0 set here, and uncover() would then leave the game
  // stopped.
  void cover(Screen what) {
    ensureOverlay();
    screen = what;
    if (engine::Runtime* rt = engine::Runtime::current()) {
      savedTimeScale = rt->timeScale;
      rt->timeScale = 0;
    }
    refresh();
  }

  void uncover() {
    screen = Screen::None;
    if (engine::Runtime* rt = engine::Runtime::current()) rt->timeScale = savedTimeScale;
    refresh();
  }

  /// The banner on screen: the last created that is loaded or loading, and not hidden. While
  /// it loads, its strip is an empty container of its size, as an app lays out a phone's
  /// banner of known size before it fills, so that the screen does not jump when it does.
  std::shared_ptr<BannerState> visibleBanner() const {
    // Searched from the newest back, so hiding the newest banner lets an older visible one
    // through.
    for (auto it = banners.rbegin(); it != banners.rend(); ++it)
      if (auto b = it->lock(); b && (b->loaded || b->loading) && !b->hidden) return b;
    return nullptr;
  }

  // Makes the overlay match the state. It runs every frame and after each change, so it must be
  // cheap to repeat and must not depend on what was shown before.
  void refresh() {
    std::erase_if(banners, [](const auto& w) { return w.expired(); });
    const auto shown = visibleBanner();
    // The overlay is not built until there is something to show. Once it exists this no longer
    // returns early, because the nodes then have to be switched off again as well.
    if (!root && !shown && screen == Screen::None) return;
    ensureOverlay();
    if (!root) return;
    if (banner) {
      banner->setActive(shown != nullptr);
      if (shown) {
        auto& l = banner->layout();
        // A full-width strip is anchored to both side edges with no extra width; any other is
        // centred with its own. The same `y` serves as anchor and pivot, so the strip grows
        // inwards from its edge: a 320 x 50 banner at the top has anchor and pivot y at 1 and
        // hangs down 50.
        const bool full = shown->size.width == engine::AdSize::kFullWidth;
        const float y = shown->position == engine::AdPosition::Bottom ? 0.0f : 1.0f;
        l.anchorMin = {full ? 0.0f : 0.5f, y};
        l.anchorMax = {full ? 1.0f : 0.5f, y};
        l.pivot = {0.5f, y};
        l.sizeDelta = {full ? 0.0f : static_cast<float>(shown->size.width), static_cast<float>(shown->size.height)};
        if (bannerText) bannerText->text = shown->loaded ? "Test ad  ·  " + shown->creative.advertiser : "";
        if (bannerImage) bannerImage->color = shown->loaded ? shown->creative.colour : kEmptyBanner;
      }
    }
    if (interstitial) interstitial->setActive(screen == Screen::Interstitial);
    if (video) video->setActive(screen == Screen::Video);
    if (screen == Screen::Video) {
      // The floor keeps the division below away from zero.
      const float length = std::max(settings.videoSeconds, 0.001f);
      const float left = std::max(0.0f, length - videoElapsed);
      // Rounded up, so the last second reads 1 until it is over: 0.8 s left shows 1. The small
      // margin stops rounding from showing a second too many: 4.00005 s left shows 4, not 5.
      if (countdownText) countdownText->text = std::to_string(static_cast<int>(std::ceil(left - 1e-4f)));
      if (progressFill) progressFill->setFillAmount(videoElapsed / length);
    }
  }

  void ensureOverlay() {
    if (root) return;
    engine::Runtime* rt = engine::Runtime::current();
    // `root` stays null without a runtime; refresh() tests for that, and a later call tries again.
    if (!rt) return;
    // The tree is built detached and joins the scene as the last step, so a set `root` means that
    // the nodes below it exist.
    auto top = std::make_unique<Node>("TestAds");
    // Laid out in dp: the canvas' unit is the screen's short side / 360.
    auto* canvas = top->addComponent<engine::Canvas>();
    // Expand keeps at least 360 units each way: a screen of 1080 x 1920 gets 3 pixels a unit and
    // is 360 x 640 units.
    canvas->referenceResolution = {360, 360};
    canvas->screenMatchMode = engine::Canvas::ScreenMatchMode::Expand;
    // Has to be higher than the order of the game's canvases, or they would draw over a covering
    // ad.
    canvas->sortingOrder = 30000;
    canvas->fitSafeArea = false;  // the banner is what makes the safe area
    // The handlers below are stored in nodes that belong to the scene. With a strong pointer those
    // nodes would keep Core alive.
    const std::weak_ptr<Core> weak = weak_from_this();
    top->addComponent<CoverBackKey>()->take = [weak] {
      auto core = weak.lock();
      return core && core->takeBack();
    };
    auto onClick = [](Node& n, std::function<void()> f) {
      auto* b = n.addComponent<engine::Button>();
      b->addListener(std::move(f));
      return b;
    };

    Node* strip = addNode(*top, "banner", {0, 0}, {1, 0}, {0.5f, 0}, {}, {0, 50});
    bannerImage = addImage(*strip, kWhite);
    // A pressed scale of 1 means the strip does not shrink under a finger.
    onClick(*strip, [] { engine::log::write("TestAds", "banner tapped (a test ad opens nothing)"); })->pressedScale = 1;
    // A negative size insets the label from the strip: 8 at each side, 4 above and below.
    Node* stripText = addNode(*strip, "label", {0, 0}, {1, 1}, {0.5f, 0.5f}, {}, {-16, -8});
    bannerText = addText(*stripText, "", 15, kWhite, true);
    bannerText->wrap = false;
    banner = strip;

    // Interstitial: a veil over everything, the advertiser's card, a close button.
    Node* inter = fullNode(*top, "interstitial");
    // The veil covers the screen and takes touches, so a tap beside the card does not fall through
    // to the game.
    addImage(*inter, {0.05f, 0.06f, 0.1f, 0.92f});
    Node* card = addNode(*inter, "card", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {300, 300});
    interCard = addImage(*card, kWhite, false);
    Node* badge = addNode(*card, "badge", {0, 1}, {0, 1}, {0, 1}, {10, -10}, {90, 26});
    addImage(*badge, {1, 1, 1, 0.9f}, false);
    addText(*badge, "Test Ad", 14, kInk, true);
    // The text areas are fractions of the card, measured from its bottom: on a card 300 high, 0.45
    // to 0.8 is the band from 135 to 240.
    interTitle =
        addText(*addNode(*card, "advertiser", {0, 0.45f}, {1, 0.8f}, {0.5f, 0.5f}, {}, {-24, 0}), "", 30, kWhite, true);
    interHeadline =
        addText(*addNode(*card, "headline", {0, 0.1f}, {1, 0.45f}, {0.5f, 0.5f}, {}, {-24, 0}), "", 20, kWhite);
    Node* close = addNode(*inter, "close", {1, 1}, {1, 1}, {1, 1}, {-12, -12}, {kButtonDp, kButtonDp});
    addImage(*close, kWhite);
    addText(*addNode(*close, "x", {0, 0}, {1, 1}, {0.5f, 0.5f}, {}, {}), "✕", 30, kInk, true);
    onClick(*close, [weak] {
      if (auto core = weak.lock()) core->closeInterstitial();
    });
    // Hidden until refresh() finds this kind of ad on screen.
    inter->setActive(false);
    interstitial = inter;

    // Rewarded video: the "video" plays in the card, a countdown counts its seconds down,
    // a progress bar runs along the bottom, and the player may skip it.
    Node* vid = fullNode(*top, "video");
    addImage(*vid, {0.02f, 0.02f, 0.04f, 1});
    Node* vcard = addNode(*vid, "card", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 20}, {300, 200});
    videoCard = addImage(*vcard, kWhite, false);
    Node* vbadge = addNode(*vcard, "badge", {0, 1}, {0, 1}, {0, 1}, {10, -10}, {190, 26});
    addImage(*vbadge, {1, 1, 1, 0.9f}, false);
    addText(*vbadge, "Test rewarded video", 13, kInk, true);
    videoTitle =
        addText(*addNode(*vcard, "advertiser", {0, 0.4f}, {1, 0.8f}, {0.5f, 0.5f}, {}, {-24, 0}), "", 28, kWhite, true);
    videoHeadline =
        addText(*addNode(*vcard, "headline", {0, 0.08f}, {1, 0.4f}, {0.5f, 0.5f}, {}, {-24, 0}), "", 18, kWhite);
    // Has the size and corner of the interstitial's close button but takes no taps; leaving early
    // is done with the skip button or Back.
    Node* timer = addNode(*vid, "countdown", {1, 1}, {1, 1}, {1, 1}, {-12, -12}, {kButtonDp, kButtonDp});
    addImage(*timer, {1, 1, 1, 0.15f}, false);
    countdownText = addText(*timer, "", 28, kWhite, true);
    countdown = timer;
    Node* bar = addNode(*vid, "progress", {0, 0}, {1, 0}, {0.5f, 0}, {0, 0}, {0, 6});
    addImage(*bar, {1, 1, 1, 0.2f}, false);
    // Always as wide as the bar. The fill amount set in refresh() decides how much of it is drawn,
    // from 0 to 1 over the video's length.
    Node* fill = fullNode(*bar, "fill");
    progressFill = addImage(*fill, {1, 0.8f, 0.2f, 1}, false);
    progressFill->type = engine::Image::Type::Filled;
    progressFill->fillMethod = engine::Image::FillMethod::Horizontal;
    progressFill->setFillAmount(0);
    progress = bar;
    // Raised 20 from the bottom, which clears the progress bar's 6.
    Node* skip = addNode(*vid, "skip", {1, 0}, {1, 0}, {1, 0}, {-12, 20}, {110, kButtonDp});
    addImage(*skip, {1, 1, 1, 0.9f});
    addText(*skip, "Skip ▸", 20, kInk, true);
    onClick(*skip, [weak] {
      if (auto core = weak.lock()) core->endVideo(engine::ShowResult::Skipped);
    });
    vid->setActive(false);
    video = vid;

    // The scene takes ownership of the tree here; Core is left with references only.
    root = rt->scenes().persistentScene().addRoot(std::move(top));
  }

  // One step of the network. The clock moves first, so loads that fall due within this frame are
  // delivered in it, and refresh() comes last to show what the step changed. It also removes the
  // strip of a banner whose view was destroyed since the frame before.
  void frame(float dt) {
    clock += dt;
    deliverDue();
    if (screen == Screen::Video) {
      videoElapsed += dt;
      // The margin keeps rounding in the summed frame times from costing one more frame at the
      // end.
      if (videoElapsed >= settings.videoSeconds - 1e-4f) endVideo(engine::ShowResult::Finished);
    }
    refresh();
  }
};

// --- views ------------------------------------------------------------------------------

namespace {

// The game's handle on one banner. It holds Core strongly, so the shared state lives as long as
// any view does, even after the network object is gone.
class TestBanner final : public engine::BannerView {
 public:
  TestBanner(std::shared_ptr<TestAdNetwork::Core> core, std::shared_ptr<TestAdNetwork::Core::BannerState> state)
      : core_(std::move(core)), state_(std::move(state)) {}
  // The strip goes with the next frame's refresh: the view may die while its scene is
  // being torn down, when the overlay must not be touched.
  ~TestBanner() override = default;
  void loadAd(const engine::AdRequest& request) override {
    // A newer load replaces an older one: if the first is still in flight when the second is asked
    // for, its answer carries 1 while `request` is 2, and it is dropped.
    const unsigned long long n = ++state_->request;
    // `loaded` is left as it is, so on a reload the present ad stays visible until the answer. A
    // failed reload then clears both flags and the strip goes away.
    state_->loading = true;
    core_->refresh();
    std::weak_ptr<TestAdNetwork::Core::BannerState> weak = state_;
    std::string devices;
    for (const auto& d : request.testDevices) devices += (devices.empty() ? "" : ", ") + d;
    core_->request(Kind::Banner, state_->unit,
                   [weak, n, devices, core = std::weak_ptr(core_)](const LoadOutcome& outcome) {
                     auto state = weak.lock();
                     if (!state || state->request != n) return;  // gone, or a newer load replaced this one
                     state->loading = false;
                     state->loaded = outcome.filled;
                     if (outcome.filled) state->creative = outcome.creative;
                     engine::log::write("TestAds", "banner '" + state->unit + "' " +
                                                       (outcome.filled ? "loaded (test devices: " + devices + ")"
                                                                       : "failed to load [" + outcome.error + "]"));
                     if (auto c = core.lock()) c->refresh();
                   });
  }
  // Needed only after hide(): a new banner is not hidden and appears as soon as its load is asked
  // for.
  void show() override {
    state_->hidden = false;
    core_->refresh();
  }
  void hide() override {
    state_->hidden = true;
    core_->refresh();
  }

 private:
  std::shared_ptr<TestAdNetwork::Core> core_;
  std::shared_ptr<TestAdNetwork::Core::BannerState> state_;
};

// The game's handle on one interstitial. Loading and showing are separate steps, and each showing
// needs a load of its own, since showInterstitial() clears `loaded`.
class TestInterstitial final : public engine::InterstitialAd {
 public:
  TestInterstitial(std::shared_ptr<TestAdNetwork::Core> core, std::string unit)
      : core_(std::move(core)), state_(std::make_shared<TestAdNetwork::Core::InterstitialState>()) {
    state_->unit = std::move(unit);
  }
  void loadAd(const engine::AdRequest&) override {
    const unsigned long long n = ++state_->request;
    // Unlike a banner, the old ad is given up at once, so isLoaded() is false until the new answer
    // comes.
    state_->loaded = false;
    std::weak_ptr<TestAdNetwork::Core::InterstitialState> weak = state_;
    core_->request(Kind::Interstitial, state_->unit, [weak, n](const LoadOutcome& outcome) {
      auto state = weak.lock();
      if (!state || state->request != n) return;
      state->loaded = outcome.filled;
      if (outcome.filled) state->creative = outcome.creative;
      engine::log::write("TestAds", "interstitial '" + state->unit + "' " +
                                        (outcome.filled ? "loaded" : "failed to load [" + outcome.error + "]"));
    });
  }
  bool isLoaded() const override { return state_->loaded; }
  void show() override {
    if (!state_->loaded) {
      engine::log::write("TestAds", "interstitial '" + state_->unit + "' is not loaded; nothing shown");
      return;
    }
    // The closed event goes to this ad only while the game still holds it.
    core_->showInterstitial(state_, [alive = std::weak_ptr<char>(alive_), self = this] {
      // The event waits in the main thread queue after the ad closes, and the game may destroy
      // this object meanwhile. The token is therefore tested before the raw pointer is used.
      if (!alive.expired()) self->raiseClosed();
    });
  }

 private:
  std::shared_ptr<TestAdNetwork::Core> core_;
  std::shared_ptr<TestAdNetwork::Core::InterstitialState> state_;
  // A token that lives exactly as long as this object; its content is not used. Callbacks hold it
  // weakly to learn whether `self` still exists.
  std::shared_ptr<char> alive_ = std::make_shared<char>(0);
};

}  // namespace

// --- the network ------------------------------------------------------------------------

TestAdNetwork::TestAdNetwork(TestAdMode mode, TestAdSettings settings)
    : core_(std::make_shared<Core>(mode, std::move(settings))) {}

TestAdNetwork::~TestAdNetwork() = default;

void TestAdNetwork::start() { core_->start(); }

// `dt` has to be unscaled time. A covering ad sets the time scale to 0, so with scaled time a
// video would never reach its end.
void TestAdNetwork::beginFrame(float dt) { core_->frame(dt); }

// The strip in pixels, as space lost at its edge. A 50 dp strip on 1080 x 1920 takes 50 * 1080 /
// 360 = 150 pixels. A banner still loading counts too, so the layout does not move when it fills.
engine::Insets TestAdNetwork::screenInsets(Vec2 screen) const {
  // What refresh() puts on screen: the banner strip, its height in dp.
  const auto shown = core_->root ? core_->visibleBanner() : nullptr;
  if (!shown) return {};
  const float strip = static_cast<float>(shown->size.height) * std::min(screen.x, screen.y) / 360.0f;
  engine::Insets insets;
  (shown->position == engine::AdPosition::Bottom ? insets.bottom : insets.top) = strip;
  return insets;
}

// Occupies the only loader thread while the handle is held, so loads queue up behind it and miss
// their due frames. Letting go of the handle frees the thread, and so does the time limit, so a
// forgotten handle does not block it for good.
std::shared_ptr<void> TestAdNetwork::stall() {
  // The handle's last copy breaks the promise, which ends the wait as a value would.
  auto hold = std::make_shared<std::promise<void>>();
  core_->loader.submit([until = hold->get_future()] { until.wait_for(kLongestStall); });
  return hold;
}

std::string TestAdNetwork::showing() const {
  switch (core_->screen) {
    case Core::Screen::None: return "";
    case Core::Screen::Interstitial: return "interstitial";
    case Core::Screen::Video: return "video";
  }
  return "";
}

// Posted, so `onComplete` runs after this call has returned. It does not start the network: until
// start() is called, loads are refused.
void TestAdNetwork::initialize(std::function<void()> onComplete) {
  if (onComplete) Core::post(std::move(onComplete));
}

// The test network mediates nothing.
void TestAdNetwork::initializeMediation() {}

// Screen size in dp, the short side being 360: 1080 x 1920 pixels give 360 x 640. Without a
// runtime a size of 360 x 640 stands in, and the floor of one pixel avoids dividing by zero.
static Vec2 screenDp() {
  engine::Runtime* rt = engine::Runtime::current();
  const Vec2 px = rt ? rt->screenSize() : Vec2{360, 640};
  const float dp = std::max(1.0f, std::min(px.x, px.y)) / 360.0f;
  return {px.x / dp, px.y / dp};
}

engine::AdSize TestAdNetwork::anchoredAdaptiveBannerSize(int widthDp) const {
  const Vec2 screen = screenDp();
  const int width = widthDp == engine::AdSize::kFullWidth ? static_cast<int>(std::lround(screen.x)) : widthDp;
  // The width goes back as it was given, so a full-width request keeps its marker and refresh()
  // stretches the strip. The real width serves only to work out the height.
  return {widthDp, adaptiveBannerHeightDp(screen, width)};
}

engine::AdSize TestAdNetwork::smartBannerSize() const {
  const float h = screenDp().y;
  // Chosen by the screen's height in dp: 360 x 640 gets 50, the same screen on its side, 640 x
  // 360, gets 32, and anything over 720 high gets 90.
  return {engine::AdSize::kFullWidth, h <= 400 ? 32 : h <= 720 ? 50 : 90};
}

std::unique_ptr<engine::BannerView> TestAdNetwork::createBannerView(const std::string& unitId, engine::AdSize size,
                                                                    engine::AdPosition position) {
  auto state = std::make_shared<Core::BannerState>();
  state->unit = unitId;
  state->size = size;
  state->position = position;
  // Listed now but not visible yet: a banner that is neither loaded nor loading is passed over
  // until loadAd().
  core_->banners.push_back(state);
  return std::make_unique<TestBanner>(core_, state);
}

std::unique_ptr<engine::InterstitialAd> TestAdNetwork::createInterstitial(const std::string& unitId) {
  return std::make_unique<TestInterstitial>(core_, unitId);
}

bool TestAdNetwork::isReady(const std::optional<std::string>& placementId) const {
  // No id means the default placement. An unknown name is not ready, nor is any before start().
  const Core::Placement* p = core_->placement(core_->placementName(placementId));
  return p && p->ready;
}

void TestAdNetwork::show(const std::optional<std::string>& placementId, engine::ShowOptions options) {
  core_->showVideo(placementId, std::move(options));
}

}  // namespace platform

/*
 * Checks the layout of a scene from its JSON tree dump and returns each breach as a line of text,
 * so an empty list means the dump passed. The three checks are independent: touch targets, the
 * stage of the game scene, and background pictures. Each makes its own index of the nodes by path
 * or root, and the index of nodes holds pointers into the caller's dump. Rects are in pixels with
 * y growing upwards from the bottom. Only the touch check needs a TypeRoles, which has to be built
 * first because it tells which component types take pointer events and which draw.
 */
#include "TreeDump.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>

#include "engine/Reflect.h"
#include "engine/Ui.h"
#include "game/GameTypes.h"

namespace treedump {

namespace {

// Starts inside out, so the first add() sets all four edges and later ones only widen them. A Box
// with nothing added, or one clipped away entirely, has width and height 0 and overlaps nothing.
struct Box {
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
  void add(const Json& r) {
    const float x = r["x"], y = r["y"], w = r["w"], h = r["h"];
    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x + w), y1 = std::max(y1, y + h);
  }
  Box clipped(float w, float h) const {
    return {std::max(x0, 0.0f), std::max(y0, 0.0f), std::min(x1, w), std::min(y1, h)};
  }
  float width() const { return std::max(0.0f, x1 - x0); }
  float height() const { return std::max(0.0f, y1 - y0); }
  static Box of(const Json& r) {
    Box b;
    b.add(r);
    return b;
  }
  // Touching edges do not count: x ranges 300..410 and 400..510 share 10 px and overlap, while a
  // shared strip of 0.5 px or less is ignored.
  bool overlaps(const Box& o) const {
    constexpr float kSlack = 0.5f;  // rounding of the layout, in pixels
    return std::min(x1, o.x1) - std::max(x0, o.x0) > kSlack && std::min(y1, o.y1) - std::max(y0, o.y0) > kSlack;
  }
};

// A root has the empty string as its parent, which is what ends the upward walk and marks roots
// elsewhere.
std::string parentPath(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

std::string rootOf(const std::string& path) { return path.substr(0, path.find('/')); }

}  // namespace

// Sorts the types by making one instance of each registered component and asking with dynamic_cast
// which interfaces it has. A new component type is therefore picked up once it is registered, with
// no list of names to keep here. Both registrations must come before the loop over the registry.
TypeRoles::TypeRoles() {
  auto& registry = engine::TypeRegistry::global();
  engine::registerEngineTypes(registry);
  registerGameTypes(registry);
  for (const engine::TypeInfo* info : registry.all()) {
    if (!info->createComponent) continue;
    const auto c = info->createComponent();
    if (dynamic_cast<engine::PointerDownHandler*>(c.get()) || dynamic_cast<engine::PointerUpHandler*>(c.get()) ||
        dynamic_cast<engine::PointerClickHandler*>(c.get()) || dynamic_cast<engine::BeginDragHandler*>(c.get()) ||
        dynamic_cast<engine::DragHandler*>(c.get()) || dynamic_cast<engine::EndDragHandler*>(c.get()))
      receivers.insert(info->name);
    if (dynamic_cast<engine::Graphic*>(c.get())) graphics.insert(info->name);
  }
}

// Gathers, for each receiver, the box of the graphics whose rays end at it, then measures the part
// a finger can reach. Size and banner failures come in path order, because the targets are in a
// std::map; teat overlaps follow them.
std::vector<std::string> touchTargetFailures(const Json& dump, const TypeRoles& roles, const std::string& where) {
  const float w = dump["screen"]["w"], h = dump["screen"]["h"];
  // The short side counts as 360 dp, so at 720 x 1280 a dp is 2 px and the 48 dp minimum is 96 px.
  const float dp = std::min(w, h) / 360.0f;
  std::map<std::string, const Json*> byPath;
  for (const Json& n : dump["nodes"]) byPath[n["path"].get<std::string>()] = &n;
  auto has = [](const Json& n, auto pred) {
    for (const Json& c : n["components"])
      if (pred(c)) return true;
    return false;
  };
  // What a canvas root is drawn at; rays and eyes meet the higher order first.
  auto sortingOrder = [&](const std::string& root) {
    auto it = byPath.find(root);
    if (it != byPath.end())
      for (const Json& c : (*it->second)["components"])
        if (c["type"] == "Canvas") return c.value("sortingOrder", 0);
    // A root that is not in the dump, or has no Canvas, ranks as order 0.
    return 0;
  };
  auto isReceiver = [&](const Json& n) {
    return has(n, [&](const Json& c) { return roles.receivers.count(c["type"].get<std::string>()) > 0; });
  };
  auto isRelay = [&](const Json& n) { return has(n, [](const Json& c) { return c["type"] == "dugMoverHandler"; }); };

  // A layout made for the other way up (a hidden policy window beside the shown one) shows only
  // after a turn, laid out for the turned screen: it is measured there, not here.
  std::set<std::string> otherWayUp;
  auto isWindow = [&](const Json& n) { return has(n, [](const Json& c) { return c["type"] == "PolicyWindow"; }); };
  // isWindow is asked before "visible" is read, so nodes that are not policy windows may leave
  // that key out.
  for (const Json& n : dump["nodes"])
    if (isWindow(n) && n["visible"] == true)
      for (const Json& m : dump["nodes"])
        if (isWindow(m) && m["active"] == false && parentPath(m["path"]) == parentPath(n["path"]))
          otherWayUp.insert(m["path"]);

  std::map<std::string, Box> targets;  // receiver path -> box of what reaches it
  for (const Json& n : dump["nodes"]) {
    const std::string path = n["path"];
    // A graphic that does not state raycastTarget is taken to accept rays.
    const bool takesRays = has(n, [&](const Json& c) {
      return roles.graphics.count(c["type"].get<std::string>()) && c.value("raycastTarget", true);
    });
    if (!takesRays) continue;
    // Rays reach only canvases, and a group that lets them through hides what is under it.
    bool underCanvas = false, blocked = false;
    std::string receiver;
    // Climbs from the graphic itself to its root. The nearest receiver wins, so a picture inside a
    // button counts for the button, but the climb goes on because any ancestor may block rays and
    // only the root decides underCanvas. A path with a missing ancestor stops early, leaves
    // underCanvas false and is dropped.
    for (std::string p = path; !p.empty(); p = parentPath(p)) {
      auto it = byPath.find(p);
      if (it == byPath.end()) break;
      const Json& a = *it->second;
      if (receiver.empty() && isReceiver(a)) receiver = p;
      blocked = blocked || otherWayUp.count(p) > 0 ||
                has(a, [](const Json& c) { return c["type"] == "CanvasGroup" && !c.value("blocksRaycasts", true); });
      if (parentPath(p).empty()) underCanvas = has(a, [](const Json& c) { return c["type"] == "Canvas"; });
    }
    // The first graphic creates an empty Box and further ones widen it, so a receiver with several
    // pictures is measured by their common bounds. A receiver that no graphic leads to gets no
    // entry and is not measured.
    if (underCanvas && !blocked && !receiver.empty()) targets[receiver].add(n["rect"]);
  }

  std::vector<std::string> failures;
  char line[512];
  std::optional<Box> banner;
  if (auto it = byPath.find(kBanner); it != byPath.end() && (*it->second)["visible"] == true) {
    banner.emplace();
    banner->add((*it->second)["rect"]);
  }
  std::vector<std::pair<std::string, Box>> teats;
  for (const auto& [path, box] : targets) {
    // Only the part on screen counts: a 96 px wide button starting at x = 680 on a 720 px screen
    // keeps 40 px, which is 20 dp.
    const Box on = box.clipped(w, h);
    const std::string root = rootOf(path);
    // What a finger can reach of a target that the banner covers starts at the banner's top.
    const bool covered =
        banner && root != rootOf(kBanner) && sortingOrder(root) < sortingOrder(rootOf(kBanner)) && on.overlaps(*banner);
    Box reach = on;
    if (covered) reach.y0 = std::max(reach.y0, banner->y1);
    const bool button = has(*byPath[path], [](const Json& c) { return c["type"] == "Button"; });
    // A covered button fails however much of it shows; another receiver fails only if less than 48
    // dp remains above the banner. With a 112 px banner and 2 px to the dp, a teat at 90..208
    // keeps 96 px and passes, one at 90..200 keeps 88 px and fails. The 0.01 px absorbs float
    // rounding.
    if (covered && (button || reach.height() < 48 * dp - 0.01f)) {
      std::snprintf(line, sizeof line,
                    "%s: '%s' lies under the banner (%.0f..%.0f px from the bottom; the banner is %.0f px)",
                    where.c_str(), path.c_str(), on.y0, on.y1, banner->height());
      failures.push_back(line);
    } else if (reach.width() < 48 * dp - 0.01f || reach.height() < 48 * dp - 0.01f) {
      std::snprintf(line, sizeof line, "%s: '%s' is %.1f x %.1f dp on screen (%.0f x %.0f px); at least 48 x 48 dp",
                    where.c_str(), path.c_str(), reach.width() / dp, reach.height() / dp, reach.width(),
                    reach.height());
      failures.push_back(line);
    }
    // Teats are compared by their whole on-screen box, including any part behind the banner.
    if (isRelay(*byPath[path])) teats.emplace_back(path, on);
  }
  for (std::size_t i = 0; i < teats.size(); ++i)
    for (std::size_t j = i + 1; j < teats.size(); ++j)
      if (teats[i].second.overlaps(teats[j].second)) {
        std::snprintf(line, sizeof line, "%s: teat touch areas '%s' and '%s' overlap", where.c_str(),
                      teats[i].first.c_str(), teats[j].first.c_str());
        failures.push_back(line);
      }
  return failures;
}

// Checks that the animal's body and head, the pail and the teats' drip points fit the game screen.
// It follows the paths stored in component fields to find them, and returns nothing for a dump
// without a Manager.
std::vector<std::string> stageFailures(const Json& dump, const std::string& where) {
  std::map<std::string, const Json*> byPath;
  for (const Json& n : dump["nodes"]) byPath[n["path"].get<std::string>()] = &n;
  // Resolves a component field holding a node's path; a field that is not a string, or names no
  // node in the dump, gives null.
  auto node = [&](const Json& path) -> const Json* {
    if (!path.is_string()) return nullptr;
    auto it = byPath.find(path.get<std::string>());
    return it == byPath.end() ? nullptr : it->second;
  };
  auto component = [](const Json& n, const char* type) -> const Json* {
    for (const Json& c : n["components"])
      if (c["type"] == type) return &c;
    return nullptr;
  };
  const Json* manager = nullptr;
  const Json* controller = nullptr;
  for (const Json& n : dump["nodes"]) {
    if (!manager) manager = component(n, "Manager");
    if (!controller) controller = component(n, "MainController");
  }
  if (!manager) return {};  // not the game scene

  std::vector<std::string> failures;
  char line[512];
  // The text is cut at 511 characters by snprintf; the prefix is added afterwards and is not
  // limited.
  auto fail = [&](const char* format, auto... args) {
    std::snprintf(line, sizeof line, format, args...);
    failures.push_back(where + ": " + line);
  };
  const Json* screenNode = controller ? node((*controller)["gameMenu"]) : nullptr;
  const Json* pailNode = node((*manager)["bucket_"]);
  const Json* barNode = node((*manager)["upPanel_"]);
  if (!screenNode || !pailNode || !barNode) {
    fail("the game screen, the pail or the top bar is missing");
    return failures;
  }
  const Box area = Box::of((*screenNode)["rect"]);  // the game's part of the screen, above a banner
  const std::string screenPath = (*screenNode)["path"];
  const std::string barPath = (*barNode)["path"];

  // The top bar's plaques: its pictures that reach the top edge.
  float barBottom = area.y1;
  for (const Json& n : dump["nodes"]) {
    const Json* image = component(n, "Image");
    if (parentPath(n["path"]) != barPath || n["visible"] != true || !image || !(*image)["sprite"].is_string()) continue;
    const Box b = Box::of(n["rect"]);
    // The plaque that hangs lowest sets the limit. If none comes within 1 px of the top edge, the
    // limit stays at the top of the area.
    if (b.y1 >= area.y1 - 1) barBottom = std::min(barBottom, b.y0);
  }
  constexpr float kSlack = 0.5f;  // pixels
  auto inside = [&](const Box& b, float bottom) {
    return b.x0 >= area.x0 - kSlack && b.x1 <= area.x1 + kSlack && b.y0 >= bottom - kSlack &&
           b.y1 <= barBottom + kSlack;
  };

  int bodies = 0;
  for (const Json& n : dump["nodes"]) {
    const Json* life = component(n, "AnimalLife");
    if (!life || parentPath(n["path"]) != screenPath || n["visible"] != true) continue;
    ++bodies;
    const std::string path = n["path"];
    // A body 600 px high may reach 180 px below the area's bottom edge, whereas the head gets no
    // such allowance.
    const Box body = Box::of(n["rect"]);
    // Where height is short the legs may stand behind the bottom edge; the back never leaves.
    if (!inside(body, area.y0 - 0.3f * body.height()))
      fail("the body '%s' at %.0f..%.0f x %.0f..%.0f leaves the screen (%.0f..%.0f x %.0f.., the top bar from %.0f)",
           path.c_str(), body.x0, body.x1, body.y0, body.y1, area.x0, area.x1, area.y0, barBottom);
    if (const Json* head = node((*life)["head"])) {
      const Box b = Box::of((*head)["rect"]);
      if (!inside(b, area.y0))
        fail(
            "the head '%s' at %.0f..%.0f x %.0f..%.0f is not on the screen below the top bar (%.0f..%.0f x %.0f..%.0f)",
            (*head)["path"].get<std::string>().c_str(), b.x0, b.x1, b.y0, b.y1, area.x0, area.x1, area.y0, barBottom);
    }
  }
  // Also catches a dump with no visible body, for which the loop above would have checked nothing.
  if (bodies != 1) fail("%d animal bodies on the game screen, not one", bodies);

  // The pail's mouth, from its art (360 x 360): the rim's inner edge 149 from the middle, its
  // middle line 250 above the bottom. A splash is 0.083 of the short side wide, in canvas units, and
  // its drop fills 74 of the 90 of its art.
  const Box pail = Box::of((*pailNode)["rect"]);
  // A pail drawn 180 x 180 px has a mouth reaching 74.5 px either side of its middle, at 125 px
  // above its bottom.
  const float mouthHalf = pail.width() * 149.0f / 360.0f, mouthLine = pail.y0 + pail.height() * 250.0f / 360.0f;
  const float middle = (pail.x0 + pail.x1) / 2;
  // Pixels per canvas unit, taken as the smaller of the two ratios to the reference resolution; it
  // stays 1 if the root has no Canvas.
  float canvasScale = 1;
  if (const Json* root = byPath.count(rootOf(screenPath)) ? byPath[rootOf(screenPath)] : nullptr)
    if (const Json* canvas = component(*root, "Canvas")) {
      const float rw = (*canvas)["referenceResolution"][0], rh = (*canvas)["referenceResolution"][1];
      canvasScale = std::min(float(dump["screen"]["w"]) / rw, float(dump["screen"]["h"]) / rh);
    }
  const float dropHalf =
      0.5f * (74.0f / 90.0f) * 0.083f * std::min(float(dump["screen"]["w"]), float(dump["screen"]["h"])) * canvasScale;
  int teats = 0;
  for (const Json& n : dump["nodes"]) {
    const Json* teat = component(n, "DugController");
    if (!teat || parentPath(n["path"]) != screenPath || n["visible"] != true) continue;
    ++teats;
    const Json* spray = node((*teat)["spreyobj"]);
    if (!spray) continue;
    const Box s = Box::of((*spray)["rect"]);
    const float x = (s.x0 + s.x1) / 2, y = (s.y0 + s.y1) / 2;
    // The whole drop must fit, not just its centre. On a 720 px short side at scale 1 dropHalf is
    // about 24.6 px, so with a mouthHalf of 74.5 the point may lie about 50 px off the middle,
    // slack included.
    if (std::fabs(x - middle) + dropHalf > mouthHalf + kSlack || y < mouthLine - kSlack)
      fail(
          "the drip point of '%s' at (%.0f, %.0f) is not over the pail's mouth (%.0f..%.0f from %.0f up; the drop %.0f "
          "wide)",
          n["path"].get<std::string>().c_str(), x, y, middle - mouthHalf, middle + mouthHalf, mouthLine, 2 * dropHalf);
  }
  if (teats == 0) fail("no teats on the game screen");

  return failures;
}

// Every visible picture whose sprite name starts with "bg/" and which is at least half as wide as
// its root must by itself reach both sides and the bottom of that root. The top edge is not
// compared.
std::vector<std::string> sceneryFailures(const Json& dump, const std::string& where) {
  std::map<std::string, Box> canvases;
  for (const Json& n : dump["nodes"])
    if (parentPath(n["path"]).empty()) canvases[n["path"]] = Box::of(n["rect"]);
  std::vector<std::string> failures;
  char line[512];
  for (const Json& n : dump["nodes"]) {
    if (n["visible"] != true) continue;
    for (const Json& c : n["components"]) {
      if (c["type"] != "Image" || !c["sprite"].is_string() || c["sprite"].get<std::string>().rfind("bg/", 0) != 0)
        continue;
      const Box canvas = canvases[rootOf(n["path"])];
      const Box b = Box::of(n["rect"]);
      // On a root 720 px wide, pictures narrower than 360 px are passed over.
      if (b.width() * 2 < canvas.width()) continue;  // a cloud or the sun
      constexpr float kSlack = 0.5f;
      if (b.x0 > canvas.x0 + kSlack || b.x1 < canvas.x1 - kSlack || b.y0 > canvas.y0 + kSlack) {
        std::snprintf(line, sizeof line,
                      "%s: the scenery '%s' at %.0f..%.0f x %.0f.. leaves %.0f..%.0f x %.0f.. uncovered", where.c_str(),
                      n["path"].get<std::string>().c_str(), b.x0, b.x1, b.y0, canvas.x0, canvas.x1, canvas.y0);
        failures.push_back(line);
      }
    }
  }
  return failures;
}

}  // namespace treedump

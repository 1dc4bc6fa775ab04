/*
 * Finds one scale and offset for the animal, and a pail placement to match. Update compares seven
 * numbers describing the screen with those of the last fit, and calls fit when they or the set of
 * clones have changed. fit calculates from the layouts saved in actors_ and pailPlaced_, not from
 * the ones it wrote earlier, so repeated fits do not add up. Those layouts must therefore be saved
 * before the first write to the nodes.
 */
#include "game/StageLayout.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/Runtime.h"
#include "engine/Ui.h"
#include "game/DugController.h"
#include "game/Manager.h"

namespace {

using engine::Node;
using engine::Rect;
using engine::Vec2;

// A negative width marks an empty box. unite then returns the other box, so a running union can
// start from this one.
constexpr Rect kNone{0, 0, -1, -1};

Rect unite(Rect a, Rect b) {
  if (a.w < 0) return b;
  if (b.w < 0) return a;
  const float x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  return {x0, y0, std::max(a.x + a.w, b.x + b.w) - x0, std::max(a.y + a.h, b.y + b.h) - y0};
}

/// Where `n`'s pivot stands from `ancestor`'s, in the ancestor's units, at rest: the scales and
/// turns between them belong to animations.
Vec2 offsetIn(const Node& n, const Node& ancestor) {
  Vec2 p{};
  for (const Node* c = &n; c && c != &ancestor; c = c->parent()) p = p + c->localPosition().xy();
  return p;
}

/// The box around the pictures of `n` and its shown descendants, in `root`'s units at rest.
void addPictures(const Node& n, const Node& root, Rect& box) {
  if (const auto* image = n.getComponent<engine::Image>(); image && image->sprite) {
    const Vec2 o = offsetIn(n, root);
    const Rect r = n.localRect();
    box = unite(box, {o.x + r.x, o.y + r.y, r.w, r.h});
  }
  for (const auto& c : n.children())
    if (c->activeSelf()) addPictures(*c, root, box);
}

}  // namespace

bool StageLayout::findActors() {
  std::vector<Node*> found;
  if (const Manager* manager = Manager::GetInstance())
    for (const callObj& entry : manager->getCall().AnimalObjects) {
      // A clone is recognised by its original's name. An entry with no clone here yet is skipped,
      // and the list changes once the clone appears.
      const Node* original = entry.obj.get();
      if (!original) continue;
      for (const auto& c : node().children())
        if (c.get() != original && c->name() == original->name()) {
          found.push_back(c.get());
          break;
        }
    }
  // With the same clones the saved layouts are kept; saving them again after a fit would take
  // fitted positions for the placed ones.
  bool same = found.size() == actors_.size();
  for (std::size_t i = 0; same && i < found.size(); ++i) same = actors_[i].node.get() == found[i];
  if (same) return false;
  actors_.clear();
  for (Node* n : found) {
    Actor a{n, n->layout(), {}, {}};
    if (const auto* teat = n->getComponent<DugController>())
      if (dugMoverHandler* relay = teat->touchButton.get()) {
        a.touch = &relay->node();
        a.touchPlaced = relay->node().layout();
      }
    actors_.push_back(a);
  }
  return true;
}

void StageLayout::Update() {
  // The shape of what is fitted: the screen, this node and the ceiling's lower edge.
  auto& runtime = engine::Runtime::get();
  const Vec2 px = runtime.screenSize(), size = node().size();
  // The large value stands for no visible plaque, so a plaque that appears, hides or moves the
  // lowest edge changes the shape and causes a new fit.
  float ceilingY = 1e9f;
  for (const auto& c : ceiling)
    if (const Node* n = c.get(); n && n->activeInHierarchy()) ceilingY = std::min(ceilingY, n->worldRect().y);
  const std::size_t actors = Manager::GetInstance() ? Manager::GetInstance()->getCall().AnimalObjects.size() : 0;
  const std::array<float, 7> shape{px.x, px.y, size.x, size.y, node().lossyScale().x, ceilingY, float(actors)};
  // findActors runs here only when the shape is unchanged; otherwise fit calls it itself.
  if (shape == fittedFor_ && !findActors()) return;
  fittedFor_ = shape;
  fit();
}

void StageLayout::fit() {
  Node& screen = node();
  const Vec2 size = screen.size();
  const Vec2 px = engine::Runtime::get().screenSize();
  const float pxPerUnit = screen.lossyScale().x, shortSide = std::min(px.x, px.y);
  // The scale is a divisor below, and an empty screen has nothing to fit.
  if (size.x <= 0 || size.y <= 0 || pxPerUnit <= 0) return;
  findActors();

  if (actors_.empty() || !actors_.front().node) return;

  // This node's units from its bottom-left corner.
  const engine::Affine2 toLocal = screen.localToWorld().inverse();
  // Local points count from the pivot; adding this counts them from the corner. With width 1000
  // and pivot 0.5, x = -500 becomes 0.
  const Vec2 corner = screen.layout().pivot * size;
  float top = size.y;
  for (const auto& c : ceiling)
    if (const Node* n = c.get(); n && n->activeInHierarchy()) {
      const Rect r = n->worldRect();
      top = std::min(top, (toLocal.apply({r.x, r.y}) + corner).y);
    }
  top -= headroom;

  // The animal as the scene data placed it, from the stage's origin (the actors' anchor).
  Rect figure = kNone;
  std::vector<Vec2> drips;
  struct Teat {
    Actor* actor;
    float x;  // the teat's middle
  };
  std::vector<Teat> teats;
  for (Actor& a : actors_) {
    const Node* n = a.node.get();
    if (!n) continue;
    const Vec2 p = a.placed.anchoredPosition;
    Rect pictures = kNone;
    addPictures(*n, *n, pictures);
    if (pictures.w >= 0) figure = unite(figure, {p.x + pictures.x, p.y + pictures.y, pictures.w, pictures.h});
    if (const auto* teat = n->getComponent<DugController>()) {
      if (const Node* spray = teat->spreyobj.get()) drips.push_back(p + offsetIn(*spray, *n));
      const Rect r = n->localRect();
      teats.push_back({&a, p.x + r.x + r.w * 0.5f});
    }
  }
  if (figure.w < 0) return;
  // Without drip points the pail goes under the figure's middle, and the figure's bottom edge
  // counts as the drip height.
  float dripLeft = figure.x + figure.w * 0.5f, dripRight = dripLeft, dripLow = figure.y;
  if (!drips.empty()) {
    dripLeft = dripRight = drips.front().x;
    dripLow = drips.front().y;
    for (const Vec2 d : drips)
      dripLeft = std::min(dripLeft, d.x), dripRight = std::max(dripRight, d.x), dripLow = std::min(dripLow, d.y);
  }

  Node* pailNode = pail.get();
  // Saved once, before the end of this method first moves the pail.
  if (pailNode && !pailKnown_) pailPlaced_ = pailNode->layout(), pailKnown_ = true;
  const Vec2 pailSize = pailNode ? pailNode->size() : Vec2{};
  const float pailBottom =
      pailPlaced_.anchorMin.y * size.y + pailPlaced_.anchoredPosition.y - pailPlaced_.pivot.y * pailSize.y;
  // A splash is sized from the screen's pixels in these units (the game's own rule).
  const float dropHalf = 0.5f * dropWidth * Manager::splashWidthFactor * shortSide;

  const engine::RectTransform& stage = actors_.front().placed;
  const Vec2 home{stage.anchorMin.x * size.x, stage.anchorMin.y * size.y};
  struct Fit {
    float s = 1, ox = 0, oy = 0, pailX = 0, pailY = 0;
    Vec2 pailScale{1, 1};
  };
  // The stage at scale s; false where it does not fit (unless forced: then the head comes first).
  auto place = [&](float s, Fit& f, bool force) {
    f.s = s;
    f.pailScale.y = s;
    const float reach = s * (dripRight - dripLeft) * 0.5f + dropHalf;
    // Only the width grows beyond s. For a pail 300 wide and a reach of 150 at s = 1, 150 / (0.41
    // * 300) gives about 1.22, while the height stays at 1.
    f.pailScale.x = pailSize.x > 0 ? std::max(s, reach / (mouthHalfWidth * pailSize.x)) : s;
    f.pailY = pailBottom * s;
    // The lowest origin that keeps every drip point above the mouth line. With pailY 0, height
    // 300, s = 1 and dripLow 100 it is 249 - 100 = 149. Without a pail there is no lower limit.
    const float lowest = pailNode ? f.pailY + dripHeight * pailSize.y * s - s * dripLow : -1e9f;
    const float highest = top - s * (figure.y + figure.h);
    const float left = -s * figure.x, right = size.x - s * (figure.x + figure.w);
    const bool fits = lowest <= highest && left <= right && pailSize.x * f.pailScale.x <= size.x;
    if (!fits && !force) return false;
    // std::clamp needs its limits in order, so an empty range is handled apart: the top limit wins
    // in height, the home position across.
    f.oy = lowest <= highest ? std::clamp(home.y, lowest, highest) : highest;
    f.ox = left <= right ? std::clamp(home.x, left, right) : home.x;
    f.pailX = f.ox + s * (dripLeft + dripRight) * 0.5f;
    return fits;
  };
  Fit f;
  // Full size is tried first, then the smallest scale, then the range between is halved 20 times.
  // From 0.4 to 1, a fit at 0.7 makes 0.85 the next try. f holds the last placement that fitted,
  // so it never ends on a failed one.
  if (!place(1, f, false)) {
    float lo = std::clamp(minScale, 0.05f, 1.0f), hi = 1;
    if (!place(lo, f, false)) {
      place(lo, f, true);
      engine::Runtime::get().logOnce("StageLayout: too small", "StageLayout",
                                     "the screen is too small for the animal at '" + screen.path() + "'");
    } else {
      for (int i = 0; i < 20; ++i) {
        Fit t;
        const float mid = (lo + hi) * 0.5f;
        if (place(mid, t, false)) lo = mid, f = t;
        else hi = mid;
      }
    }
  }
  scale_ = f.s;

  for (Actor& a : actors_) {
    Node* n = a.node.get();
    if (!n) continue;
    engine::RectTransform& l = n->layout();
    // Placed offsets scale about the stage origin, then the actor's own anchor is taken off
    // because anchoredPosition counts from it.
    l.anchoredPosition = Vec2{f.ox, f.oy} + a.placed.anchoredPosition * f.s - l.anchorMin * size;
    l.layoutScale = {f.s, f.s};
  }

  // Touch areas: at least touchDp a side; tiled along the row where the teats crowd them.
  const float least = touchDp * shortSide / 360.0f / pxPerUnit;
  // Left to right, so the checks below compare neighbours and the index gives the tile's place.
  std::sort(teats.begin(), teats.end(), [](const Teat& a, const Teat& b) { return a.x < b.x; });
  auto widthOf = [&](const Teat& t) { return std::max(t.actor->touchPlaced.sizeDelta.x * f.s, least); };
  bool crowded = false;
  float pitch = 0;
  // The widest area sets the pitch for the whole row, and one pair standing too close is enough to
  // tile all of them.
  for (std::size_t i = 0; i < teats.size(); ++i) {
    pitch = std::max(pitch, widthOf(teats[i]) + touchGap);
    if (i > 0 && (teats[i].x - teats[i - 1].x) * f.s < (widthOf(teats[i]) + widthOf(teats[i - 1])) * 0.5f + touchGap)
      crowded = true;
  }
  const float rowMiddle = teats.empty() ? 0 : (teats.front().x + teats.back().x) * 0.5f * f.s;
  for (std::size_t i = 0; i < teats.size(); ++i) {
    Actor& a = *teats[i].actor;
    Node* touch = a.touch.get();
    if (!touch || !a.node) continue;
    const engine::RectTransform& was = a.touchPlaced;
    engine::RectTransform& l = touch->layout();
    l = was;
    const float w = widthOf(teats[i]), h = std::max(was.sizeDelta.y * f.s, least);
    // The teat's layout scale applies to its touch area too, so the size is divided by it: 72.75
    // at scale 0.5 is stored as 145.5.
    l.sizeDelta = {w / f.s, h / f.s};
    if (crowded) {
      // The middle of tile i, from the teat's middle, in the teat's own units.
      const float middle = rowMiddle + (static_cast<float>(i) - static_cast<float>(teats.size() - 1) * 0.5f) * pitch;
      const Rect teatRect = a.node->localRect();
      const float anchorX = teatRect.x + teatRect.w * was.anchorMin.x;
      // Back to unscaled units, then from the teat's middle to its pivot, since the anchor below
      // is also measured from the pivot.
      const float centreFromPivot = (middle - teats[i].x * f.s) / f.s + (teats[i].x - a.placed.anchoredPosition.x);
      l.anchoredPosition.x = centreFromPivot - anchorX - (0.5f - was.pivot.x) * l.sizeDelta.x;
    }
  }

  if (pailNode) {
    engine::RectTransform& l = pailNode->layout();
    // pailX is the pail's middle and pailY its bottom; this moves both to its pivot, using the
    // scaled size.
    const Vec2 pivotAt{f.pailX + (pailPlaced_.pivot.x - 0.5f) * pailSize.x * f.pailScale.x,
                       f.pailY + pailPlaced_.pivot.y * pailSize.y * f.pailScale.y};
    l.anchoredPosition = pivotAt - l.anchorMin * size;
    l.layoutScale = f.pailScale;
  }
}

void StageLayout::reflect(engine::TypeBuilder<StageLayout>& t) {
  t.field("pail", &StageLayout::pail)
      .field("ceiling", &StageLayout::ceiling)
      .field("headroom", &StageLayout::headroom)
      .field("touchDp", &StageLayout::touchDp)
      .field("touchGap", &StageLayout::touchGap)
      .field("minScale", &StageLayout::minScale)
      .field("mouthHalfWidth", &StageLayout::mouthHalfWidth)
      .field("dripHeight", &StageLayout::dripHeight)
      .field("dropWidth", &StageLayout::dropWidth);
}

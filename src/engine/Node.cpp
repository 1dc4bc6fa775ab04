/*
 * Implements the scene tree: which nodes exist, which are shown, where they lie, and when
 * component hooks run. A parent owns its children, a scene owns its roots, and only the top node
 * of a tree is asked for its scene. Changes to visibility or place compare the state before and
 * after, then hand the subtree to Lifecycle, which runs hooks only inside a scene. Layout is
 * computed on demand by walking up the parents, so nothing has to be invalidated when an ancestor
 * changes.
 */
#include "engine/Node.h"

#include <algorithm>

#include "engine/Component.h"
#include "engine/Guard.h"
#include "engine/Lifecycle.h"
#include "engine/Log.h"
#include "engine/Reflect.h"
#include "engine/Runtime.h"
#include "engine/Scene.h"

namespace engine {

// --- lifecycle --------------------------------------------------------------------------

bool Lifecycle::inWorld(const Node& node) {
  const Node* n = &node;
  while (n->parent_) n = n->parent_;
  return n->scene_ != nullptr;
}

// Brings a component as far as it can go: Awake once, OnEnable if its node is shown, then a queued
// start. Each flag is set before its hook, so a hook that leads back here does not run twice. A
// hook may also end the component, hence the check of `alive` after each one.
void Lifecycle::wake(Component& c) {
  Ref<Component> alive(&c);
  if (!c.awake_) {
    c.awake_ = true;
    guardHook(c, "Awake", [&c] { c.Awake(); });
    if (!alive) return;
  }
  if (!c.node().activeInHierarchy()) return;  // Awake may hide its own node
  if (!c.enabledCalled_) {
    c.enabledCalled_ = true;
    guardHook(c, "OnEnable", [&c] { c.OnEnable(); });
    if (!alive) return;
  }
  if (!c.started_ && !c.startQueued_) {
    // With no current runtime startQueued_ stays false, so a later wake tries again.
    if (Runtime* rt = Runtime::current()) {
      c.startQueued_ = true;
      rt->queueStart(c);
    }
  }
}

void Lifecycle::enableTree(Node& node) {
  Ref<Node> self(&node);
  // Hooks may add components or children, which wake on their own when added; an index loop
  // over the components sees the added ones too.
  for (std::size_t i = 0; i < node.components_.size() && self; ++i) {
    // A hook of an earlier component may have hidden the node; the remaining ones then wake when
    // it is shown again.
    if (!node.activeInHierarchy()) return;
    wake(*node.components_[i]);
  }
  // A hook may also move a child away (a singleton marked to survive scene changes): walk a
  // snapshot, so the siblings after it are not skipped.
  std::vector<Ref<Node>> children;
  children.reserve(node.children_.size());
  for (const auto& c : node.children_) children.emplace_back(c.get());
  for (const Ref<Node>& ref : children) {
    Node* child = ref.get();
    // An earlier sibling's hook may have destroyed this child or moved it elsewhere; a moved child
    // is no longer this walk's concern.
    if (!self || !child || child->parent_ != &node) continue;
    if (child->active_ && node.activeInHierarchy()) enableTree(*child);
  }
}

// Runs OnDisable, parents first, on components that had been enabled. awake_ stays set, so showing
// the node again runs OnEnable but not Awake. The walk tests each child's own active_, because
// activeInHierarchy is already false below a node that was just hidden.
void Lifecycle::disableTree(Node& node) {
  for (std::size_t i = 0; i < node.components_.size(); ++i) {
    Component& c = *node.components_[i];
    if (!c.enabledCalled_) continue;
    c.enabledCalled_ = false;
    c.stopAllTasks();
    guardHook(c, "OnDisable", [&c] { c.OnDisable(); });
  }
  for (std::size_t i = 0; i < node.children_.size(); ++i)
    if (node.children_[i]->active_) disableTree(*node.children_[i]);
}

// Unlike disableTree this also enters hidden children, since their components may have been awake
// earlier. A component that never woke gets neither hook.
void Lifecycle::destroyHooks(Node& node) {
  for (std::size_t i = 0; i < node.components_.size(); ++i) {
    Component& c = *node.components_[i];
    if (c.enabledCalled_) {
      c.enabledCalled_ = false;
      c.stopAllTasks();
      guardHook(c, "OnDisable", [&c] { c.OnDisable(); });
    }
    if (c.awake_) {
      c.awake_ = false;
      // Reached also by components that were already disabled, and after an OnDisable that may
      // have started new tasks.
      c.stopAllTasks();
      guardHook(c, "OnDestroy", [&c] { c.OnDestroy(); });
    }
  }
  for (std::size_t i = 0; i < node.children_.size(); ++i) destroyHooks(*node.children_[i]);
}

// --- node -------------------------------------------------------------------------------

Node::Node(std::string name) : name_(std::move(name)) {}

// Runs no hooks: destroyHooks must come before this. Components are freed ahead of the child
// nodes.
Node::~Node() {
  components_.clear();
  children_.clear();
}

bool Node::activeInHierarchy() const {
  for (const Node* n = this; n; n = n->parent_)
    if (!n->active_) return false;
  return true;
}

// Only a change of effective visibility runs hooks. Under a hidden parent the flag is stored,
// `was` and `now` are both false, and the hooks wait until the parent is shown.
void Node::setActive(bool active) {
  if (active_ == active) return;
  const bool was = activeInHierarchy();
  active_ = active;
  const bool now = activeInHierarchy();
  if (!Lifecycle::inWorld(*this) || was == now) return;
  if (now) Lifecycle::enableTree(*this);
  else Lifecycle::disableTree(*this);
}

Node* Node::child(int index) const {
  if (index < 0 || index >= childCount()) return nullptr;
  return children_[index].get();
}

Node* Node::root() {
  Node* n = this;
  while (n->parent_) n = n->parent_;
  return n;
}

// Null for a tree that is not placed in a scene.
Scene* Node::scene() const {
  const Node* n = this;
  while (n->parent_) n = n->parent_;
  return n->scene_;
}

// A detached node also gives 0, the same as a first sibling.
int Node::siblingIndex() const {
  const std::vector<std::unique_ptr<Node>>* list = nullptr;
  if (parent_) list = &parent_->children_;
  else if (scene_) list = &scene_->roots_;
  if (!list) return 0;
  for (std::size_t i = 0; i < list->size(); ++i)
    if ((*list)[i].get() == this) return static_cast<int>(i);
  return 0;
}

void Node::setSiblingIndex(int index) {
  std::vector<std::unique_ptr<Node>>* list = parent_ ? &parent_->children_ : scene_ ? &scene_->roots_ : nullptr;
  if (!list || list->empty()) return;
  const int from = siblingIndex();
  // The target counts positions after the removal: in A B C D, moving A to 2 gives B C A D. An
  // index past the end, such as 99, becomes the last place.
  const int to = std::clamp(index, 0, static_cast<int>(list->size()) - 1);
  if (from == to) return;
  auto self = std::move((*list)[from]);
  list->erase(list->begin() + from);
  list->insert(list->begin() + to, std::move(self));
}

namespace {
struct WorldPlacement {
  Vec3 position;
  float rotation;
  Vec3 scale;
};
WorldPlacement placementOf(const Node& n) { return {n.worldPosition(), n.worldRotation(), n.lossyScale()}; }
// Solves for the local values that reproduce `w` under the new parent. With a parent scale of 2, a
// layoutScale of 1 and a wanted world scale of 3, the local scale becomes 1.5. An axis where a
// divisor is zero keeps its local scale.
void applyPlacement(Node& n, const WorldPlacement& w) {
  const Node* p = n.parent();
  const Vec3 ps = p ? p->lossyScale() : Vec3{1, 1, 1};
  Vec3 s = n.localScale();
  const Vec2 own = n.layout().layoutScale;
  s.x = ps.x != 0 && own.x != 0 ? w.scale.x / (ps.x * own.x) : s.x;
  s.y = ps.y != 0 && own.y != 0 ? w.scale.y / (ps.y * own.y) : s.y;
  s.z = ps.z != 0 ? w.scale.z / ps.z : s.z;
  n.setLocalScale(s);
  n.layout().rotation = w.rotation - (p ? p->worldRotation() : 0.0f);
  n.setWorldPosition(w.position);
}
}  // namespace

Node* Node::addChild(std::unique_ptr<Node> child, bool keepWorld) {
  if (!child) return nullptr;
  if (child->parent_ || child->scene_) {
    log::write("Node", "addChild of a node that already has a place '" + child->path() + "'");
    return nullptr;
  }
  // Measured while the child is still detached; once parent_ is set the same calls would include
  // the new parent.
  const WorldPlacement w = keepWorld ? placementOf(*child) : WorldPlacement{};
  Node* c = child.get();
  c->parent_ = this;
  children_.push_back(std::move(child));
  // Placed before the hooks run, so Awake and OnEnable see the final position.
  if (keepWorld) applyPlacement(*c, w);
  if (Lifecycle::inWorld(*this) && c->activeInHierarchy()) Lifecycle::enableTree(*c);
  return c;
}

// Moves a node that already has a place; a null parent makes it a scene root. A detached node is
// turned down below, since no list holds the ownership to move.
void Node::setParent(Node* parent, bool keepWorld) {
  if (parent == parent_ && (parent || scene_)) return;
  // Reaching this node on the way up from the new parent would close a loop, and every walk to the
  // root would then never end.
  for (Node* p = parent; p; p = p->parent_)
    if (p == this) {
      log::write("Node", "setParent would make '" + path() + "' its own ancestor");
      return;
    }
  // Placement, visibility and scene all depend on the old parent chain, so they are read before
  // the node is unlinked.
  const WorldPlacement w = placementOf(*this);
  const bool wasShown = Lifecycle::inWorld(*this) && activeInHierarchy();
  Scene* homeScene = scene();

  // Take ownership out of the current list.
  std::unique_ptr<Node> self;
  if (parent_) {
    auto& list = parent_->children_;
    auto it = std::find_if(list.begin(), list.end(), [this](auto& p) { return p.get() == this; });
    // Ownership moves to `self` first; erasing the entry while it still owned the node would
    // delete the object this method runs on.
    self = std::move(*it);
    list.erase(it);
    parent_ = nullptr;
  } else if (scene_) {
    self = scene_->detachRoot(*this);
  } else {
    log::write("Node", "setParent of a detached node '" + name_ + "': use addChild");
    return;
  }

  if (parent) {
    parent_ = parent;
    parent->children_.push_back(std::move(self));
  } else {
    // A new root stays in the scene it came from; the active scene is used only when there was
    // none.
    Scene* target = homeScene;
    if (!target) target = Runtime::current() ? Runtime::current()->scenes().activeScene() : nullptr;
    if (!target) return;
    scene_ = target;
    target->roots_.push_back(std::move(self));
  }
  if (keepWorld) applyPlacement(*this, w);

  const bool nowShown = Lifecycle::inWorld(*this) && activeInHierarchy();
  // A move between two shown parents runs no hooks.
  if (!wasShown && nowShown) Lifecycle::enableTree(*this);
  else if (wasShown && !nowShown) Lifecycle::disableTree(*this);
}

// Depth first, starting with this node: a match deep in the first child wins over the second child
// itself.
Node* Node::find(std::string_view name) {
  if (name_ == name) return this;
  for (auto& c : children_)
    if (Node* n = c->find(name)) return n;
  return nullptr;
}

std::string Node::path() const {
  if (!parent_) return name_;
  return parent_->path() + "/" + name_;
}

// Follows one child name per segment, and an empty path gives this node. Only the first child with
// a matching name is tried: if two are called "Row", the second one's children are not reached by
// "Row/Icon".
Node* Node::findPath(std::string_view relativePath) {
  Node* n = this;
  while (!relativePath.empty() && n) {
    const auto slash = relativePath.find('/');
    const std::string_view part = relativePath.substr(0, slash);
    Node* next = nullptr;
    for (auto& c : n->children_)
      if (c->name_ == part) {
        next = c.get();
        break;
      }
    n = next;
    relativePath = slash == std::string_view::npos ? std::string_view{} : relativePath.substr(slash + 1);
  }
  return n;
}

Component* Node::addComponent(std::unique_ptr<Component> component) {
  if (!component) return nullptr;
  Component* c = component.get();
  // The back pointer and ownership are in place before wake, which asks the component for its
  // node.
  c->node_ = this;
  components_.push_back(std::move(component));
  if (Lifecycle::inWorld(*this) && activeInHierarchy()) Lifecycle::wake(*c);
  return c;
}

// --- layout -----------------------------------------------------------------------------

Vec2 Node::size() const {
  // Anchors are fractions of the parent's size and sizeDelta is added to the span between them.
  // Parent width 400, anchors 0.25 to 0.75 and sizeDelta 20 give 220. For a root the size is
  // sizeDelta alone.
  const Vec2 ps = parent_ ? parent_->size() : Vec2{};
  return (layout_.anchorMax - layout_.anchorMin) * ps + layout_.sizeDelta;
}

// Keeps the anchors and solves for sizeDelta, so the node grows or shrinks around its pivot.
void Node::setSize(Vec2 size) {
  const Vec2 ps = parent_ ? parent_->size() : Vec2{};
  layout_.sizeDelta = size - (layout_.anchorMax - layout_.anchorMin) * ps;
}

Vec2 Node::offsetMin() const { return layout_.anchoredPosition - layout_.sizeDelta * layout_.pivot; }

Vec2 Node::offsetMax() const { return layout_.anchoredPosition + layout_.sizeDelta * (Vec2{1, 1} - layout_.pivot); }

// Moves the lower-left edges and leaves offsetMax where it was. Position 10, sizeDelta 100 and
// pivot 0.5 span -40 to 60; setting -20 gives d = 20, sizeDelta 80 and position 20, which spans
// -20 to 60.
void Node::setOffsetMin(Vec2 offset) {
  const Vec2 d = offset - offsetMin();
  layout_.sizeDelta = layout_.sizeDelta - d;
  layout_.anchoredPosition = layout_.anchoredPosition + d * (Vec2{1, 1} - layout_.pivot);
}

// The mirror case: sizeDelta grows by d and the position shifts by the pivot's share, which keeps
// offsetMin fixed.
void Node::setOffsetMax(Vec2 offset) {
  const Vec2 d = offset - offsetMax();
  layout_.sizeDelta = layout_.sizeDelta + d;
  layout_.anchoredPosition = layout_.anchoredPosition + d * layout_.pivot;
}

// Multiplies scales axis by axis and ignores rotation, so it is not exact below a rotated node
// whose ancestors scale unevenly.
Vec3 Node::lossyScale() const {
  Vec3 s{1, 1, 1};
  for (const Node* n = this; n; n = n->parent_) {
    const Vec3 k = n->layout_.localScale;
    const Vec2 f = n->layout_.layoutScale;
    s = {s.x * k.x * f.x, s.y * k.y * f.y, s.z * k.z};
  }
  return s;
}

// The origin is the pivot: width 100 with pivot 0.5 starts at x = -50.
Rect Node::localRect() const {
  const Vec2 s = size();
  return {-layout_.pivot.x * s.x, -layout_.pivot.y * s.y, s.x, s.y};
}

// The point in the parent's local space that anchoredPosition counts from: the pivot's share of
// the way between the anchors. With a parent rect from -200 to 200, anchors 0.25 to 0.75 and pivot
// 0, it is x = -100.
static Vec2 anchorReference(const Node& n) {
  const Node* p = n.parent();
  if (!p) return {};
  const Rect pr = p->localRect();
  const RectTransform& l = n.layout();
  const Vec2 a = lerp(l.anchorMin, l.anchorMax, 0) + (l.anchorMax - l.anchorMin) * l.pivot;
  return {pr.x + pr.w * a.x, pr.y + pr.h * a.y};
}

Vec3 Node::localPosition() const {
  const Vec2 p = anchorReference(*this) + layout_.anchoredPosition;
  return {p.x, p.y, layout_.z};
}

void Node::setLocalPosition(Vec3 position) {
  layout_.anchoredPosition = position.xy() - anchorReference(*this);
  layout_.z = position.z;
}

Affine2 Node::localToWorld() const {
  const Affine2 local =
      Affine2::trs(localPosition().xy(), layout_.rotation, layout_.localScale.xy() * layout_.layoutScale);
  // The parent's transform stands on the left, so a point passes through this node's own transform
  // first.
  return parent_ ? parent_->localToWorld() * local : local;
}

// Depth is a plain sum, untouched by scale or rotation. Null gives 0, which setWorldPosition
// relies on for a root.
static float worldZOf(const Node* n) {
  float z = 0;
  for (; n; n = n->parent()) z += n->layout().z;
  return z;
}

Vec3 Node::worldPosition() const {
  const Vec2 p = localPosition().xy();
  const Vec2 w = parent_ ? parent_->localToWorld().apply(p) : p;
  return {w.x, w.y, worldZOf(this)};
}

void Node::setWorldPosition(Vec3 position) {
  // Below a parent scaled to zero, inverse() undoes only the translation, so the node does not
  // land exactly.
  const Vec2 local = parent_ ? parent_->localToWorld().inverse().apply(position.xy()) : position.xy();
  setLocalPosition({local.x, local.y, position.z - worldZOf(parent_)});
}

float Node::worldRotation() const {
  float r = 0;
  // Degrees are summed without wrapping, so the result may pass 360.
  for (const Node* n = this; n; n = n->parent_) r += n->layout_.rotation;
  return r;
}

// The upright box around the transformed corners. All four are compared because rotation or a
// negative scale can make any of them the lowest; a 100 by 100 node turned 45 degrees gives a box
// about 141 wide.
Rect Node::worldRect() const {
  const Rect r = localRect();
  const Affine2 m = localToWorld();
  const Vec2 corners[4] = {m.apply({r.x, r.y}), m.apply({r.x + r.w, r.y}), m.apply({r.x, r.y + r.h}),
                           m.apply({r.x + r.w, r.y + r.h})};
  float x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
  for (const Vec2& c : corners) {
    x0 = std::min(x0, c.x);
    x1 = std::max(x1, c.x);
    y0 = std::min(y0, c.y);
    y1 = std::max(y1, c.y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

// --- lifetime ---------------------------------------------------------------------------

void Node::destroy() {
  if (destroyQueued_) return;
  Runtime* rt = Runtime::current();
  if (!rt || !Lifecycle::inWorld(*this)) {
    log::write("Node", "destroy of a node outside any loaded scene '" + path() + "' ignored");
    return;
  }
  // Marks the node so that repeated calls queue it once; the runtime does the actual destruction.
  destroyQueued_ = true;
  rt->queueDestroy(*this);
}

// First pass of clone: builds the nodes and empty components and records each original with its
// copy. The copies belong to no scene, so setActive, addComponent and addChild run no hooks here.
static std::unique_ptr<Node> cloneStructure(const Node& from, CloneMap& map) {
  auto copy = std::make_unique<Node>(from.name());
  copy->setActive(from.activeSelf());
  copy->layout() = from.layout();
  map.add(&from, copy.get());
  for (const auto& c : from.components()) {
    const TypeInfo* info = c->typeInfo();
    if (!info || !info->createComponent) {
      log::write("Node", "clone of '" + from.path() + "' skips an unregistered component");
      continue;
    }
    Component* made = copy->addComponent(info->createComponent());
    map.add(c.get(), made);
  }
  for (const auto& ch : from.children()) copy->addChild(cloneStructure(*ch, map));
  return copy;
}

static void cloneFields(const Node& from, Node& to, const CloneMap& map) {
  std::size_t j = 0;
  for (const auto& c : from.components()) {
    const TypeInfo* info = c->typeInfo();
    // Must skip exactly what cloneStructure skipped, because `j` counts only the components that
    // were made; otherwise fields would be copied between mismatched pairs.
    if (!info || !info->createComponent) continue;
    copyFields(*info, c.get(), to.components()[j++].get(), map);
  }
  for (std::size_t i = 0; i < from.children().size(); ++i) cloneFields(*from.children()[i], *to.children()[i], map);
}

// Two passes, because a field may refer to a node or component later in the tree; the map is
// complete before the first field is copied. The result is detached, and its hooks wait until it
// is added to a shown place.
std::unique_ptr<Node> Node::clone() const {
  CloneMap map;
  auto copy = cloneStructure(*this, map);
  cloneFields(*this, *copy, map);
  return copy;
}

}  // namespace engine

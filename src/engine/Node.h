#pragma once
// Node: the scene object. A parent owns its children, a node owns its components.
// Layout follows the anchors/pivot/offset model: a node's size and position are derived
// from its parent's rect, so a layout follows a screen resize without code.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Math.h"
#include "engine/Object.h"

namespace engine {

class Component;
class Scene;

/// Layout rect data. Plain data; the computations are Node's.
struct RectTransform {
  Vec2 anchorMin{0.5f, 0.5f};  ///< fractions of the parent rect
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};    ///< fractions of the own rect; the local origin
  Vec2 anchoredPosition{};   ///< pivot relative to the anchor reference point, parent units
  Vec2 sizeDelta{100, 100};  ///< size minus the span of the anchors, parent units
  float z = 0;               ///< local z; only carried along, never used for layout
  Vec3 localScale{1, 1, 1};  ///< z is carried along; layout uses x and y
  /// A layout component's scale (a stage fitted to the screen), applied on top of localScale:
  /// animations own localScale, so a fit and a breath or a squash never undo each other.
  Vec2 layoutScale{1, 1};
  float rotation = 0;  ///< degrees, counter-clockwise about the pivot
};

class Node final : public Object {
 public:
  explicit Node(std::string name = "Node");
  ~Node() override;

  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }
  /// Stable id from scene data ("" if none); references in scene files may use it.
  const std::string& id() const { return id_; }
  void setId(std::string id) { id_ = std::move(id); }

  // --- activity -------------------------------------------------------------------------
  bool activeSelf() const { return active_; }
  /// This node and all its ancestors are active.
  bool activeInHierarchy() const;
  /// Showing runs the components' creation / enable hooks (and queues their first-frame
  /// hook); hiding runs the disable hooks and stops their frame tasks.
  void setActive(bool active);

  // --- hierarchy ------------------------------------------------------------------------
  Node* parent() const { return parent_; }
  const std::vector<std::unique_ptr<Node>>& children() const { return children_; }
  int childCount() const { return static_cast<int>(children_.size()); }
  Node* child(int index) const;
  Node* root();
  /// Position among the parent's children (or among the scene's roots); later is drawn over.
  int siblingIndex() const;
  /// Moves this node to `index` among its siblings, shifting the others; clamped.
  void setSiblingIndex(int index);
  /// Takes ownership of `child` (which must be parentless) and appends it. With
  /// `keepWorld` the child's world position, rotation and scale are preserved.
  Node* addChild(std::unique_ptr<Node> child, bool keepWorld = false);
  /// Moves this node under `parent` (nullptr: to the roots of its scene).
  void setParent(Node* parent, bool keepWorld = true);
  /// Depth first, self first, hidden nodes included.
  Node* find(std::string_view name);
  /// Names joined by '/', from the root: "Canvas/gameMenu/bucket".
  std::string path() const;
  /// Node at a '/'-separated path relative to this node (its children), or nullptr.
  Node* findPath(std::string_view relativePath);

  // --- components -----------------------------------------------------------------------
  Component* addComponent(std::unique_ptr<Component> component);
  template <class T, class... Args>
  T* addComponent(Args&&... args) {
    return static_cast<T*>(addComponent(std::make_unique<T>(std::forward<Args>(args)...)));
  }
  template <class T>
  T* getComponent() const {
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  /// Depth first, self first; hidden descendants only with `includeHidden`.
  template <class T>
  T* getComponentInChildren(bool includeHidden = true) {
    if (auto* t = getComponent<T>()) return t;
    for (auto& c : children_)
      if (includeHidden || c->active_)
        if (auto* t = c->getComponentInChildren<T>(includeHidden)) return t;
    return nullptr;
  }
  template <class T>
  T* getComponentInParent() {
    for (Node* n = this; n; n = n->parent_)
      if (auto* t = n->getComponent<T>()) return t;
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  // --- layout ---------------------------------------------------------------------------
  RectTransform& layout() { return layout_; }
  const RectTransform& layout() const { return layout_; }
  /// Size in own local units (anchors' span of the parent rect plus sizeDelta).
  Vec2 size() const;
  /// Sets sizeDelta so that size() == `size`.
  void setSize(Vec2 size);
  /// The lower-left corner's offset from the anchor-min point and the upper-right corner's
  /// from the anchor-max point, parent units. Setting one moves only that corner.
  Vec2 offsetMin() const;
  Vec2 offsetMax() const;
  void setOffsetMin(Vec2 offset);
  void setOffsetMax(Vec2 offset);
  /// The own rect in local units, the pivot at the origin.
  Rect localRect() const;
  /// Pivot position in the parent's local space.
  Vec3 localPosition() const;
  void setLocalPosition(Vec3 position);
  Vec3 localScale() const { return layout_.localScale; }
  void setLocalScale(Vec3 scale) { layout_.localScale = scale; }
  /// The product of the local (and layout) scales up to the root, per axis.
  Vec3 lossyScale() const;
  /// Own local space to world (screen pixels, origin bottom-left).
  Affine2 localToWorld() const;
  /// World position of the pivot; z is the sum of the local z values.
  Vec3 worldPosition() const;
  void setWorldPosition(Vec3 position);
  float worldRotation() const;
  /// World-space bounding box of the own rect.
  Rect worldRect() const;

  // --- lifetime -------------------------------------------------------------------------
  /// Queues this node (and its subtree) for destruction at the end of the frame.
  void destroy();
  bool isDestroyQueued() const { return destroyQueued_; }
  /// Deep copy, parentless and not yet in any scene. References held by the copy's
  /// components that point inside this subtree point to the copy's own nodes/components.
  std::unique_ptr<Node> clone() const;
  /// The scene whose tree holds this node, or nullptr while detached.
  Scene* scene() const;

 private:
  friend class Scene;
  friend class SceneManager;
  friend class Runtime;
  friend class Lifecycle;

  std::string name_;
  std::string id_;
  bool active_ = true;
  bool destroyQueued_ = false;
  Node* parent_ = nullptr;
  Scene* scene_ = nullptr;  // set on roots only
  std::vector<std::unique_ptr<Node>> children_;
  std::vector<std::unique_ptr<Component>> components_;
  RectTransform layout_;
};

}  // namespace engine

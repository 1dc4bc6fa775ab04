#pragma once
// Internal: the component hooks that showing, hiding and destroying nodes run.
namespace engine {

class Node;
class Component;

class Lifecycle {
 public:
  /// `node` just became shown in a loaded scene: wake and enable its shown subtree.
  static void enableTree(Node& node);
  /// `node` was shown and is now hidden (or about to be destroyed).
  static void disableTree(Node& node);
  static void wake(Component& component);
  /// Runs the hooks for the end of `node`'s subtree; the caller then frees it.
  static void destroyHooks(Node& node);
  static bool inWorld(const Node& node);
};

}  // namespace engine

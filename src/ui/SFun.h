#pragma once
// Static helpers: node lookup by name and the short language code.
#include <string>

namespace engine {
class Node;
}

class SFun {
 public:
  /// `fromNode` and its descendants, depth first, self first, hidden included; nullptr if none.
  static engine::Node* getChildNode(engine::Node* fromNode, const std::string& withName);
  /// "ru" when the device language is exactly Russian, else "en".
  static std::string systemLangShort();
};

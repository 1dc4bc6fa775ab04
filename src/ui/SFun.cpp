#include "ui/SFun.h"

#include "engine/Node.h"
#include "engine/Runtime.h"

engine::Node* SFun::getChildNode(engine::Node* fromNode, const std::string& withName) {
  return fromNode ? fromNode->find(withName) : nullptr;
}

std::string SFun::systemLangShort() {
  return engine::Runtime::get().system().deviceLanguage() == "Russian" ? "ru" : "en";
}

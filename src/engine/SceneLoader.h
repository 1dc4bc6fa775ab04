#pragma once
// Builds node trees from scene data (JSON):
//
// { "nodes": [ { "name": "Canvas", "id": "canvas", "active": true,
//                "rect": { "anchorMin": [0,0], "anchorMax": [1,1], "pivot": [0.5,0.5],
//                          "pos": [0,0], "size": [0,0], "scale": [1,1,1], "rotation": 0, "z": 0 },
//                "components": [ { "type": "Canvas", "referenceResolution": [1080,1920] },
//                                { "type": "Image", "sprite": "ui/bg", "color": "#ffffff" } ],
//                "children": [ ... ] } ] }
//
// "pos" is the anchored position and "size" the size delta. Fields are set by the names the
// components register; references are node paths from a root or "@id". Every error names
// the file, the node path and the field.
//
// A root entry { "include": "scenes/services.json", "nodes": ["AdMobController"] } adds the
// root nodes of another scene file (all of them without "nodes"), so nodes that several
// scenes carry are written once. The included file is built on its own, so its references
// stay within it; its roots then join the including scene. A file may not include itself,
// and a chain of includes is at most 8 files long.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Node.h"

namespace engine {

class Resources;
class TypeRegistry;

struct BuiltScene {
  std::vector<std::unique_ptr<Node>> roots;
};

/// Throws SceneError with the full one-line message on any problem.
BuiltScene buildScene(const nlohmann::json& doc, const std::string& fileName, Resources& resources,
                      const TypeRegistry& types);

/// Parses a scene file (throws SceneError "file: line N: ..." for bad JSON).
nlohmann::json readSceneFile(const std::string& filePath);
/// The same for scene text already in memory; `fileName` goes into the message.
nlohmann::json parseSceneText(std::string_view text, const std::string& fileName);

/// Every loaded node as JSON, for --dump-tree. A label that has a text also says whether it
/// fits its rect ("fits"), laid out by the runtime's text renderer when it has one.
nlohmann::json dumpTree(const class Runtime& runtime);

}  // namespace engine

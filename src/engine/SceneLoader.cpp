/*
 * Builds node trees from scene JSON and dumps live trees back to JSON. Building goes in stages:
 * all nodes and components of a file are made first, while a BuildContext collects the ids, node
 * references and buttons met on the way; then the references are resolved, and last the button
 * bindings are checked, because both may point at nodes that come later in the file. An included
 * file goes through the same stages with its own context. Places are pushed on the context's
 * location before a value is read and popped only on success, so whoever catches an error can say
 * where it happened.
 */
#include "engine/SceneLoader.h"

#include <algorithm>
#include <climits>
#include <fstream>
#include <map>
#include <sstream>

#include "engine/Format.h"
#include "engine/Reflect.h"
#include "engine/Runtime.h"
#include "engine/Ui.h"

namespace engine {

namespace {

/// The location as one phrase; only the innermost node is named (its path has the rest).
std::string joined(const std::vector<std::string>& parts) {
  // With "node 'a'", "node 'a/b'", "field 'x'" the start moves to index 1 and the result is "node
  // 'a/b': field 'x'". Without a node part everything is joined, and an empty list gives "".
  std::size_t from = 0;
  for (std::size_t i = 0; i < parts.size(); ++i)
    if (parts[i].rfind("node '", 0) == 0) from = i;
  std::string out;
  for (std::size_t i = from; i < parts.size(); ++i) out += (out.empty() ? "" : ": ") + parts[i];
  return out;
}

// The working state for one file. The raw node and button pointers stay valid while the trees
// grow, since moving a unique_ptr does not move the node it owns.
class BuildContext final : public LoadContext {
 public:
  explicit BuildContext(Resources& r) : res_(r) {}
  Resources* resources() override { return &res_; }
  void deferReference(const Json& value, std::function<void(Node*)> resolve) override {
    // The place is stored as text now, because location will have changed by the time the
    // reference is resolved.
    refs.push_back({value, std::move(resolve), here()});
  }
  /// "file: node 'a/b': field 'x'" for errors found after the whole scene is built.
  std::string here() const { return file + ": " + joined(location); }
  struct Pending {
    Json value;
    std::function<void(Node*)> resolve;
    std::string where;
  };
  std::vector<Pending> refs;
  // One map per file, so an included file may use the same id as the file that includes it.
  std::map<std::string, Node*> ids;
  std::vector<std::pair<Button*, std::string>> buttons;
  std::string file;  // the scene file being read (an included one while it is read)

 private:
  Resources& res_;
};

/// A key the parser saw twice in one object: named as a field where reading is. Comments
/// ("_note") may repeat.
void rejectDuplicate(const std::string& key, BuildContext& ctx, const char* prefix = "") {
  const auto original = duplicateOf(key);
  if (original.empty() || original[0] == '_') return;
  // Left on the stack on purpose: the throw ends the build, and buildFile() reads the location to
  // word the message.
  ctx.location.push_back("field '" + std::string(prefix) + std::string(original) + "'");
  throw SceneError("duplicate key");
}

// Writes two floats starting at x, so it relies on y following x directly in Vec2.
Vec2 readVec2(const Json& v, const char* what) {
  Vec2 out;
  readFloats(v, &out.x, 2, what);
  return out;
}

// Changes only the fields the object names; the others keep the values the layout already has.
void readRect(const Json& r, RectTransform& l, BuildContext& ctx) {
  if (!r.is_object()) throwFieldType("an object", r);
  for (auto it = r.begin(); it != r.end(); ++it) {
    const std::string& k = it.key();
    const Json& v = it.value();
    rejectDuplicate(k, ctx, "rect.");
    ctx.location.push_back("field 'rect." + k + "'");
    if (k == "anchorMin") l.anchorMin = readVec2(v, "[x, y]");
    else if (k == "anchorMax") l.anchorMax = readVec2(v, "[x, y]");
    else if (k == "anchors") {  // shorthand: [minX, minY, maxX, maxY]
      // For example [0, 0.5, 1, 0.5] gives anchorMin (0, 0.5) and anchorMax (1, 0.5).
      float a[4];
      readFloats(v, a, 4, "[minX, minY, maxX, maxY]");
      l.anchorMin = {a[0], a[1]};
      l.anchorMax = {a[2], a[3]};
    } else if (k == "pivot") l.pivot = readVec2(v, "[x, y]");
    else if (k == "pos") l.anchoredPosition = readVec2(v, "[x, y]");
    else if (k == "size") l.sizeDelta = readVec2(v, "[w, h]");
    else if (k == "scale") {
      // Two numbers scale x and y and set z to 1. Any other value is read as three numbers, so a
      // wrong length is reported against the [x, y, z] form.
      if (v.is_array() && v.size() == 2) {
        const Vec2 s = readVec2(v, "[x, y]");
        l.localScale = {s.x, s.y, 1};
      } else {
        readFloats(v, &l.localScale.x, 3, "[x, y, z]");
      }
    } else if (k == "rotation") {
      l.rotation = readFloat(v);
    } else if (k == "z") {
      l.z = readFloat(v);
    } else if (k.empty() || k[0] != '_') {
      // Keys that begin with '_' are notes and pass without effect; an empty key is refused like
      // an unknown one.
      throw SceneError("unknown rect field");
    }
    ctx.location.pop_back();
  }
}

// Makes one node and, by recursion, its subtree. The node belongs to no scene yet; the context
// keeps plain pointers to it for the later stages.
std::unique_ptr<Node> buildNode(const Json& j, const std::string& parentPath, BuildContext& ctx,
                                const TypeRegistry& types) {
  if (!j.is_object()) throw SceneError("expected a node object, got " + quoteJson(j));
  // The name is read before all else, because the path built from it labels every error below this
  // point.
  const auto nameIt = j.find("name");
  if (nameIt == j.end() || !nameIt->is_string() || nameIt->get<std::string>().empty())
    throw SceneError("a node needs a non-empty \"name\"");
  const std::string name = nameIt->get<std::string>();
  const std::string path = parentPath.empty() ? name : parentPath + "/" + name;
  auto node = std::make_unique<Node>(name);
  ctx.location.push_back("node '" + path + "'");

  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string& k = it.key();
    const Json& v = it.value();
    // Comes before the tests on the key, so a repeated key is reported as a duplicate rather than
    // skipped or called unknown.
    rejectDuplicate(k, ctx);
    // The name is already read; components and children are handled after this loop, in that
    // order, wherever they stand in the object.
    if (k == "name" || k == "components" || k == "children" || (!k.empty() && k[0] == '_')) continue;
    if (k == "active") {
      ctx.location.push_back("field 'active'");
      if (!v.is_boolean()) throwFieldType("a bool", v);
      node->setActive(v.get<bool>());
      ctx.location.pop_back();
    } else if (k == "id") {
      ctx.location.push_back("field 'id'");
      if (!v.is_string()) throwFieldType("a string", v);
      const std::string id = v.get<std::string>();
      if (ctx.ids.count(id)) throw SceneError("duplicate id '" + id + "'");
      ctx.ids[id] = node.get();
      node->setId(id);
      ctx.location.pop_back();
    } else if (k == "rect") {
      readRect(v, node->layout(), ctx);
    } else {
      ctx.location.push_back("field '" + k + "'");
      throw SceneError("unknown node field");
    }
  }

  if (auto comps = j.find("components"); comps != j.end()) {
    if (!comps->is_array()) {
      ctx.location.push_back("field 'components'");
      throwFieldType("a list", *comps);
    }
    for (std::size_t i = 0; i < comps->size(); ++i) {
      const Json& c = (*comps)[i];
      // A component that is not an object yields end() as well, so one test covers both a wrong
      // value and a missing "type". The message then gives the index, as there is no type to name.
      const auto typeIt = c.is_object() ? c.find("type") : c.end();
      if (typeIt == c.end() || !typeIt->is_string()) {
        ctx.location.push_back("component [" + std::to_string(i) + "]");
        throw SceneError("a component needs a \"type\"");
      }
      const std::string type = typeIt->get<std::string>();
      ctx.location.push_back("component '" + type + "'");
      const TypeInfo* info = types.find(type);
      // A type that is registered but has no createComponent is refused too, since it cannot stand
      // on a node.
      if (!info || !info->createComponent) throw SceneError("unknown component type");
      auto made = info->createComponent();
      // The fields are filled while the component is still loose; it joins the node only once all
      // of them were read without error.
      readFields(*info, made.get(), c, ctx, {"type"});
      Component* added = node->addComponent(std::move(made));
      // Only noted here with its place. Its targets may be references that are still waiting, so
      // checkButton() runs at the end of buildFile().
      if (auto* b = dynamic_cast<Button*>(added)) ctx.buttons.push_back({b, ctx.here()});
      ctx.location.pop_back();
    }
  }
  if (auto kids = j.find("children"); kids != j.end()) {
    if (!kids->is_array()) {
      ctx.location.push_back("field 'children'");
      throwFieldType("a list", *kids);
    }
    for (const auto& k : *kids) node->addChild(buildNode(k, path, ctx, types));
  }
  // Takes off this node's own entry; each step above has already removed what it pushed.
  ctx.location.pop_back();
  return node;
}

// For "Canvas/menu/play" it looks for a root "Canvas" and asks it for "menu/play". The roots are
// passed in because they are not in a Scene yet. Roots with equal names are tried in turn.
Node* resolvePath(const std::vector<std::unique_ptr<Node>>& roots, const std::string& path) {
  const auto slash = path.find('/');
  const std::string first = path.substr(0, slash);
  for (auto& r : roots) {
    if (r->name() != first) continue;
    if (slash == std::string::npos) return r.get();
    if (Node* n = r->findPath(path.substr(slash + 1))) return n;
  }
  return nullptr;
}

// Needs resolved references, since it reads bind.target. Checking here makes a wrong component,
// method or argument fail the load rather than wait for a click.
void checkButton(const Button& b, const std::string& where) {
  for (std::size_t i = 0; i < b.onClick.size(); ++i) {
    const ButtonBinding& bind = b.onClick[i];
    const std::string at = where + ": field 'onClick': [" + std::to_string(i) + "]: ";
    if (!bind.target) throw SceneError(at + "a binding needs a \"target\"");
    Component* found = nullptr;
    for (auto& c : bind.target->components())
      if (c->typeName() == bind.component) {
        // The first component of that type on the node is the one checked.
        found = c.get();
        break;
      }
    if (!found) throw SceneError(at + "node '" + bind.target->path() + "' has no component '" + bind.component + "'");
    const OpInfo* op = found->typeInfo()->op(bind.method);
    if (!op) throw SceneError(at + bind.component + " has no operation '" + bind.method + "'");
    const Json& a = bind.arg;
    long long asInt = 0;
    float asFloat = 0;
    // The argument must match the kind the operation declares: one without an argument takes only
    // null, a Bool only true or false, and an Int must lie within int, so 3000000000 is refused
    // where INT_MAX is 2147483647.
    const bool ok = (op->arg == OpInfo::Arg::None && a.is_null()) || (op->arg == OpInfo::Arg::Bool && a.is_boolean()) ||
                    (op->arg == OpInfo::Arg::Int && fitsInteger(a, INT_MIN, INT_MAX, &asInt)) ||
                    (op->arg == OpInfo::Arg::Float && fitsFloat(a, &asFloat)) ||
                    (op->arg == OpInfo::Arg::String && a.is_string());
    if (!ok) throw SceneError(at + "argument " + quoteJson(a) + " does not fit " + bind.component + "." + bind.method);
  }
}

/// An error that already names its file (it came from an included file).
struct LocatedError : SceneError {
  using SceneError::SceneError;
};

constexpr int kMaxIncludeDepth = 8;

// Declared ahead because includedRoots() and buildFile() call each other.
BuiltScene buildFile(const nlohmann::json& doc, const std::string& fileName, Resources& resources,
                     const TypeRegistry& types, std::vector<std::string>& including);

/// The roots that an {"include": FILE, "nodes": [names]} entry adds: the named roots of
/// FILE, or all of them. The file is built as a scene of its own, so its references stay
/// within it.
std::vector<std::unique_ptr<Node>> includedRoots(const Json& entry, BuildContext& ctx, const TypeRegistry& types,
                                                 std::vector<std::string>& including) {
  // The caller has checked that the key exists, which operator[] on a const object requires.
  const Json& file = entry["include"];
  if (!file.is_string()) throw SceneError("field 'include': expected a scene file name, got " + quoteJson(file));
  const std::string included = file.get<std::string>();
  // Empty means all roots, so leaving out "nodes" and giving an empty list have the same effect.
  std::vector<std::string> only;
  for (auto it = entry.begin(); it != entry.end(); ++it) {
    rejectDuplicate(it.key(), ctx);
    if (it.key() == "include" || (!it.key().empty() && it.key()[0] == '_')) continue;
    if (it.key() != "nodes") throw SceneError("include '" + included + "': unknown field '" + it.key() + "'");
    if (!it->is_array()) throw SceneError("include '" + included + "': field 'nodes': expected a list of root names");
    for (const auto& name : *it) {
      if (!name.is_string()) throw SceneError("include '" + included + "': field 'nodes': expected root names");
      only.push_back(name.get<std::string>());
    }
  }
  // The list holds only the files now being built: if a includes b and b includes a, it is {a, b}
  // and the second a is caught. Including one file twice side by side is fine, as its entry is
  // removed after each build.
  if (std::find(including.begin(), including.end(), included) != including.end())
    throw SceneError("include '" + included + "': the file includes itself");
  // The top file counts as well, so a chain may hold eight files: the top one and seven includes
  // below it.
  if (static_cast<int>(including.size()) >= kMaxIncludeDepth) {
    std::string chain;
    for (const std::string& f : including) chain += f + " > ";
    throw SceneError("include '" + included + "': files include each other more than " +
                     std::to_string(kMaxIncludeDepth) + " deep (" + chain + included + ")");
  }
  const std::string path = ctx.resources()->filePath(included);
  if (path.empty()) throw SceneError("include '" + included + "': no such scene file");
  BuiltScene part;
  including.push_back(included);
  try {
    part = buildFile(readSceneFile(path), included, *ctx.resources(), types, including);
  } catch (const SceneError& e) {
    // The text already names the inner file and place; the type keeps the outer buildFile() from
    // putting its own in front.
    throw LocatedError(e.what());
  }
  including.pop_back();
  std::vector<std::unique_ptr<Node>> roots;
  for (const std::string& name : only) {
    // Roots taken by an earlier name are null by now and are skipped. A name listed twice
    // therefore takes the next root of that name, or fails when there is none.
    auto it = std::find_if(part.roots.begin(), part.roots.end(), [&](auto& r) { return r && r->name() == name; });
    if (it == part.roots.end()) throw SceneError("include '" + included + "': no root node '" + name + "'");
    roots.push_back(std::move(*it));
  }
  if (only.empty()) roots = std::move(part.roots);
  return roots;
}

// Runs the stages in a fixed order: nodes, references, buttons. A SceneError in any of them ends
// the build, and the trees made so far are freed with `out`.
BuiltScene buildFile(const nlohmann::json& doc, const std::string& fileName, Resources& resources,
                     const TypeRegistry& types, std::vector<std::string>& including) {
  BuildContext ctx(resources);
  ctx.file = fileName;
  BuiltScene out;
  try {
    if (!doc.is_object() || !doc.contains("nodes") || !doc["nodes"].is_array())
      throw SceneError("a scene file is an object with a \"nodes\" list");
    for (auto it = doc.begin(); it != doc.end(); ++it) rejectDuplicate(it.key(), ctx);
    for (const auto& n : doc["nodes"]) {
      if (n.is_object() && n.contains("include")) {
        // Included roots take the place of their entry, so the order of the list is the order of
        // the roots.
        for (auto& root : includedRoots(n, ctx, types, including)) out.roots.push_back(std::move(root));
      } else {
        out.roots.push_back(buildNode(n, "", ctx, types));
      }
    }
  } catch (const LocatedError& e) {
    // This handler must stand before the one for SceneError, its base class, which would otherwise
    // catch it and add a second place.
    throw SceneError(e.what());
  } catch (const SceneError& e) {
    const std::string where = joined(ctx.location);
    // Names and keys come from the file: whatever they hold, the message stays one line.
    throw SceneError(printable(fileName + ": " + (where.empty() ? "" : where + ": ") + e.what()));
  }
  for (auto& ref : ctx.refs) {
    try {
      Node* target = nullptr;
      if (ref.value.is_string()) {
        const std::string s = ref.value.get<std::string>();
        if (!s.empty() && s[0] == '@') {
          // "@play" looks up the id "play" among this file's own nodes. Paths reach further: they
          // search out.roots, which holds the included roots too.
          auto it = ctx.ids.find(s.substr(1));
          if (it == ctx.ids.end()) throw SceneError("no node with id '" + s.substr(1) + "'");
          target = it->second;
        } else if (!s.empty()) {
          target = resolvePath(out.roots, s);
          if (!target) throw SceneError("no node at path '" + s + "'");
        }
      } else if (!ref.value.is_null()) {
        throwFieldType("a node path, \"@id\" or null", ref.value);
      }
      // Null and "" arrive here with a null target, so the receiver is told about an empty
      // reference as well. A SceneError it throws gets the stored place like the others.
      ref.resolve(target);
    } catch (const SceneError& e) {
      throw SceneError(printable(ref.where + ": " + e.what()));
    }
  }
  // Comes after the references, which fill in the binding targets. The stored place already starts
  // with the file name, so the handler adds nothing.
  for (auto& [button, where] : ctx.buttons) {
    try {
      checkButton(*button, where);
    } catch (const SceneError& e) {
      throw SceneError(printable(e.what()));
    }
  }
  return out;
}

}  // namespace

BuiltScene buildScene(const nlohmann::json& doc, const std::string& fileName, Resources& resources,
                      const TypeRegistry& types) {
  // Starts with the file itself, so that a file including itself directly is caught too.
  std::vector<std::string> including{fileName};
  return buildFile(doc, fileName, resources, types, including);
}

// Turns the JSON reader's error into a SceneError, so callers that load scenes have one type to
// catch.
nlohmann::json readSceneFile(const std::string& filePath) {
  try {
    return readJsonFile(filePath, "the scene file");
  } catch (const JsonFileError& e) {
    throw SceneError(e.what());
  }
}

nlohmann::json parseSceneText(std::string_view text, const std::string& fileName) {
  try {
    return parseJson(text);
  } catch (const JsonError& e) {
    throw SceneError(fileName + ": " + e.located());
  }
}

// `text` lays labels out as their canvas (scale `pixelScale`) draws them; null: not at all.
static void dumpNode(const Node& n, bool parentVisible, TextRenderer* text, float pixelScale, nlohmann::json& out) {
  // A node counts as visible only if it and all its ancestors are active; "active" in the output
  // is its own switch alone.
  const bool visible = parentVisible && n.activeSelf();
  const Rect r = n.worldRect();
  if (const Canvas* canvas = n.getComponent<Canvas>(); canvas && canvas->scaleFactor() > 0)
    pixelScale = canvas->scaleFactor();
  nlohmann::json comps = nlohmann::json::array();
  for (auto& c : n.components()) {
    const TypeInfo* info = c->typeInfo();
    // A component without type info is still listed, with no fields and the type "?".
    nlohmann::json cj = info ? writeFields(*info, c.get()) : nlohmann::json::object();
    cj["type"] = info ? info->name : "?";
    // Whether the label fits its rect (best fit included), hidden ones too.
    if (const auto* label = dynamic_cast<const Text*>(c.get()); label && text && !label->text.empty())
      if (const auto layout = label->layout(*text, pixelScale)) cj["fits"] = layout->fitsBox;
    comps.push_back(std::move(cj));
  }
  // The list is flat, with each parent before its children; the path and sibling index tell the
  // tree's shape.
  out.push_back({{"path", n.path()},
                 {"name", n.name()},
                 {"active", n.activeSelf()},
                 {"visible", visible},
                 {"sibling", n.siblingIndex()},
                 {"rect", {{"x", r.x}, {"y", r.y}, {"w", r.w}, {"h", r.h}}},
                 {"components", std::move(comps)}});
  for (auto& c : n.children()) dumpNode(*c, visible, text, pixelScale, out);
}

// Lists the active scene's nodes, then the persistent ones. "scene" is -1 when no scene is active,
// and without a text renderer no label gets a "fits" entry.
nlohmann::json dumpTree(const Runtime& runtime) {
  nlohmann::json nodes = nlohmann::json::array();
  for (Scene* s : runtime.scenes().loadedScenes())
    for (auto& r : s->roots()) dumpNode(*r, true, runtime.textRenderer(), 1, nodes);
  const Vec2 screen = runtime.screenSize();
  return {{"screen", {{"w", screen.x}, {"h", screen.y}}},
          {"scene", runtime.scenes().activeSceneIndex()},
          {"nodes", std::move(nodes)}};
}

}  // namespace engine

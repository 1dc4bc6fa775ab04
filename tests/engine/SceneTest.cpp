/*
 * These tests drive scene loading end to end: JSON text is written into a temporary asset folder,
 * a Runtime is built over it, and the active scene, the persistent scene and the hook log are read
 * back. The first group covers when a scene switch takes effect and which nodes live through it. A
 * parameterised group then feeds broken scene files to validateAll and checks the one-line error
 * for each. The last tests use CoreTest to check button bindings and the tree dump. Probe's log
 * and the static members of the helper components are shared by the whole process, so tests clear
 * or reset them around their runs.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "CoreFixture.h"
#include "engine/SceneLoader.h"
#include "engine/Ui.h"
#include "support/TestSupport.h"

using namespace engine;
using enginetest::CoreTest;
using enginetest::hookLog;
using enginetest::Probe;
namespace fs = std::filesystem;

namespace {

/// A singleton in the style of the game's long-lived components.
class Keeper : public Component {
 public:
  // Static, so it outlives the Runtime of any one test. Tests that load a Keeper set it back to
  // null at their end.
  static inline Ref<Keeper> Instance;
  void Awake() override { claimLongLivedInstance(Instance, *this); }
  static void reflect(TypeBuilder<Keeper>&) {}
};

/// Calls loadSceneNow(to) from the hook named `in`, once, and notes what it saw right after.
class NowLoader : public Component {
 public:
  // -2 means the hook has not got past its load call. The value is static because the component
  // itself goes away with its scene, while the test reads the result after the switch.
  static inline int sceneSeenAfterCall = -2;
  std::string in;
  int to = 0;
  void Awake() override { maybeLoad("Awake"); }
  void Start() override { maybeLoad("Start"); }
  void Update() override { maybeLoad("Update"); }
  static void reflect(TypeBuilder<NowLoader>& t) { t.field("in", &NowLoader::in).field("to", &NowLoader::to); }

 private:
  // Awake, Start and Update all come through here, and the string comparison lets just the hook
  // named by the scene file go on.
  void maybeLoad(const char* hook) {
    if (in != hook || done_) return;
    // Set before the load call, so a hook that runs again, as Update does each frame, cannot ask
    // for a second load.
    done_ = true;
    Runtime::get().scenes().loadSceneNow(to);
    sceneSeenAfterCall = Runtime::get().scenes().activeSceneIndex();
    // Renaming touches the node after the call has returned. Had loadSceneNow replaced the scene
    // on the spot, the node and this component would already be destroyed here.
    node().setName(node().name() + " after");  // this node must still exist
  }
  bool done_ = false;
};

/// Writes scene files into a temporary asset folder and runs a runtime over it.
class SceneFiles : public ::testing::Test {
 protected:
  // The folder must exist before the first write, and the component types must be registered
  // before a scene that names them is read. The hook log is global, so entries from earlier tests
  // are dropped here.
  SceneFiles() {
    fs::create_directories(dir.path / "scenes");
    TypeRegistry::global().addComponent<Probe>("Probe");
    TypeRegistry::global().addComponent<Keeper>("Keeper");
    TypeRegistry::global().addComponent<NowLoader>("NowLoader");
    hookLog().clear();
  }
  void write(const std::string& name, const std::string& text) { dir.write("scenes/" + name, text); }
  // Build list entries such as "scenes/a.json" are resolved against this asset folder, which is
  // why write() puts its files under "scenes/".
  RuntimeConfig config() const {
    RuntimeConfig c;
    c.assetDir = dir.path.string();
    return c;
  }
  // A fixture member, so the folder outlasts the Runtime that each test body holds as a local.
  testsupport::TempDir dir{"scenes"};
};

TEST_F(SceneFiles, LoadRequestedInAFrameAppliesAfterItAndPersistentNodesSurvive) {
  write("a.json", R"({"nodes":[{"name":"keeper","components":[{"type":"Keeper"}]},
                               {"name":"onlyA","components":[{"type":"Probe","tag":"A"}]}]})");
  // This scene brings a Keeper of its own, so after the switch there are two claimants for the
  // single instance.
  write("b.json", R"({"nodes":[{"name":"keeper","components":[{"type":"Keeper"}]},{"name":"onlyB"}]})");
  Runtime rt(config());
  rt.scenes().setBuildList({"scenes/a.json", "scenes/b.json"});
  ASSERT_TRUE(rt.scenes().loadSceneNow(0));
  // Held from before the switch, so the later comparison can tell the surviving first Keeper from
  // the one in the second scene.
  Ref<Keeper> first = Keeper::Instance;
  rt.runFrame(0.016f);
  // loadScene only queues the request: the index and the nodes of scene 0 must stay as they are
  // until the next frame has run.
  rt.scenes().loadScene(1);
  EXPECT_EQ(rt.scenes().activeSceneIndex(), 0);
  EXPECT_NE(rt.scenes().findActive("onlyA"), nullptr);
  rt.runFrame(0.016f);
  EXPECT_EQ(rt.scenes().activeSceneIndex(), 1);
  EXPECT_EQ(rt.scenes().findActive("onlyA"), nullptr);
  EXPECT_NE(rt.scenes().findActive("onlyB"), nullptr);
  rt.runFrame(0.016f);  // the second keeper destroys itself
  EXPECT_EQ(Keeper::Instance.get(), first.get());
  int keepers = 0;
  // Walks the roots of the loaded scenes, adding 1 for each name that matches. Only roots are
  // looked at, which is enough because both files declare the keeper at the top level.
  for (Scene* s : rt.scenes().loadedScenes())
    for (auto& r : s->roots()) keepers += r->name() == "keeper";
  EXPECT_EQ(keepers, 1);
  // Releases the static reference so that the next test's first Keeper does not meet this one.
  Keeper::Instance = nullptr;
}

TEST_F(SceneFiles, LoadSceneNowFromAHookWaitsForTheEndOfTheFrame) {
  write("b.json", R"({"nodes":[{"name":"onlyB"}]})");
  // Each hook gets its own scene file and a new Runtime, so a load left over from one round cannot
  // affect the next.
  for (const char* hook : {"Awake", "Start", "Update"}) {
    SCOPED_TRACE(hook);
    // The hook name is spliced between two raw strings and becomes the "in" field. The "to" value
    // 1 is the index of b.json in the build list below.
    write("a.json", std::string(R"({"nodes":[{"name":"loader","components":[{"type":"NowLoader","to":1,"in":")") +
                        hook + R"("}]},{"name":"onlyA"}]})");
    testsupport::LogLines log;
    Runtime rt(config());
    rt.scenes().setBuildList({"scenes/a.json", "scenes/b.json"});
    NowLoader::sceneSeenAfterCall = -2;
    // In the Awake round the hook fires inside this call, so its own request for scene 1 arrives
    // while scene 0 is still being set up. It must be put off, which leaves the index at 0
    // afterwards.
    ASSERT_TRUE(rt.scenes().loadSceneNow(0));
    EXPECT_EQ(rt.scenes().activeSceneIndex(), 0);
    rt.runFrame(0.016f);
    // Zero proves two things: the hook did run, since the value is no longer -2, and scene 0 was
    // still active when the nested call returned, since it is not 1.
    EXPECT_EQ(NowLoader::sceneSeenAfterCall, 0) << "the scene being walked was replaced under the hook";
    EXPECT_EQ(rt.scenes().activeSceneIndex(), 1);
    EXPECT_NE(rt.scenes().findActive("onlyB"), nullptr);
    EXPECT_TRUE(log.contains("Scene: loadSceneNow(1) during a frame: the scene loads after the frame"));
  }
}

TEST_F(SceneFiles, PersistentChildLeavesItsParentAtItsWorldPlacement) {
  // Both files hold the same tree. The keeper sits under a canvas that is moved, turned and
  // scaled, so leaving that parent without converting its placement would visibly shift it.
  const char* scene = R"({"nodes":[{"name":"Canvas","rect":{"pos":[100,50],"rotation":90,"scale":[2,2,1]},
      "components":[{"type":"Probe","tag":"canvas"}],
      "children":[{"name":"keeper","rect":{"pos":[10,20]},"components":[{"type":"Keeper"}]},
                  {"name":"panel","components":[{"type":"Probe","tag":"panel"}]}]}]})";
  write("a.json", scene);
  write("b.json", scene);
  Runtime rt(config());
  rt.scenes().setBuildList({"scenes/a.json", "scenes/b.json"});
  ASSERT_TRUE(rt.scenes().loadSceneNow(0));

  // The test stops at the assertion below if no Keeper claimed the instance, instead of
  // dereferencing null.
  Node* keeper = Keeper::Instance ? &Keeper::Instance->node() : nullptr;
  ASSERT_NE(keeper, nullptr);
  EXPECT_EQ(keeper->parent(), nullptr);
  EXPECT_EQ(keeper->scene(), &rt.scenes().persistentScene());
  // Doubling (10, 20) gives (20, 40), a quarter turn makes that (-40, 20), and adding (100, 50)
  // ends at (60, 70).
  EXPECT_NEAR(keeper->worldPosition().x, 60, 1e-3);  // (100, 50) + 2 * (10, 20) turned by 90 degrees
  EXPECT_NEAR(keeper->worldPosition().y, 70, 1e-3);
  EXPECT_NEAR(keeper->worldRotation(), 90, 1e-3);
  // The keeper had no scale of its own. Without a parent, its local scale has to carry the factor
  // 2 that the canvas used to supply.
  EXPECT_EQ(keeper->localScale().x, 2);
  // The rest of the tree stays in its scene, and the sibling after the keeper still woke.
  Node* canvas = rt.scenes().activeScene()->findPath("Canvas");
  ASSERT_NE(canvas, nullptr);
  EXPECT_EQ(canvas->childCount(), 1);
  // Each component gets Awake and then OnEnable, parent before child. The keeper leaves the child
  // list in the middle of this walk, so an index that moved on regardless would skip the panel.
  EXPECT_EQ(hookLog(), (std::vector<std::string>{"canvas:Awake", "canvas:OnEnable", "panel:Awake", "panel:OnEnable"}));

  rt.scenes().loadScene(1);
  rt.runFrame(0.016f);
  rt.runFrame(0.016f);  // the second keeper destroys itself
  // Compares node addresses, so a new keeper with the same name would not pass.
  EXPECT_EQ(&Keeper::Instance->node(), keeper);
  EXPECT_EQ(rt.scenes().persistentScene().roots().size(), 1u) << "only the keeper survives, not its canvas";
  // The new scene's canvas also started with two children. Its keeper removed itself as a
  // duplicate, and only the panel is left.
  EXPECT_EQ(rt.scenes().activeScene()->findPath("Canvas")->childCount(), 1);
  Keeper::Instance = nullptr;
}

TEST_F(SceneFiles, FindActiveSkipsHiddenNodes) {
  // The inactive "x" comes first in the file, so a search that ignored the active flag would
  // return it. The path tells the two nodes of that name apart.
  write("a.json", R"({"nodes":[{"name":"x","active":false},{"name":"y","children":[{"name":"x"}]}]})");
  Runtime rt(config());
  rt.scenes().setBuildList({"scenes/a.json"});
  ASSERT_TRUE(rt.scenes().loadSceneNow(0));
  EXPECT_EQ(rt.scenes().findActive("x")->path(), "y/x");
}

struct BadScene {
  const char* what;
  const char* json;
  const char* message;  // the whole one-line error must contain this
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BadScene. It makes failures print the case name instead of raw bytes.
void PrintTo(const BadScene& s, std::ostream* os) { *os << s.what; }

class SceneErrors : public SceneFiles, public ::testing::WithParamInterface<BadScene> {};

TEST_P(SceneErrors, NameFileNodeAndField) {
  write("bad.json", GetParam().json);
  Runtime rt(config());
  rt.scenes().setBuildList({"scenes/bad.json"});
  std::string error;
  // The scene is only validated, never loaded, so an error has to surface from the file check
  // alone.
  EXPECT_FALSE(rt.scenes().validateAll(&error));
  EXPECT_NE(error.find(GetParam().message), std::string::npos) << error;
  // Some cases contain line breaks in their JSON. The message must not carry them over, or it
  // would no longer be one line.
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    EveryKind, SceneErrors,
    ::testing::Values(
        BadScene{"syntax", "{\"nodes\": [\n {\"name\": \"a\",,}]}", "scenes/bad.json: line 2:"},
        BadScene{"no nodes", R"({"roots":[]})", "a \"nodes\" list"},
        BadScene{"nameless", R"({"nodes":[{"active":true}]})", "non-empty \"name\""},
        BadScene{"unknown type", R"({"nodes":[{"name":"a","components":[{"type":"Nope"}]}]})",
                 "scenes/bad.json: node 'a': component 'Nope': unknown component type"},
        BadScene{"unknown field", R"({"nodes":[{"name":"a","components":[{"type":"Probe","tagg":"x"}]}]})",
                 "node 'a': component 'Probe': field 'tagg': unknown field"},
        BadScene{"wrong type",
                 R"({"nodes":[{"name":"a","children":[{"name":"b","components":[{"type":"Probe","tag":3}]}]}]})",
                 "node 'a/b': component 'Probe': field 'tag': expected a string, got 3"},
        BadScene{"bad rect", R"({"nodes":[{"name":"a","rect":{"pos":[1]}}]})",
                 "node 'a': field 'rect.pos': expected [x, y]"},
        BadScene{"dangling reference", R"({"nodes":[{"name":"a","components":[{"type":"Probe","other":"a/ghost"}]}]})",
                 "node 'a': component 'Probe': field 'other': no node at path 'a/ghost'"},
        BadScene{"reference in a list",
                 R"({"nodes":[{"name":"a","components":[{"type":"Probe","list":["a","@nope"]}]}]})",
                 "field 'list': [1]: no node with id 'nope'"},
        BadScene{"wrong component",
                 R"({"nodes":[{"name":"a","components":[{"type":"Probe","peer":"b"}]},{"name":"b"}]})",
                 "field 'peer': node 'b' has no component of the referenced type"},
        BadScene{"missing sprite", R"({"nodes":[{"name":"a","components":[{"type":"Image","sprite":"no/such"}]}]})",
                 "field 'sprite': missing sprite 'no/such'"},
        BadScene{"bad colour", R"({"nodes":[{"name":"a","components":[{"type":"Image","color":"#12"}]}]})",
                 "field 'color': expected a colour"},
        BadScene{"bad enum", R"({"nodes":[{"name":"a","components":[{"type":"Image","fillMethod":"Diagonal"}]}]})",
                 "field 'fillMethod': expected one of Horizontal"},
        BadScene{"button op", R"({"nodes":[{"name":"a","components":[{"type":"Probe"},
                   {"type":"Button","onClick":[{"target":"a","component":"Probe","method":"Pong"}]}]}]})",
                 "node 'a': component 'Button': field 'onClick': [0]: Probe has no operation 'Pong'"},
        BadScene{"button arg", R"({"nodes":[{"name":"a","components":[{"type":"Probe"},
                   {"type":"Button","onClick":[{"target":"a","component":"Probe","method":"Say","arg":true}]}]}]})",
                 "argument true does not fit Probe.Say"},
        BadScene{"duplicate id", R"({"nodes":[{"name":"a","id":"x"},{"name":"b","id":"x"}]})", "duplicate id 'x'"},
        BadScene{"missing file", "", "scenes/bad.json: line 1:"},
        BadScene{"number beyond a double", "{\"nodes\": [\n{\"name\": \"a\", \"rect\": {\"z\": 1e400}}]}",
                 "scenes/bad.json: line 2: number overflow parsing '1e400'"},
        BadScene{"integer out of range",
                 R"({"nodes":[{"name":"a","components":[{"type":"Canvas","sortingOrder":4294967301}]}]})",
                 "node 'a': component 'Canvas': field 'sortingOrder': expected a 32-bit integer, got 4294967301"},
        BadScene{"float out of range", R"({"nodes":[{"name":"a","components":[{"type":"Image","fillAmount":1e40}]}]})",
                 "node 'a': component 'Image': field 'fillAmount': expected a number within float range, got 1e+40"},
        BadScene{"float out of range in a list", R"({"nodes":[{"name":"a","rect":{"pos":[0,-1e39]}}]})",
                 "node 'a': field 'rect.pos': expected a number within float range"},
        BadScene{"duplicate component field", R"({"nodes":[{"name":"a","children":[{"name":"b",
                   "components":[{"type":"Image","fillAmount":0.5,"fillAmount":1}]}]}]})",
                 "scenes/bad.json: node 'a/b': component 'Image': field 'fillAmount': duplicate key"},
        BadScene{"duplicate node field", R"({"nodes":[{"name":"a","active":true,"active":false}]})",
                 "node 'a': field 'active': duplicate key"},
        BadScene{"duplicate rect field", R"({"nodes":[{"name":"a","rect":{"pos":[0,0],"pos":[1,1]}}]})",
                 "node 'a': field 'rect.pos': duplicate key"},
        BadScene{"duplicate record field", R"({"nodes":[{"name":"a","components":[{"type":"Button",
                   "onClick":[{"target":"a","method":"x","method":"y"}]}]}]})",
                 "component 'Button': field 'onClick': [0]: field 'method': duplicate key"},
        BadScene{"duplicate children", R"({"nodes":[{"name":"a","children":[],"children":[{"name":"b"}]}]})",
                 "node 'a': field 'children': duplicate key"},
        BadScene{
            "huge value quoted short",
            R"({"nodes":[{"name":"a","components":[{"type":"Probe","tag":[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]}]}]})",
            "field 'tag': expected a string, got [[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[..."}),
    [](const auto& info) {
      // Test names may not contain spaces, so "no nodes" becomes "no_nodes". Names must also be
      // unique within the suite, so two cases may not differ in punctuation alone.
      std::string n = info.param.what;
      for (char& c : n)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
      return n;
    });

// Deep nesting would overflow the stack of the recursive node builder.
TEST_F(SceneFiles, DeeplyNestedChildrenAreRefusedWithOneLine) {
  // The closing loop mirrors the opening one, so the text is well-formed JSON and depth is the
  // only thing to object to.
  std::string deep = "{\"nodes\":[";
  for (int i = 0; i < 20000; ++i) deep += "{\"name\":\"n\",\"children\":[";
  for (int i = 0; i < 20000; ++i) deep += "]}";
  deep += "]}";
  write("deep.json", deep);
  Runtime rt(config());
  rt.scenes().setBuildList({"scenes/deep.json"});
  std::string error;
  EXPECT_FALSE(rt.scenes().validateAll(&error));
  EXPECT_NE(error.find("scenes/deep.json: line 1: nested deeper than 128 levels"), std::string::npos) << error;
}

TEST_F(CoreTest, ButtonBindingCallsTheOperationWithItsConstant) {
  load(R"({"nodes":[{"name":"a","components":[{"type":"Probe","tag":"p"},
     {"type":"Button","onClick":[{"target":"a","component":"Probe","method":"Say","arg":"hi"},
                                 {"target":"a","component":"Probe","method":"Ping"}]}]}]})");
  // Loading has already logged the Probe's own hooks. Clearing here leaves just what the click
  // causes.
  hookLog().clear();
  node("a").getComponent<Button>()->click();
  // Bindings run in list order, and the constant "hi" reaches Say as its argument, while Ping is
  // bound without one.
  EXPECT_EQ(hookLog(), (std::vector<std::string>{"p:Say hi", "p:Ping"}));
}

TEST_F(CoreTest, DumpTreeListsEveryNodeWithVisibilityAndFields) {
  load(R"({"nodes":[{"name":"Canvas","components":[{"type":"Canvas"}],
     "children":[{"name":"panel","active":false,"children":[{"name":"label","components":[{"type":"Probe","other":"Canvas"}]}]}]}]})");
  const auto dump = dumpTree(rt);
  EXPECT_EQ(dump["screen"]["w"], 1080);
  const auto& nodes = dump["nodes"];
  // Nodes are listed parent before child, so index 0 is the canvas and index 2 the label.
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_EQ(nodes[2]["path"], "Canvas/panel/label");
  EXPECT_EQ(nodes[2]["active"], true);
  // "active" is the node's own flag, while "visible" also takes in its ancestors: the label is
  // active but sits under the inactive panel.
  EXPECT_EQ(nodes[2]["visible"], false);
  // A node reference is dumped as the path of its target.
  EXPECT_EQ(nodes[2]["components"][0]["other"], "Canvas");
  EXPECT_EQ(nodes[0]["rect"]["h"], 1920);
}

}  // namespace

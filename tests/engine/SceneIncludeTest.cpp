// Scene files that include the root nodes of another file.
#include <gtest/gtest.h>

#include <filesystem>

#include "CoreFixture.h"
#include "engine/Runtime.h"
#include "support/TestSupport.h"

using namespace engine;
using enginetest::Probe;

namespace {

// Gives each test its own folder of scene files, already holding shared.json, and a load helper
// that turns a failed load into its error text. Members are initialised before the constructor
// body runs, so write can use dir there although dir is declared last.
class SceneInclude : public ::testing::Test {
 protected:
  SceneInclude() {
    // Must come before any load, since scene files refer to the component by this name.
    TypeRegistry::global().addComponent<Probe>("Probe");
    // Roots "keeper" and "shared"; shared's probe points into itself and at keeper.
    write("shared.json", R"({"nodes":[{"name":"keeper"},
        {"name":"shared","components":[{"type":"Probe","tag":"S","other":"shared/child","list":["keeper"]}],
         "children":[{"name":"child"}]}]})");
  }
  void write(const std::string& name, const std::string& text) { dir.write("scenes/" + name, text); }
  /// Builds scenes/<name> as the only scene; "" on success, else the one-line error.
  std::string load(Runtime& rt, const std::string& name) {
    // The list is replaced by a single entry, so index 0 is always the requested file and one
    // Runtime can load several scenes in turn.
    rt.scenes().setBuildList({"scenes/" + name});
    std::string error;
    return rt.scenes().loadSceneNow(0, &error) ? "" : error;
  }
  RuntimeConfig config() const {
    RuntimeConfig c;
    // Paths such as "scenes/a.json", in the build list and in includes alike, are found under this
    // folder.
    c.assetDir = dir.path.string();
    return c;
  }
  testsupport::LogLines quiet;
  testsupport::TempDir dir{"include"};
};

}  // namespace

TEST_F(SceneInclude, NamedRootsJoinTheSceneAndKeepTheirOwnReferences) {
  // "own" comes before the include and already refers to "shared/child", so references can be
  // resolved only after the included nodes have joined the scene.
  write("a.json", R"({"nodes":[{"name":"own","components":[{"type":"Probe","tag":"A","other":"shared/child"}]},
                               {"include":"scenes/shared.json","nodes":["shared"]}]})");
  Runtime rt(config());
  ASSERT_EQ(load(rt, "a.json"), "");
  const auto& roots = rt.scenes().activeScene()->roots();
  ASSERT_EQ(roots.size(), 2u) << "only the named root comes along";
  EXPECT_EQ(roots[0]->name(), "own");
  EXPECT_EQ(roots[1]->name(), "shared");
  Node* child = rt.scenes().activeScene()->findPath("shared/child");
  EXPECT_EQ(roots[0]->getComponent<Probe>()->other.get(), child) << "the including file reaches included nodes";
  const Probe* included = roots[1]->getComponent<Probe>();
  EXPECT_EQ(included->other.get(), child);
  // The entry for "keeper" keeps its place in the list and is merely empty, so the size is still
  // 1.
  ASSERT_EQ(included->list.size(), 1u);
  EXPECT_FALSE(included->list[0]) << "a reference to a root left behind reads as empty";

  // Without a "nodes" list the include brings in all the roots, here both keeper and shared.
  write("all.json", R"({"nodes":[{"include":"scenes/shared.json"}]})");
  ASSERT_EQ(load(rt, "all.json"), "");
  EXPECT_EQ(rt.scenes().activeScene()->roots().size(), 2u);
}

TEST_F(SceneInclude, ErrorsNameTheFileTheyAreIn) {
  // These two include each other. Starting from a.json the chain is a, self, loop, self, so the
  // error is placed in loop.json, where the repeat happens, and not in a.json.
  write("self.json", R"({"nodes":[{"include":"scenes/loop.json"}]})");
  write("loop.json", R"({"nodes":[{"include":"scenes/self.json"}]})");
  // The misspelt "tagg" lies one file below a.json; the error must name that file, the node, the
  // component and the field.
  write("broken.json", R"({"nodes":[{"name":"x","components":[{"type":"Probe","tagg":1}]}]})");
  const std::pair<const char*, const char*> cases[] = {
      {R"({"include":"scenes/none.json"})", "scenes/a.json: include 'scenes/none.json': no such scene file"},
      {R"({"include":"scenes/shared.json","nodes":["ghost"]})", "include 'scenes/shared.json': no root node 'ghost'"},
      {R"({"include":"scenes/shared.json","only":["keeper"]})", "include 'scenes/shared.json': unknown field 'only'"},
      {R"({"include":"scenes/self.json"})", "scenes/loop.json: include 'scenes/self.json': the file includes itself"},
      {R"({"include":"scenes/broken.json"})",
       "scenes/broken.json: node 'x': component 'Probe': field 'tagg': unknown field"},
      {R"({"include":"../outside.json"})", "include '../outside.json': no such scene file"},
  };
  Runtime rt(config());
  for (const auto& [entry, message] : cases) {
    // a.json is rewritten for each case and loaded by the same Runtime, so a failed load must not
    // spoil the next one.
    write("a.json", std::string(R"({"nodes":[)") + entry + "]}");
    const std::string error = load(rt, "a.json");
    // Searched for anywhere in the text, because some expected messages leave out the name of the
    // including file.
    EXPECT_NE(error.find(message), std::string::npos) << entry << "\n" << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

// A chain of includes is at most 8 files long: a longer one is refused with the limit and the
// chain named (not as a file that includes itself); one of 8 builds.
TEST_F(SceneInclude, AChainLongerThanTheLimitNamesTheLimitAndTheChain) {
  // Writes twelve files: c0 to c10 each include the next one, and c11 holds the only real node.
  for (int i = 0; i < 12; ++i)
    write("c" + std::to_string(i) + ".json",
          i < 11 ? R"({"nodes":[{"include":"scenes/c)" + std::to_string(i + 1) + R"(.json"}]})"
                 : R"({"nodes":[{"name":"end"}]})");
  Runtime rt(config());
  // c0 to c7 are the eight files allowed, so the include of c8 inside c7 is the one refused, and
  // the chain shown ends with it.
  const std::string error = load(rt, "c0.json");
  EXPECT_EQ(error,
            "scenes/c7.json: include 'scenes/c8.json': files include each other more than 8 deep "
            "(scenes/c0.json > scenes/c1.json > scenes/c2.json > scenes/c3.json > scenes/c4.json > "
            "scenes/c5.json > scenes/c6.json > scenes/c7.json > scenes/c8.json)");
  // Exactly at the limit, and loaded after a refusal by the same Runtime.
  ASSERT_EQ(load(rt, "c4.json"), "") << "c4 to c11: eight files";
  // The node comes from c11, which shows that the chain was followed to its last file.
  EXPECT_NE(rt.scenes().activeScene()->findPath("end"), nullptr);
}

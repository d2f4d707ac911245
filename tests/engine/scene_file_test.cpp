// Scene files: what they build, and the error a malformed one gives.
#include <gtest/gtest.h>

#include "engine/log.h"
#include "engine/resources.h"
#include "engine/scene.h"
#include "engine/ui.h"
#include "probe.h"
#include "../common/test_env.h"

namespace nz::test {
namespace {

// One scene with a case for each part of the loader: colours as text and as numbers, a component
// that refers to a child node by name, a layout with an inactive row, an included file, a game
// class and an unknown class. The numbers here are the source of the expected values in the test
// below, so change both together.
constexpr const char* kMain = R"({
  "nodes": [
    {"name": "TopLayer", "stretch": true,
     "components": [
       {"type": "Image", "sprite": "ui/bg", "color": "#FF000080", "imageType": "sliced"},
       {"type": "CanvasGroup", "alpha": 0.5, "blocksRaycasts": false}],
     "children": [
       {"name": "btn_start", "anchorMin": [0.5, 0], "anchorMax": [0.5, 0], "pivot": [0.5, 0],
        "pos": [0, 100], "size": [300, 80],
        "components": [
          {"type": "Image"},
          {"type": "Button", "interactable": false},
          {"type": "Text", "text": "はじめる", "fontSize": 36, "alignment": "MiddleCenter",
           "color": [0, 0, 1]}]},
       {"name": "Scroll", "size": [400, 300],
        "components": [{"type": "Image"}, {"type": "RectMask"},
                       {"type": "ScrollRect", "content": "Content", "horizontal": false}],
        "children": [
          {"name": "Content", "anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1],
           "size": [0, 0],
           "components": [{"type": "LayoutGroup", "spacing": 10, "padding": [5, 5, 20, 20],
                           "fitContent": true}],
           "children": [
             {"name": "row1", "size": [100, 50]},
             {"name": "row2", "stretch": true, "size": [0, 70]},
             {"name": "hidden", "active": false, "size": [100, 999]}]}]},
       {"name": "Dialog", "include": "scenes/dialog.json", "active": false}]},
    {"name": "Manager", "components": [{"type": "Probe", "tag": "m", "value": 7},
                                       {"type": "NotBuiltHere"}]}
  ]
})";

// Used in two ways: included by the node "Dialog" above, and loaded directly under a parent node.
// The button sits one level down, so finding it shows that the whole tree was built.
constexpr const char* kDialog = R"({"nodes": [
  {"name": "Panel", "components": [{"type": "Text", "text": "hi"}],
   "children": [{"name": "btn_close", "components": [{"type": "Button"}]}]}]})";

TEST(SceneFile, BuildsNodesAndComponents) {
  TempDir dir;
  dir.Write("scenes/main.json", kMain);
  dir.Write("scenes/dialog.json", kDialog);
  Scene scene(dir.Path());
  // Must exist before the load, because the warnings checked below are logged while the scene is
  // being built.
  LogCapture logs;
  std::string err;
  ASSERT_TRUE(scene.LoadSceneFile(dir / "scenes/main.json", nullptr, &err)) << err;

  Node* top = scene.Find("TopLayer");
  ASSERT_NE(top, nullptr);
  // A stretched node directly under the root takes the size of the canvas, 750 by 1334.
  EXPECT_FLOAT_EQ(top->Size().x, 750);
  EXPECT_FLOAT_EQ(top->Size().y, 1334);
  auto* bg = top->GetComponent<Image>();
  ASSERT_NE(bg, nullptr);
  EXPECT_EQ(bg->type, Image::Type::Sliced);
  EXPECT_FLOAT_EQ(bg->color.r, 1);
  // The last two digits of "#FF000080" are the alpha: 0x80 is 128, out of 255.
  EXPECT_NEAR(bg->color.a, 128 / 255.f, 1e-6f);
  ASSERT_NE(bg->sprite, nullptr);
  // "ui/bg" was never written to the folder. A missing picture is only logged and leaves an empty
  // sprite; it does not make the load fail.
  EXPECT_TRUE(bg->sprite->Empty());
  EXPECT_TRUE(logs.Contains("resource not found: sprite \"ui/bg\""));
  auto* group = top->GetComponent<CanvasGroup>();
  ASSERT_NE(group, nullptr);
  EXPECT_FLOAT_EQ(group->alpha, 0.5f);
  EXPECT_FALSE(group->blocksRaycasts);

  Node* btn = scene.Find("TopLayer/btn_start");
  ASSERT_NE(btn, nullptr);
  EXPECT_FALSE(btn->GetComponent<Button>()->interactable);
  auto* label = btn->GetComponent<Text>();
  EXPECT_EQ(label->text, "はじめる");
  EXPECT_EQ(label->fontSize, 36);
  EXPECT_EQ(label->alignment, Text::Align::MiddleCenter);
  EXPECT_FALSE(label->raycastTarget);
  // The file gives three numbers for this colour, and alpha is then 1.
  EXPECT_EQ(label->color, (Color{0, 0, 1, 1}));
  Rect r = btn->CanvasRect();
  // Canvas coordinates have their origin in the centre, so the bottom edge is at -1334 / 2 = -667.
  // The button's anchor and pivot are both at the bottom, which puts its lower edge 100 above
  // that, at -567.
  EXPECT_FLOAT_EQ(r.y, -667 + 100);
  EXPECT_FLOAT_EQ(r.w, 300);

  auto* scroll = scene.Find("TopLayer/Scroll")->GetComponent<ScrollRect>();
  // The file holds only the name "Content", and that node is listed among the children, after the
  // component that refers to it. The name must still end up as a pointer to the node.
  EXPECT_EQ(scroll->content, scene.Find("TopLayer/Scroll/Content"));
  // The file names no viewport, so the node that carries the ScrollRect serves as one.
  EXPECT_EQ(scroll->viewport, scene.Find("TopLayer/Scroll"));
  EXPECT_FALSE(scroll->horizontal);
  EXPECT_NE(scene.Find("TopLayer/Scroll")->GetComponent<RectMask>(), nullptr);

  // The layout group placed its active rows from the top, a stretched row keeping its width,
  // and grew to fit them.
  Node* content = scroll->content;
  Node* row1 = content->Find("row1");
  Node* row2 = content->Find("row2");
  // The padding puts the first row 5 from the left and 20 from the top; y is negative because it
  // runs downward from the top edge.
  EXPECT_EQ(row1->anchoredPosition(), (Vec2{5, -20}));
  // 20 of padding, the 50 of row1 and 10 of spacing come to 80.
  EXPECT_EQ(row2->anchoredPosition(), (Vec2{5, -80}));
  // Content spans the 400 of Scroll, and the stretched row takes all of it: the side padding moves
  // the row but does not narrow it.
  EXPECT_FLOAT_EQ(row2->Size().x, 400);
  EXPECT_FLOAT_EQ(row2->Size().y, 70);
  // Top padding, row1, spacing, row2 and bottom padding make 170. The inactive row of 999 adds
  // neither height nor spacing.
  EXPECT_FLOAT_EQ(content->Size().y, 20 + 50 + 10 + 70 + 20);

  // The included file's nodes became the children of the including node.
  Node* close = scene.Find("TopLayer/Dialog/Panel/btn_close");
  ASSERT_NE(close, nullptr);
  EXPECT_NE(close->GetComponent<Button>(), nullptr);
  // The button is inactive through "Dialog", which the file switches off. Find still reaches nodes
  // below an inactive one.
  EXPECT_FALSE(close->ActiveInHierarchy());

  // A game class gets its whole entry; an unknown class is skipped with a warning.
  auto* probe = scene.Find("Manager")->GetComponent<Probe>();
  ASSERT_NE(probe, nullptr);
  // "value" is a key that Probe itself does not read, so it shows that the entry is passed on
  // whole.
  EXPECT_EQ(probe->settings.value("value", 0), 7);
  EXPECT_TRUE(logs.Contains("unknown component type \"NotBuiltHere\" skipped"));
}

TEST(SceneFile, LoadsUnderAGivenParent) {
  Scene scene("");
  Node* holder = scene.Root()->CreateChild("Holder");
  std::string err;
  ASSERT_TRUE(scene.LoadSceneJson(nlohmann::json::parse(kDialog), "d.json", holder, &err)) << err;
  EXPECT_NE(scene.Find("Holder/Panel/btn_close"), nullptr);
  // Errors under it name the full path.
  auto bad = nlohmann::json::parse(R"({"nodes": [{"name": "X", "pos": "here"}]})");
  // The holder already has a Panel from the load above. The wrong "pos" is a string where two
  // numbers are expected.
  EXPECT_FALSE(scene.LoadSceneJson(bad, "d.json", holder, &err));
  EXPECT_EQ(err, "d.json: node \"Canvas/Holder/X\": \"pos\" must be [x, y]");
}

// Each text is valid JSON with the wrong shape, so the messages come from the loader's own checks.
// A node without a usable name appears as "?", and a nested one by its path, such as "A/B".
TEST(SceneFile, MalformedFilesNameFileAndNode) {
  struct Case {
    const char* json;
    const char* error;  // the whole message after "bad.json: "
  } cases[] = {
      {R"([])", R"(a scene file is an object with a "nodes" array)"},
      {R"({"nodes": {}})", R"(node "": "nodes"/"children" must be an array)"},
      {R"({"nodes": [3]})", R"(node "": a node must be an object)"},
      {R"({"nodes": [{"components": []}]})", R"(node "?": a node needs a "name" string)"},
      {R"({"nodes": [{"name": ""}]})", R"(node "?": a node needs a "name" string)"},
      {R"({"nodes": [{"name": "a/b"}]})", R"(node "a/b": a node name cannot contain '/')"},
      {R"({"nodes": [{"name": "A", "children": [{"name": "B", "pos": [1]}]}]})",
       R"(node "A/B": "pos" must be [x, y])"},
      {R"({"nodes": [{"name": "A", "anchorMin": "0,0"}]})",
       R"(node "A": "anchorMin" must be [x, y])"},
      {R"({"nodes": [{"name": "A", "size": [1, "2"]}]})", R"(node "A": "size" must be [w, h])"},
      {R"({"nodes": [{"name": "A", "active": "yes"}]})",
       R"(node "A": "active" must be true or false)"},
      {R"({"nodes": [{"name": "A", "stretch": 1}]})",
       R"(node "A": "stretch" must be true or false)"},
      {R"({"nodes": [{"name": "A", "rotation": "90"}]})",
       R"(node "A": "rotation" must be a number)"},
      {R"({"nodes": [{"name": "A", "children": {}}]})", R"(node "A": "children" must be an array)"},
      {R"({"nodes": [{"name": "A", "components": {"type": "Image"}}]})",
       R"(node "A": "components" must be an array)"},
      {R"({"nodes": [{"name": "A", "components": [{"sprite": "x"}]}]})",
       R"(node "A": a component needs a "type" string)"},
      {R"({"nodes": [{"name": "A", "include": 5}]})", R"(node "A": "include" must be a file name)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    // A new scene for each case, so the child count below speaks of this load alone.
    Scene scene("");
    std::string err;
    EXPECT_FALSE(scene.LoadSceneJson(nlohmann::json::parse(c.json), "bad.json", nullptr, &err));
    EXPECT_EQ(err, std::string("bad.json: ") + c.error);
    // In the "A/B" case the outer node is sound and only its child is wrong, yet A must not stay
    // behind either.
    EXPECT_EQ(scene.Root()->ChildCount(), 0u) << "nothing half-built is left";
  }
}

TEST(SceneFile, SettingsOfTheWrongTypeAreRefused) {
  struct Case {
    const char* json;
    // Only the beginning is compared, because what follows "bad settings: " is the detail of the
    // particular type error.
    const char* start;  // the message begins with this
  } cases[] = {
      {R"({"nodes": [{"name": "A", "components": [{"type": "Text", "fontSize": "big"}]}]})",
       R"(bad.json: node "A": component Text: bad settings: )"},
      {R"({"nodes": [{"name": "A", "children": [{"name": "L", "components": [
          {"type": "LayoutGroup", "padding": ["a", 1, 2, 3]}]}]}]})",
       R"(bad.json: node "A/L": component LayoutGroup: bad settings: )"},
      {R"({"nodes": [{"name": "P", "components": [{"type": "Probe", "strict": "x"}]}]})",
       R"(bad.json: node "P": component Probe: bad settings: )"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    // The list is static and outlives each scene, so lines from earlier probes have to go before
    // this case is judged.
    SharedLog().clear();
    Scene scene("");
    std::string err;
    EXPECT_FALSE(scene.LoadSceneJson(nlohmann::json::parse(c.json), "bad.json", nullptr, &err));
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // "begins with".
    EXPECT_EQ(err.rfind(c.start, 0), 0u) << err;
    EXPECT_EQ(scene.Root()->ChildCount(), 0u);
    // In the Probe case, reading "strict" as an int throws inside LoadSettings. No Awake may be
    // logged, so settings have to be applied before a component wakes and a refused one must never
    // wake at all.
    for (auto& line : SharedLog()) EXPECT_EQ(line.find("Awake"), std::string::npos) << line;
  }
}

// Covers errors that cross from one file to another. If an included file cannot be opened or
// parsed, the message starts with the including file and its node. If a node inside it is wrong,
// the message starts with the included file, but the node path still runs from the outermost node,
// as in "A/X".
TEST(SceneFile, FileErrors) {
  TempDir dir;
  // The doubled comma makes this a syntax error, which stops the JSON parser before any node is
  // looked at.
  dir.Write("scenes/broken.json", "{\"nodes\": [ {\"name\": \"A\",, } ]}");
  dir.Write("scenes/inc_broken.json",
            R"({"nodes": [{"name": "A", "include": "scenes/broken.json"}]})");
  dir.Write("scenes/inc_missing.json",
            R"({"nodes": [{"name": "A", "include": "scenes/none.json"}]})");
  // The loop is not in the first file: loop.json includes loop2.json, which includes itself. The
  // error therefore names loop2.json and the node "A/B", where the repeated include stands.
  dir.Write("scenes/loop.json", R"({"nodes": [{"name": "A", "include": "scenes/loop2.json"}]})");
  dir.Write("scenes/loop2.json", R"({"nodes": [{"name": "B", "include": "scenes/loop2.json"}]})");
  dir.Write("scenes/inc_bad_node.json",
            R"({"nodes": [{"name": "A", "include": "scenes/bad_node.json"}]})");
  dir.Write("scenes/bad_node.json", R"({"nodes": [{"name": "X", "scale": 2}]})");
  struct Case {
    const char* file;
    // A std::string, since the messages contain the scratch folder's path, known only at run time.
    // The / of TempDir binds tighter than +, so each path is joined before the pieces are added
    // together.
    std::string error;
  } cases[] = {
      {"scenes/none.json", dir / "scenes/none.json: cannot open scene file"},
      {"scenes/broken.json", dir / "scenes/broken.json: [json.exception.parse_error.101]"},
      {"scenes/inc_broken.json",
       dir / "scenes/inc_broken.json: node \"A\": included scene file " +
           (dir / "scenes/broken.json: [json.exception.parse_error.101]")},
      {"scenes/inc_missing.json",
       dir / "scenes/inc_missing.json: node \"A\": included scene file " +
           (dir / "scenes/none.json: cannot open scene file")},
      {"scenes/loop.json", dir / "scenes/loop2.json: node \"A/B\": scene file " +
                               (dir / "scenes/loop2.json includes itself")},
      {"scenes/inc_bad_node.json",
       dir / "scenes/bad_node.json: node \"A/X\": \"scale\" must be [x, y]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    Scene scene(dir.Path());
    std::string err;
    // The file to load is given by its full path, while "include" entries are looked up from the
    // folder the scene was made with.
    EXPECT_FALSE(scene.LoadSceneFile(dir / c.file, nullptr, &err));
    EXPECT_EQ(err.rfind(c.error, 0), 0u) << err;
    // Holds for the include cases too: node A, whose own entry is fine, must not remain once its
    // included file has failed.
    EXPECT_EQ(scene.Root()->ChildCount(), 0u);
  }
}

}  // namespace
}  // namespace nz::test

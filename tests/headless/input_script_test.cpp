/*
 * Checks that a script of timed JSON lines turns into input in the right frame of a headless
 * scene. Two tests run ParseInputScript alone, on a valid script and on a table of bad lines. The
 * tests that play a script hand the parsed actions to a ScriptPlayer and call ApplyDue before
 * scene.Step in each frame, then read clicks, key and wheel state or trace events back from the
 * scene. The last test drives Services directly and checks when queued dialog answers and ad
 * outcomes are used up.
 */
#include "platform/headless/input_script.h"

#include <gtest/gtest.h>

#include "engine/node.h"
#include "engine/scene.h"
#include "platform/headless/headless.h"

namespace nz::headless {
namespace {

TEST(InputScript, ParsesEveryActionAndSortsByTime) {
  std::vector<ScriptAction> a;
  std::string err;
  // Nine lines go in out of time order. The blank one and the # comment give no action, so seven
  // remain, at 1.2, 2, 2, 3, 4, 5 and 6 seconds.
  ASSERT_TRUE(ParseInputScript(R"({"t":3,"touches":[[300,600],[450,700]]}

# a comment
{"t":1.2,"tap":"TopLayer/btn_start"}
{"t":2,"tap_xy":[375,600]}
{"t":4,"pause":true}
{"t":5,"dialog":"yes"}
{"t":6,"ad":"reward"}
{"t":2,"touches":[]}
)",
                               &a, &err))
      << err;
  ASSERT_EQ(a.size(), 7u);
  EXPECT_EQ(a[0].kind, ScriptAction::Kind::Tap);
  EXPECT_EQ(a[0].text, "TopLayer/btn_start");
  EXPECT_EQ(a[1].kind, ScriptAction::Kind::TapXY);  // same time as the empty touches: file order
  EXPECT_EQ(a[2].kind, ScriptAction::Kind::Touches);
  // An empty list is still an action of its own, not a line without one.
  EXPECT_TRUE(a[2].touches.empty());
  EXPECT_EQ(a[3].touches.size(), 2u);
  EXPECT_TRUE(a[4].pause);
  EXPECT_EQ(a[6].text, "reward");
}

TEST(InputScript, MalformedLinesNameTheLine) {
  // The first entry puts a good line before the bad one: lines count from 1, and one bad line
  // fails the whole script. "ctrl" is known only beside "wheel", so next to a tap it is reported
  // as an unknown key.
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"{\"t\":1,\"tap\":\"A\"}\nnot json", "line 2: not valid JSON"},
      {"[1,2]", "line 1: not a JSON object"},
      {"{\"tap\":\"A\"}", "line 1: missing \"t\""},
      {"{\"t\":-1,\"tap\":\"A\"}", "line 1: \"t\" must be 0 or more"},
      {"{\"t\":1}", "line 1: no action"},
      {"{\"t\":1,\"tap\":\"A\",\"pause\":true}", "line 1: more than one action"},
      {"{\"t\":1,\"tapp\":\"A\"}", "line 1: unknown key \"tapp\""},
      {"{\"t\":1,\"tap_xy\":[1]}", "line 1: \"tap_xy\" needs [x, y]"},
      {"{\"t\":1,\"touches\":[[1,2],[3]]}", "line 1: \"touches\" needs"},
      {"{\"t\":1,\"pause\":1}", "line 1: \"pause\" needs true or false"},
      {"{\"t\":1,\"dialog\":\"maybe\"}", "line 1: \"dialog\" needs"},
      {"{\"t\":1,\"ad\":\"skip\"}", "line 1: \"ad\" needs"},
      {"{\"t\":1,\"key\":\"f11\"}", "line 1: \"key\" needs"},
      {"{\"t\":1,\"key\":27}", "line 1: \"key\" needs"},
      {"{\"t\":1,\"wheel\":[1,2]}", "line 1: \"wheel\" needs [x, y, notches]"},
      {"{\"t\":1,\"wheel\":[1,2,\"up\"]}", "line 1: \"wheel\" needs"},
      {"{\"t\":1,\"wheel\":[1,2,1],\"ctrl\":1}", "line 1: \"ctrl\" needs true or false"},
      {"{\"t\":1,\"tap\":\"A\",\"ctrl\":true}", "line 1: unknown key \"ctrl\""},
  };
  for (const auto& c : cases) {
    std::vector<ScriptAction> a;
    std::string err;
    EXPECT_FALSE(ParseInputScript(c.text, &a, &err)) << c.text;
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    // An entry may stop at "needs" and leave the rest of the wording free.
    EXPECT_EQ(err.rfind(c.error, 0), 0u) << c.text << " gave " << err;
  }
}

// Counts the clicks that reach its node, so a test sees the effect of a tap and not just that the
// player sent one.
class Counter : public Component, public IPointerClickHandler {
  NZ_COMPONENT(Counter)
 public:
  void OnPointerClick(PointerEvent&) override { ++clicks; }
  int clicks = 0;
};

// The node carries an Image but nothing that handles a click; a test that counts clicks adds a
// Counter itself.
nlohmann::json Button(const char* name, bool active = true) {
  return {{"name", name},
          {"active", active},
          {"size", {200, 100}},
          {"components", {{{"type", "Image"}}}}};
}

TEST(InputScript, TapsReachNodesByPathAndMissesAreTraced) {
  Scene scene(std::string(NZ_SOURCE_DIR) + "/assets");
  nlohmann::json doc = {
      {"nodes",
       {{{"name", "Layers"},
         {"children", {{{"name", "TopLayer"}, {"children", {Button("btn_start")}}}}}},
        Button("Hidden", false)}}};
  std::string err;
  ASSERT_TRUE(scene.LoadSceneJson(doc, "test", nullptr, &err)) << err;
  Node* start = FindScriptNode(scene, "TopLayer/btn_start");
  ASSERT_NE(start, nullptr);  // found under its container
  auto* counter = start->AddComponent<Counter>();

  Services services(scene);
  std::vector<ScriptAction> actions;
  // The first two taps fall due in the same frame and only one of them finds a node, so a miss
  // must not disturb the hit beside it.
  ASSERT_TRUE(ParseInputScript(R"({"t":0.5,"tap":"TopLayer/btn_start"}
{"t":0.5,"tap":"TopLayer/btn_nowhere"}
{"t":0.6,"tap":"Hidden"}
{"t":1.0,"tap":"TopLayer/btn_start"})",
                               &actions, &err));
  ScriptPlayer player(std::move(actions), scene, &services);
  // ApplyDue comes first because it feeds the frame that Step then runs. The other way round, the
  // click would not yet be counted after the frame at 0.5.
  auto frame = [&] {
    player.ApplyDue();
    scene.Step();
  };
  while (scene.Time() < 0.5 - 1e-9) frame();
  // The loop stops 1e-9 short of 0.5 so that rounding in the summed frame times cannot add a
  // frame. The tap is due but not yet applied here, and the next frame delivers it.
  EXPECT_EQ(counter->clicks, 0);
  frame();
  EXPECT_EQ(counter->clicks, 1);
  while (scene.Time() < 1.2) frame();
  EXPECT_EQ(counter->clicks, 2);
  EXPECT_TRUE(player.Done());
  // A miss becomes a trace event and playback goes on: the tap at 1.0 has landed after both of
  // them.
  auto misses = scene.GetTrace().Events("input_miss");
  ASSERT_EQ(misses.size(), 2u);
  EXPECT_EQ(misses[0]["path"], "TopLayer/btn_nowhere");
  EXPECT_EQ(misses[1]["path"], "Hidden");  // inactive nodes cannot be tapped
}

TEST(InputScript, APathNamedOnTwoScreensFindsTheOneOnScreen) {
  Scene scene(std::string(NZ_SOURCE_DIR) + "/assets");
  // The story box holds a hidden "QuestionDialog" that comes before the real dialog.
  nlohmann::json doc = {
      {"nodes",
       {{{"name", "NovelLayer"},
         {"children",
          {{{"name", "QuestionDialog"}, {"active", false}, {"children", {Button("btn_close")}}}}}},
        {{"name", "Dialogs"},
         {"children", {{{"name", "QuestionDialog"}, {"children", {Button("btn_close")}}}}}}}}};
  std::string err;
  ASSERT_TRUE(scene.LoadSceneJson(doc, "test", nullptr, &err)) << err;
  // The first match in tree order has an active button under an inactive parent, so the choice
  // must rest on the whole chain of parents and not on the button's own flag.
  Node* n = FindScriptNode(scene, "QuestionDialog/btn_close");
  ASSERT_NE(n, nullptr);
  EXPECT_TRUE(n->ActiveInHierarchy());
  // The parent is called QuestionDialog in both branches; only the grandparent's name tells them
  // apart.
  EXPECT_EQ(n->Parent()->Parent()->Name(), "Dialogs");
  // With neither on screen the first is still named, so the miss is traced against it.
  scene.Find("Dialogs")->SetActive(false);
  EXPECT_EQ(FindScriptNode(scene, "QuestionDialog/btn_close")->Parent()->Parent()->Name(),
            "NovelLayer");
}

TEST(InputScript, KeysAndTheWheelReachTheFrameTheyAreDue) {
  Scene scene(std::string(NZ_SOURCE_DIR) + "/assets");
  std::vector<ScriptAction> actions;
  std::string err;
  ASSERT_TRUE(ParseInputScript(R"({"t":0.5,"key":"escape"}
{"t":1,"wheel":[300,500,-2]}
{"t":1.5,"wheel":[10,20,1.5],"ctrl":true})",
                               &actions, &err))
      << err;
  // Key and wheel lines work without Services, so none are passed.
  ScriptPlayer player(std::move(actions), scene, nullptr);
  Input& in = scene.GetInput();
  std::vector<int> escapes, wheels;
  std::vector<float> notches;
  std::vector<bool> ctrl;
  // At 60 frames a second, 120 frames cover two seconds, enough to pass the last line at 1.5 s and
  // see that nothing repeats.
  for (int f = 0; f < 120; ++f) {
    player.ApplyDue();
    scene.Step();
    if (in.KeyPressed(Key::Escape)) escapes.push_back(f);
    // A key line is a press that is over by the end of its step, so it can never leave the key
    // down for later frames.
    if (in.KeyHeld(Key::Escape)) ADD_FAILURE() << "escape still held on frame " << f;
    // The delta must fall back to zero in the next frame. One that lingered would add frame 61 to
    // the list and fail the comparison below.
    if (in.ScrollDelta().y != 0) {
      wheels.push_back(f);
      notches.push_back(in.ScrollDelta().y);
      ctrl.push_back(in.CtrlHeld());
    }
  }
  // One frame each, the frame whose time reaches the line's: 0.5 s is frame 30, and so on.
  EXPECT_EQ(escapes, (std::vector<int>{30}));
  EXPECT_EQ(wheels, (std::vector<int>{60, 90}));
  // Both values have exact float forms, so comparing them with == is sound.
  EXPECT_EQ(notches, (std::vector<float>{-2.f, 1.5f}));
  EXPECT_EQ(ctrl, (std::vector<bool>{false, true}));
}

TEST(HeadlessServices, DialogsAreAnsweredInALaterFrameFromTheQueue) {
  Scene scene(std::string(NZ_SOURCE_DIR) + "/assets");
  Services services(scene);
  scene.Services().services = &services;
  services.QueueDialogAnswer(DialogAnswer::Yes);
  std::vector<DialogAnswer> got;
  services.ShowDialog({}, [&](DialogAnswer a) { got.push_back(a); });
  services.ShowDialog({}, [&](DialogAnswer a) { got.push_back(a); });
  // Neither callback may run inside ShowDialog. Both come during the next Step in the order they
  // were asked, so the first dialog takes the one queued answer.
  EXPECT_TRUE(got.empty());
  scene.Step();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], DialogAnswer::Yes);
  EXPECT_EQ(got[1], DialogAnswer::No);  // nothing queued: the player says no

  // A refused address leaves no "url" event, which is why exactly one is expected below.
  EXPECT_FALSE(services.OpenURL("file:///etc/passwd"));
  EXPECT_TRUE(services.OpenURL("https://example.com/privacy"));
  services.QueueAdOutcome("reward");
  EXPECT_EQ(services.TakeAdOutcome(), "reward");
  // Taking an outcome uses it up; with none left the result is an empty string.
  EXPECT_EQ(services.TakeAdOutcome(), "");
  auto urls = scene.GetTrace().Events("url");
  ASSERT_EQ(urls.size(), 1u);
  EXPECT_EQ(urls[0]["url"], "https://example.com/privacy");
}

}  // namespace
}  // namespace nz::headless

// The reading comforts on the story screen: text speeds, auto-advance, skipping what was read,
// ruby typed with its word, the desktop keys and the larger text, all kept in the preference
// store.
#include <cmath>

#include "engine/input.h"
#include "engine/scene.h"
#include "state/reading_settings.h"
#include "state/records.h"
#include "story_fixture.h"

namespace nz::test {
namespace {

constexpr int kReading = 2;  // section of kEffects: "あいう", a ten-character line, ..., a choice
int FramesIn(double seconds) { return static_cast<int>(std::lround(seconds * 60)); }

class ReadingTest : public StoryTest {
 protected:
  bool IndicatorShown() { return Find("Layers/NovelLayer/ChatBox/NextImage")->ActiveSelf(); }
  // Frames from now until the talk shown changes (at most maxSeconds).
  int FramesToNextTalk(double maxSeconds) {
    const int id = TalkId();
    const double from = Now();
    if (!RunUntil([&] { return TalkId() != id; }, maxSeconds)) return -1;
    return FramesIn(Now() - from);
  }
  Text* MessageText() { return Find("Layers/NovelLayer/ChatBox/CharacterText")->GetComponent<Text>(); }
};

struct SpeedCase {
  TextSpeed speed;
  // A ten-character line, from the frame typing starts to the whole line shown. Typing takes its
  // first two steps in the frame it starts.
  int framesToType;
};

class TextSpeeds : public ReadingTest, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(TextSpeeds, TypeATenCharacterLine) {
  reading::SetTextSpeed(prefs.get(), GetParam().speed);
  Enter(kEffects, kReading, 1);
  ASSERT_TRUE(RunUntil([&] { return !ShownText().empty(); }, 1.0));  // the first character
  const double from = Now();
  ASSERT_TRUE(RunUntil([&] { return ShownText() == "あいうえおかきくけこ"; }, 2.0));
  EXPECT_EQ(FramesIn(Now() - from), GetParam().framesToType);
}

INSTANTIATE_TEST_SUITE_P(Speeds, TextSpeeds,
                         ::testing::Values(SpeedCase{TextSpeed::Slow, 26},  // a character per 3
                                           SpeedCase{TextSpeed::Normal, 8},  // one a frame
                                           SpeedCase{TextSpeed::Fast, 2},    // three a frame
                                           SpeedCase{TextSpeed::Instant, 0}));

TEST_F(ReadingTest, AnUnknownSpeedInTheStoreReadsAsNormal) {
  prefs->SetInt(pref_key::TEXT_SPEED, 9);
  EXPECT_EQ(reading::GetTextSpeed(prefs.get()), TextSpeed::Normal);
  prefs->SetInt(pref_key::TEXT_SPEED, -1);
  EXPECT_EQ(reading::GetTextSpeed(prefs.get()), TextSpeed::Normal);
}

TEST_F(ReadingTest, AutoAdvanceWaitsLongerForLongerLinesAndStopsAtTheChoice) {
  novel->SetAuto(true);
  EXPECT_EQ(prefs->GetInt(pref_key::AUTO_ADVANCE), 1);
  Enter(kEffects, kReading, 0);
  // A second, and a tenth of one per character, from the moment the line is typed out.
  for (int chars : {3, 10}) {
    SCOPED_TRACE(chars);
    ASSERT_TRUE(RunUntil([&] { return IndicatorShown(); }, 2.0));
    EXPECT_EQ(FramesToNextTalk(5.0), 60 + 6 * chars);
  }
  // Through the rest, then the choice waits however long the player takes.
  ASSERT_TRUE(RunUntil([&] { return TalkId() == 43; }, 40.0));
  Run(10.0);
  EXPECT_EQ(TalkId(), 43);
  EXPECT_TRUE(Find("Layers/NovelLayer/DialogBox/QuestionDialog")->ActiveSelf());
  EXPECT_TRUE(novel->AutoOn());
}

// A close-up line (move "yoru") waits for a tap without auto; with auto it is released and moves
// on after the same wait as any line.
TEST_F(ReadingTest, AutoMovesOnFromACloseUpLine) {
  novel->SetAuto(true);
  Enter(kEffects, 0, 3);
  ASSERT_EQ(TalkId(), 4);
  ASSERT_TRUE(RunUntil([&] { return IndicatorShown() && !novel->IsAction(); }, 3.0));
  const int frames = FramesToNextTalk(10.0);
  EXPECT_GE(frames, 60 + 6 * 4);
  EXPECT_LE(frames, 60 + 6 * 4 + 30);  // the release of the close-up, at most half a second
  EXPECT_EQ(TalkId(), 5);
}

TEST_F(ReadingTest, AutoAdvanceWaitsWhileADialogIsOpen) {
  novel->SetAuto(true);
  Enter(kEffects, kReading, 0);
  ASSERT_TRUE(RunUntil([&] { return IndicatorShown(); }, 2.0));
  novel->OnPointerClickBtnLog();
  Run(5.0);
  EXPECT_EQ(TalkId(), 30);
}

TEST_F(ReadingTest, AutoIsKeptAcrossEntries) {
  novel->SetAuto(true);
  Enter(kBasic, 0, 0);
  EXPECT_TRUE(novel->AutoOn());
  novel->SetAuto(false);
  Enter(kBasic, 0, 0);
  EXPECT_FALSE(novel->AutoOn());
  EXPECT_EQ(prefs->GetInt(pref_key::AUTO_ADVANCE), 0);
}

struct SkipCase {
  const char* name;
  int readUpTo;    // lines 0..readUpTo-1 of the section are read
  bool byCtrl;     // held Ctrl instead of the toggle
  int stopsAtId;
};

class SkipRead : public ReadingTest, public ::testing::WithParamInterface<SkipCase> {};

TEST_P(SkipRead, StopsAtTheFirstUnreadTalkOrTheChoice) {
  const SkipCase& c = GetParam();
  for (int i = 0; i < c.readUpTo; ++i) reading::MarkRead(prefs.get(), kEffects, kReading, i);
  Enter(kEffects, kReading, 0);
  if (c.byCtrl)
    scene->GetInput().KeyDown(Key::Ctrl);
  else
    novel->SetSkip(true);
  Run(3.0);
  EXPECT_EQ(TalkId(), c.stopsAtId);
  EXPECT_FALSE(novel->SkipOn());
  // Each read line was on screen for three frames, whole.
  EXPECT_EQ(ShownText().empty(), false);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SkipRead,
    ::testing::Values(SkipCase{"toggle", 5, false, 35}, SkipCase{"ctrl", 5, true, 35},
                      SkipCase{"nothingRead", 0, false, 30},
                      SkipCase{"allRead", 14, false, 43}),  // the choice, read or not
    [](const auto& info) { return std::string(info.param.name); });

// A flash comes half a second after its line is loaded; a skip passing over that line takes the
// flash with it, so the lines after it never show the white screen.
TEST_F(ReadingTest, ASkipPassingAFlashNeverShowsItsWhite) {
  for (int i = 0; i < 14; ++i) reading::MarkRead(prefs.get(), kEffects, kReading, i);
  Enter(kEffects, kReading, 0);
  const_cast<Talk&>(novel->CurrentTalkData()).Move = "flash";
  novel->CheckActionEffect();
  novel->SetSkip(true);
  Node* white = Find("Layers/NovelLayer/white");
  ASSERT_NE(white, nullptr);
  for (int f = 0; f < 90; ++f) {
    Step();
    ASSERT_FALSE(white->ActiveInHierarchy()) << "white at frame " << f << ", talk " << TalkId();
  }
  EXPECT_NE(TalkId(), 30);
}

TEST_F(ReadingTest, LinesPlayedAreReadAndTheSkipThenPassesThem) {
  Enter(kEffects, kReading, 0);
  for (int i = 0; i < 3; ++i) {
    FinishTyping();
    novel->OnPointerNextBtn();
  }
  ASSERT_EQ(TalkId(), 33);
  EXPECT_EQ(prefs->GetInt(pref_key::ReadTalk(kEffects, kReading, 2)), 1);
  EXPECT_EQ(prefs->GetInt(pref_key::ReadTalk(kEffects, kReading, 3)), 0);
  Enter(kEffects, kReading, 0);
  novel->SetSkip(true);
  EXPECT_EQ(FramesToNextTalk(1.0), 3);
  Run(1.0);
  EXPECT_EQ(TalkId(), 33);
}

TEST_F(ReadingTest, AWordWithItsReadingIsTypedInOneStep) {
  Enter(kEffects, kReading, 2);  // "桐生《きりゅう》の三行目"
  ASSERT_TRUE(RunUntil([&] { return !ShownText().empty(); }, 1.0));
  std::vector<std::string> seen;
  while (novel->IsTyping()) {
    seen.push_back(ShownText());
    Step();
  }
  const std::string word = "<ruby=きりゅう>桐生</ruby>";
  // Typing takes its first two steps in the frame it starts: the word with its reading, then の.
  EXPECT_EQ(seen, (std::vector<std::string>{word + "の", word + "の三", word + "の三行",
                                            word + "の三行目"}));
  EXPECT_TRUE(MessageText()->richText);
  // The backlog keeps the reading too.
  EXPECT_NE(Record<StoryPlace>(GM()).LogData.back().find("<ruby=きりゅう>桐生</ruby>"),
            std::string::npos);
}

TEST_F(ReadingTest, DesktopKeys) {
  Enter(kEffects, kReading, 0);
  Input& in = scene->GetInput();
  Run(0.35);
  in.KeyDown(Key::Space);  // finishes the line
  Step();
  in.KeyUp(Key::Space);
  Step();
  EXPECT_EQ(ShownText(), "あいう");
  in.KeyDown(Key::Enter);  // then moves on
  Step();
  in.KeyUp(Key::Enter);
  EXPECT_EQ(TalkId(), 31);

  in.KeyDown(Key::A);
  Step();
  in.KeyUp(Key::A);
  EXPECT_TRUE(novel->AutoOn());
  EXPECT_EQ(prefs->GetInt(pref_key::AUTO_ADVANCE), 1);
  novel->SetAuto(false);

  // The wheel turned up opens the backlog; Esc closes it; Esc again leaves for the chapter list.
  in.Wheel(Input::NodeCenterOnScreen(Find("Layers/NovelLayer/ChatBox")), {0, 1}, false);
  Step();
  EXPECT_TRUE(UI().IsDialogOpen("LogDialog"));
  Run(0.6);
  in.KeyDown(Key::Escape);
  Step();
  in.KeyUp(Key::Escape);
  EXPECT_FALSE(UI().IsDialogOpen("LogDialog"));
  EXPECT_EQ(Layers().LayerNanme(), "NovelLayer");
  Run(0.6);
  in.KeyDown(Key::Escape);
  Step();
  in.KeyUp(Key::Escape);
  EXPECT_TRUE(RunUntil([&] { return Layers().LayerNanme() == "StageSelectLayer"; }, 1.0));
}

// Space and Enter on a dialog press its main button (here the backlog's close) and never reach
// the story under it.
TEST_F(ReadingTest, SpaceOnADialogPressesItsButtonAndNotTheStory) {
  Enter(kEffects, kReading, 0);
  Input& in = scene->GetInput();
  Run(1.0);
  FinishTyping();
  const int talk = TalkId();
  for (Key key : {Key::Space, Key::Enter}) {
    in.Wheel(Input::NodeCenterOnScreen(Find("Layers/NovelLayer/ChatBox")), {0, 1}, false);
    Step();
    ASSERT_TRUE(UI().IsDialogOpen("LogDialog"));
    Run(0.6);
    in.KeyDown(key);
    Step();
    in.KeyUp(key);
    Step();
    EXPECT_FALSE(UI().IsDialogOpen("LogDialog"));
    EXPECT_EQ(TalkId(), talk) << "the key went through the backlog to the story";
    Run(0.6);
  }
}

TEST_F(ReadingTest, TheLargerTextSize) {
  Enter(kBasic, 0, 0);
  const int normal = MessageText()->fontSize;
  EXPECT_EQ(normal, 30);
  reading::SetLargeText(prefs.get(), true);
  Enter(kBasic, 0, 0);
  EXPECT_EQ(MessageText()->fontSize, 38);
  reading::SetLargeText(prefs.get(), false);
  Enter(kBasic, 0, 0);
  EXPECT_EQ(MessageText()->fontSize, normal);
}

TEST_F(ReadingTest, TheSettingsDialogRowsStepThroughTheChoicesAndTheStoryFollows) {
  Enter(kEffects, kReading, 0);
  Run(0.5);
  novel->OnPointerBtnConfig();
  Run(0.6);
  ASSERT_TRUE(UI().IsDialogOpen("ConfigDialog"));
  Node* dialog = UI().GetDialog("ConfigDialog")->GetNode();
  auto value = [&](const char* btn) {
    return dialog->FindDeep(btn)->Find("value")->GetComponent<Text>()->text;
  };
  EXPECT_EQ(value("btn_text_speed"), "ふつう");
  EXPECT_EQ(value("btn_auto"), "オフ");
  EXPECT_EQ(value("btn_text_size"), "ふつう");
  const char* speeds[] = {"はやい", "一瞬", "おそい", "ふつう"};
  for (int i = 0; i < 4; ++i) {
    Tap(dialog->FindDeep("btn_text_speed"));
    EXPECT_EQ(value("btn_text_speed"), speeds[i]);
    EXPECT_EQ(prefs->GetInt(pref_key::TEXT_SPEED), (i + 2) % 4);
  }
  Tap(dialog->FindDeep("btn_auto"));
  Tap(dialog->FindDeep("btn_text_size"));
  EXPECT_EQ(value("btn_auto"), "オン");
  EXPECT_EQ(value("btn_text_size"), "大きい");
  Step();
  // The story under the dialog takes them up at once.
  EXPECT_TRUE(novel->AutoOn());
  EXPECT_EQ(MessageText()->fontSize, 38);
}

}  // namespace
}  // namespace nz::test

namespace nz::test {
namespace {

// A monospaced stand-in for the font: every character (tags left out) one em wide, a line
// 1.5 ems high times the text's spacing.
class MonoLayout : public ITextLayout {
 public:
  static int Chars(const std::string& s) {
    int n = 0;
    for (size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '<') {
        size_t close = s.find('>', i);
        if (close != std::string::npos) {
          i = close;
          continue;
        }
      }
      n += (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80;
    }
    return n;
  }
  static float LineHeight(const Text& t) { return t.fontSize * 1.5f * t.lineSpacing; }
  static int PerLine(const Text& t, float width) { return std::max(1, int(width / t.fontSize)); }
  float Height(const Text& t, float width) override {
    const int n = Chars(t.text);
    return n == 0 ? 0 : ((n + PerLine(t, width) - 1) / PerLine(t, width)) * LineHeight(t);
  }
  Vec2 EndOfText(const Text& t, float width) override {
    const int n = Chars(t.text);
    if (n == 0) return {0, 0};
    const int per = PerLine(t, width), line = (n - 1) / per;
    return {float((n - 1) % per + 1) * t.fontSize, (line + 0.5f) * LineHeight(t)};
  }
};

// At the large size the window holds three lines of sixteen: a line of forty-eight characters
// or fewer shows whole; a longer one pages at a clause, the next tap (or Space) showing the rest,
// and the mark stands after the last character of each page, never in the text.
TEST_F(ReadingTest, ALineTooLongForTheWindowPagesInsteadOfSpilling) {
  MonoLayout mono;
  scene->Services().textLayout = &mono;
  reading::SetLargeText(prefs.get(), true);
  Enter(kBasic, 0, 0);
  ASSERT_EQ(MessageText()->fontSize, 38);
  std::string first, second;
  for (int i = 0; i < 30; ++i) first += "あ";
  first += "、";
  for (int i = 0; i < 10; ++i) first += "い";
  first += "。";  // 42: ends the first page
  for (int i = 0; i < 20; ++i) second += "う";
  second += "。";
  const_cast<Talk&>(novel->CurrentTalkData()).Text = first + second;
  novel->StartNovel();
  Node* mark = Find("Layers/NovelLayer/ChatBox/NextImage");
  Node* box = Find("Layers/NovelLayer/ChatBox/CharacterText");
  auto markAfterLastChar = [&] {
    const Vec2 end = mono.EndOfText(*MessageText(), box->Size().x);
    const float x = box->LocalPosition().x - box->Size().x / 2 + end.x;
    EXPECT_GT(mark->LocalPosition().x, x) << "the mark lies on the text";
    EXPECT_LT(mark->LocalPosition().x, x + 40);
    EXPECT_NEAR(mark->LocalPosition().y, box->LocalPosition().y + box->Size().y / 2 - end.y, 0.5);
  };
  ASSERT_TRUE(RunUntil([&] { return IndicatorShown(); }, 10.0));
  EXPECT_EQ(ShownText(), first);
  EXPECT_LE(mono.Height(*MessageText(), box->Size().x), box->Size().y);
  markAfterLastChar();
  const int id = TalkId();
  Run(3.0);
  EXPECT_EQ(ShownText(), first) << "a page waits for the reader";
  novel->OnPointerNextBtn();  // the rest of the line, not the next talk
  Step();
  EXPECT_EQ(TalkId(), id);
  ASSERT_TRUE(RunUntil([&] { return IndicatorShown(); }, 10.0));
  EXPECT_EQ(ShownText(), second);
  markAfterLastChar();
  novel->OnPointerNextBtn();
  Step();
  EXPECT_NE(TalkId(), id);

  // A line that fits is one page, at either size.
  reading::SetLargeText(prefs.get(), false);
  Enter(kBasic, 0, 0);
  const_cast<Talk&>(novel->CurrentTalkData()).Text = first + second;
  novel->StartNovel();
  ASSERT_TRUE(RunUntil([&] { return IndicatorShown(); }, 10.0));
  EXPECT_EQ(ShownText(), first + second);
  scene->Services().textLayout = nullptr;
}

}  // namespace
}  // namespace nz::test

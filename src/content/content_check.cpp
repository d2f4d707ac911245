#include "content/content_check.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <unordered_map>

#include "content/content_reader.h"
#include "content/speaker_name.h"
#include "content/touch_target.h"
#include "engine/platform.h"
#include "engine/resources.h"
#include "engine/ruby.h"

namespace nz {

namespace {
std::vector<std::string>& RectangleNetworkNames() {
  static std::vector<std::string> names;
  return names;
}
}  // namespace

void AddKnownRectangleNetwork(std::string_view name) {
  auto& names = RectangleNetworkNames();
  // Kept in name order: the programs' start registers them in no fixed order.
  auto at = std::lower_bound(names.begin(), names.end(), name);
  if (at == names.end() || *at != name) names.emplace(at, name);
}

const std::vector<std::string>& KnownRectangleNetworks() { return RectangleNetworkNames(); }

bool IsKnownTalkType(std::string_view type) {
  return type.empty() || type == "etoki" || type == "choice" || type == "choice_climax";
}

bool IsKnownTalkStatus(std::string_view status) {
  return status.empty() || status == "clear" || status == "badend" || status == "end";
}

// The comparison is exact, so a different letter case or a stray space makes a move unknown.
bool IsKnownTalkMove(std::string_view move) {
  static constexpr std::array<std::string_view, 9> kMoves = {"kakudai", "yoru",    "kyotyo",
                                                             "shake",   "flash",   "chequersboard",
                                                             "noimage", "eyeopen", "fadein"};
  if (move.empty()) return true;
  for (auto m : kMoves)
    if (m == move) return true;
  return false;
}

// The search starts again from the front after each erase, so a suffix that forms when the two
// sides close up goes too: ".p.pngng" loses its inner ".png", becomes ".png" and ends empty. The
// result therefore never contains the suffix.
std::string RemoveAll(std::string_view name, std::string_view suffix) {
  std::string out(name);
  // An empty suffix is found at position 0 every time and erases nothing, so without this return
  // the loop would not end.
  if (suffix.empty()) return out;
  for (size_t p; (p = out.find(suffix)) != std::string::npos;) out.erase(p, suffix.size());
  return out;
}

namespace {
struct ResourceRule {
  const char* folder;
  const char* ending;
};
ResourceRule RuleOf(ContentResource kind) {
  switch (kind) {
    case ContentResource::Stage:
      return {"illust/stage/", ".png"};
    case ContentResource::Character:
      return {"illust/character/", ".png"};
    case ContentResource::Answer:
      return {"illust/answer/", ".png"};
    case ContentResource::Bgm:
      return {"sound/bgm/", ".mp3"};
    case ContentResource::Se:
      return {"sound/se/", ".mp3"};
  }
  return {"", ""};
}
// The path, or "" when the content names nothing.
std::string Named(ContentResource kind, std::string_view name) {
  return RemoveAll(name, RuleOf(kind).ending).empty() ? std::string() : ResourcePath(kind, name);
}
}  // namespace

std::string ResourceName(ContentResource kind, std::string_view contentName) {
  return RemoveAll(contentName, RuleOf(kind).ending);
}

std::string ResourcePath(ContentResource kind, std::string_view contentName) {
  return RuleOf(kind).folder + ResourceName(kind, contentName);
}

std::string BackImagePath(const Talk& t) { return Named(ContentResource::Stage, t.BackImage); }
std::string CharacterPath(const Talk& t) { return Named(ContentResource::Character, t.Character); }
std::string IllustPath(const Talk& t) {
  return t.Illust ? Named(ContentResource::Stage, *t.Illust) : std::string();
}
std::string AnswerImagePath(const Talk& t) { return Named(ContentResource::Answer, t.AnswerImage); }
std::string BgmPath(const Talk& t) {
  std::string n = ResourceName(ContentResource::Bgm, t.BGM);
  return (n.empty() || n == "stop") ? std::string() : ResourcePath(ContentResource::Bgm, t.BGM);
}
std::string SePath(const Talk& t) { return Named(ContentResource::Se, t.SoundEffect); }

std::vector<ContentProblem> FatalProblems(const RemoteData& data) {
  std::vector<ContentProblem> fatal;
  auto add = [&](std::string message) {
    ContentProblem p;
    p.message = std::move(message);
    p.fatal = true;
    fatal.push_back(std::move(p));
  };
  if (!data.HasStatus) add("no \"status\" object: the game will not load it");
  const auto& chapters = data.Chapters();
  if (chapters.empty()) {
    add(data.Data_a ? "\"data_android\" is an empty list: the story has no chapters"
                    : "the story has no chapters");
  } else {
    bool talk = false;
    for (const auto& ch : chapters)
      for (const auto& sec : ch.Sections) talk = talk || !sec.Talks.empty();
    if (!talk) add("no chapter has a talk: the story has nothing to play");
  }
  return fatal;
}

// A section without a chapter would begin with a comma; the checks here always give the outer
// indexes along with an inner one. With no place at all, only the message is returned.
std::string ContentProblem::ToString() const {
  std::string s;
  if (chapter >= 0) s += "chapter " + std::to_string(chapter);
  if (section >= 0) s += ", section " + std::to_string(section);
  if (talk >= 0) s += ", talk " + std::to_string(talk);
  if (hasTalkId) s += " (id " + std::to_string(talkId) + ")";
  if (!s.empty()) s += ": ";
  return s + message;
}

namespace {

constexpr int32_t kMaxAnswerValue = 1000000;
// Longer than any line, question or explanation a window shows; more is a pasting accident.
constexpr size_t kMaxTalkStringBytes = 16384;

// Moves after which a talk goes on by itself.
bool MovesOnByItself(const Talk& k) {
  // A type or a status cancels the automatic advance, whatever the move is. CheckLoops walks only
  // through talks that pass this test, and Run uses it to word a jump to itself.
  return (k.Move == "kakudai" || k.Move == "kyotyo" || k.Move == "noimage") && k.Type.empty() &&
         k.Status.empty();
}

struct Checker {
  const RemoteData& data;
  const ContentCheckOptions& options;
  std::vector<ContentProblem> problems;
  std::unique_ptr<Resources> res;
  // Missing resources are reported once each, at their first use, with how often they are used.
  struct Missing {
    // An index rather than a pointer, because the vector moves its elements when it grows.
    size_t problem;
    int uses;
  };
  std::map<std::string, Missing> missing;
  std::unordered_map<std::string, std::pair<int, int>> imageSizes;
  std::set<std::string> fittedNames;  // speakers already measured against the name plate  // path -> (w, h); (0,0) unknown

  // Every problem enters the list here, exactly one per call, at the end. A null talk leaves
  // hasTalkId false, which keeps "no talk" apart from a talk whose id is 0.
  void Add(int c, int s, int t, const Talk* talk, std::string message) {
    ContentProblem p;
    p.chapter = c;
    p.section = s;
    p.talk = t;
    if (talk) {
      p.hasTalkId = true;
      p.talkId = talk->TalkId;
    }
    p.message = std::move(message);
    problems.push_back(std::move(p));
  }

  // Reports a path at its first use only; later uses just raise the count, which Run writes into
  // the message at the end. Does nothing for an empty path or without an assets folder.
  void Resource(int c, int s, int t, const Talk& talk, const char* field, const std::string& path,
                bool sound) {
    if (path.empty() || !res) return;
    auto it = missing.find(path);
    if (it != missing.end()) {
      ++it->second.uses;
      return;
    }
    bool found = sound ? !res->SoundFile(path).empty() : res->SpriteExists(path);
    if (found) return;
    // The size before Add is the index the new problem will get, so this line must come first;
    // after Add it would point one past the entry.
    missing[path] = {problems.size(), 1};
    Add(c, s, t, &talk, std::string(field) + " names \"" + path + "\", which is not in the assets");
  }

  // Pixel size of an illustration, (0, 0) when unknown.
  std::pair<int, int> ImageSize(const std::string& path) {
    // Failures are cached as (0, 0) too, so a picture used by many puzzles is looked up and opened
    // at most once.
    auto it = imageSizes.find(path);
    if (it != imageSizes.end()) return it->second;
    std::pair<int, int> size{0, 0};
    if (res) {
      std::string file = res->FindFile(path, {".png", ".jpg", ".jpeg", ".webp", ".bmp"});
      int w = 0, h = 0;
      if (!file.empty() && ReadImageSize(file, w, h)) size = {w, h};
    }
    imageSizes[path] = size;
    return size;
  }

  void Note(std::string message) {
    Add(-1, -1, -1, nullptr, std::move(message));
    // Relies on Add having just appended the entry; nothing may come between the two.
    problems.back().note = true;
  }

  // What the reading of the file found.
  void CheckText() {
    if (options.httpStatus != 200) {
      Add(-1, -1, -1, nullptr,
          "the server answered HTTP " + std::to_string(options.httpStatus) +
              " (the game reads the body whatever the status)");
    }
    for (const auto& r : options.textRepairs) Add(-1, -1, -1, nullptr, r);
    // The test also keeps the unsigned subtraction from wrapping. With 5 repairs in all and 3 of
    // them listed, the extra line says 2 more.
    if (options.textRepairCount > options.textRepairs.size()) {
      Add(-1, -1, -1, nullptr,
          "... and " + std::to_string(options.textRepairCount - options.textRepairs.size()) +
              " more bytes that are not UTF-8");
    }
    if (options.byteOrderMark) {
      Note("the file starts with a UTF-8 byte-order mark; the game skips it");
    }
    for (const auto& d : options.duplicates) Add(-1, -1, -1, nullptr, d);
  }

  void CheckStatus(const char* block, const Status& st, bool present) {
    if (!present) return;
    const std::string b = block;
    if (!st.ShareLink.empty()) {
      if (const char* why = UrlRefusal(st.ShareLink)) {
        Add(-1, -1, -1, nullptr,
            b + ".share_link " + UrlForLog(st.ShareLink) + " will not open (" + why + ")");
      }
    }
    const std::array<std::pair<const char*, double>, 11> counts = {{
        {"stage_count", st.StageCount},
        {"play_time", st.PlayTime},
        {"trap_count", static_cast<double>(st.TrapCount)},
        {"trap_count_2nd", static_cast<double>(st.TrapCount2nd)},
        {"trap_time", st.TrapTime},
        {"interstitial_count", static_cast<double>(st.InterstitialCount)},
        {"interstitial_count_2nd", static_cast<double>(st.InterstitialCount2nd)},
        {"reward_count", static_cast<double>(st.RewardCount)},
        {"review_count", static_cast<double>(st.ReviewCount)},
        {"qa_trap_count", static_cast<double>(st.QaTrapCount)},
        {"question_num", static_cast<double>(st.QuestionNum)},
    }};
    for (auto [name, v] : counts) NotNegative(b + "." + name, v);
    // The weights the older fixed keys gave, under those keys, in the order files list them.
    for (const FixedWeightKey& k : FixedWeightKeys()) {
      auto it = st.RectangleWeights.find(k.network);
      if (it == st.RectangleWeights.end()) continue;
      const RectangleWeight& w = it->second;
      if ((k.trap ? w.TrapGiven : w.NormalGiven) == WeightGiven::ByFixedKey)
        NotNegative(b + "." + k.key, static_cast<double>(k.trap ? w.Trap : w.Normal));
    }
    // The map's: a weight for a network the game does not have would silently never be drawn.
    const std::vector<std::string>& known = KnownRectangleNetworks();
    for (const auto& [name, w] : st.RectangleWeights) {
      const std::string at = b + ".rectangle_weights." + name;
      const bool fromMap = w.NormalGiven == WeightGiven::InMap || w.TrapGiven == WeightGiven::InMap;
      if (fromMap && !known.empty() && std::find(known.begin(), known.end(), name) == known.end()) {
        std::string names;
        for (const std::string& n : known) names += (names.empty() ? "" : ", ") + n;
        Add(-1, -1, -1, nullptr,
            at + " names no ad network of the game: its weights are never drawn (the networks: " +
                names + ")");
      }
      if (w.NormalGiven == WeightGiven::InMap)
        NotNegative(at + ".normal", static_cast<double>(w.Normal));
      if (w.TrapGiven == WeightGiven::InMap) NotNegative(at + ".trap", static_cast<double>(w.Trap));
    }
  }

  void NotNegative(const std::string& what, double v) {
    if (v >= 0) return;
    char shown[32];
    // Whole values print as integers; the cast is only defined inside the 64-bit range.
    if (v > -9.2e18 && v == std::trunc(v)) {
      std::snprintf(shown, sizeof shown, "%lld", static_cast<long long>(v));
    } else {
      std::snprintf(shown, sizeof shown, "%g", v);
    }
    Add(-1, -1, -1, nullptr, what + " is " + shown + ": a count or share cannot be negative");
  }

  // Ruby markup in the story text that does not close shows its brackets to the player.
  void CheckRuby(int c, int s, int t, const Talk& k) {
    for (const ruby::Problem& p : ruby::Check(k.Text))
      Add(c, s, t, &k, "text: ruby markup at byte " + std::to_string(p.offset) + ": " + p.message);
  }

  // A clue mark is a yes or a no, and it must fall on a line the player reads in the backlog.
  void CheckClue(int c, int s, int t, const Talk& k) {
    // The branches exclude one another, so a talk gets at most one clue problem; a puzzle without
    // text is reported as a puzzle.
    if (k.Clue != 0 && k.Clue != 1) {
      Add(c, s, t, &k, "clue is " + std::to_string(k.Clue) + ": a line is a clue (1) or not (0)");
    } else if (k.Clue == 1 && k.Type == "etoki") {
      Add(c, s, t, &k, "clue on a puzzle: a puzzle never enters the backlog, so no notebook gets it");
    } else if (k.Clue == 1 && k.Text.empty()) {
      Add(c, s, t, &k, "clue on a line with no text: the notebook would show an empty clue");
    }
  }

  // The message window at the large text size holds three lines of sixteen characters (a
  // Latin letter is half of one); a longer line pages, the reader tapping for the rest.
  void CheckPages(int c, int s, int t, const Talk& k) {
    constexpr int kEmsPerLine = 16, kLinesPerPage = 3;
    const std::string base = ruby::BaseText(k.Text);
    int lines = 1, halves = 0;
    for (size_t i = 0; i < base.size();) {
      const unsigned char b = static_cast<unsigned char>(base[i]);
      const size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : 4;
      i += len;
      if (b == '\n') {
        ++lines;
        halves = 0;
        continue;
      }
      halves += len == 1 ? 1 : 2;
      if (halves > kEmsPerLine * 2) {
        ++lines;
        halves = len == 1 ? 1 : 2;
      }
    }
    if (lines <= kLinesPerPage) return;
    Add(c, s, t, &k,
        "text: about " + std::to_string(lines) +
            " lines at the large text size, more than the message window holds: it shows in " +
            std::to_string((lines + kLinesPerPage - 1) / kLinesPerPage) + " pages");
    problems.back().note = true;
  }

  // An enlargement ("kakudai") moves on by itself 2.75 s after its talk is loaded, a pop-in
  // ("kyotyo") about half a second after, a pause ("noimage") 1 s after. A line on one needs its
  // typing (0.35 s, then a character a frame) and a reader's time (a second and a tenth of one a
  // character, as auto waits): past twelve characters an enlargement's is gone unread, and any
  // line on the other two.
  void CheckSelfMovingLine(int c, int s, int t, const Talk& k) {
    struct SelfMoving {
      const char* move;
      const char* seconds;  // as the writer reads it
      double after;
      const char* what;
    };
    static constexpr SelfMoving kMoving[] = {{"kakudai", "2.75", 2.75, "enlargement"},
                                             {"kyotyo", "0.52", 0.52, "pop-in"},
                                             {"noimage", "1", 1.0, "pause"}};
    if (!k.Type.empty() || !k.Status.empty() || k.Text.empty()) return;
    for (const SelfMoving& m : kMoving) {
      if (k.Move != m.move) continue;
      const int chars = ruby::BaseLength(k.Text);
      const double needs = 0.35 + chars / 60.0 + 1.0 + 0.1 * chars;
      if (needs <= m.after) return;
      Add(c, s, t, &k,
          "text: " + std::to_string(chars) + " characters on a \"" + m.move +
              "\" talk, which moves on by itself after " + m.seconds +
              " s, before it can be read: give the " + m.what +
              " a talk of its own with no text");
      problems.back().note = true;
      return;
    }
  }

  void CheckTalkText(int c, int s, int t, const Talk& k) {
    CheckRuby(c, s, t, k);
    CheckPages(c, s, t, k);
    CheckSelfMovingLine(c, s, t, k);
    const std::array<std::pair<const char*, const std::string*>, 19> fields = {{
        {"back_image", &k.BackImage}, {"move", &k.Move},         {"bgm", &k.BGM},
        {"se", &k.SoundEffect},       {"character", &k.Character}, {"speaker", &k.Speaker},
        {"text", &k.Text},            {"type", &k.Type},           {"status", &k.Status},
        {"question", &k.Question},    {"answer", &k.Answer},       {"hint", &k.Hint},
        {"answer_image", &k.AnswerImage}, {"choice_a", &k.ChoiceA}, {"choice_b", &k.ChoiceB},
        {"choice_c", &k.ChoiceC},     {"choice_d", &k.ChoiceD},    {"choice_e", &k.ChoiceE},
        {"choice_f", &k.ChoiceF},
    }};
    bool allEmpty = !k.Illust || k.Illust->empty();
    for (auto [name, str] : fields) {
      allEmpty = allEmpty && str->empty();
      if (str->size() > kMaxTalkStringBytes) {
        Add(c, s, t, &k,
            std::string(name) + " is " + std::to_string(str->size()) + " bytes long (more than " +
                std::to_string(kMaxTalkStringBytes) + " is no line a player can read)");
      }
    }
    if (k.Illust && k.Illust->size() > kMaxTalkStringBytes) {
      Add(c, s, t, &k,
          "illust is " + std::to_string(k.Illust->size()) + " bytes long (more than " +
              std::to_string(kMaxTalkStringBytes) + " is no line a player can read)");
    }
    if (allEmpty) {
      Add(c, s, t, &k, "the talk is empty: no text, name, picture, sound or staging");
    }
    // Once per name: a speaker talks many times.
    if (!k.Speaker.empty() && k.Speaker.size() <= kMaxTalkStringBytes &&
        fittedNames.insert(k.Speaker).second) {
      const NameFit fit = FitName(k.Speaker);
      if (fit.cut) {
        Add(c, s, t, &k,
            "speaker \"" + k.Speaker + "\" is too long for the name plate: it shows as \"" +
                fit.text + "\"");
      } else if (fit.shrunk) {
        Add(c, s, t, &k,
            "speaker \"" + k.Speaker + "\" is drawn at " + std::to_string(fit.fontSize) +
                " pixels, not " + std::to_string(kNameFontSize) + ", to fit the name plate");
        problems.back().note = true;
      }
    }
  }

  // Talks that go on by themselves and lead back to one another: the story runs round them
  // without ever waiting for a tap.
  void CheckLoops(int c, const Chapter& ch,
                  const std::unordered_map<int32_t, std::pair<int, int>>& ids) {
    // The talk that follows when nobody taps: the jump target if there is a jump, else the next
    // one in the section. (-1, -1) ends the walk, either at the end of a section or at a jump to
    // an unknown id, which Run reports.
    auto next = [&](int s, int t) -> std::pair<int, int> {
      const Talk& k = ch.Sections[s].Talks[t];
      if (k.Jump > 0) {
        auto it = ids.find(k.Jump);
        return it == ids.end() ? std::pair{-1, -1} : it->second;
      }
      if (t + 1 < static_cast<int>(ch.Sections[s].Talks.size())) return {s, t + 1};
      return {-1, -1};
    };
    std::map<std::pair<int, int>, int> state;  // 1: on the current walk, 2: done
    for (size_t si = 0; si < ch.Sections.size(); ++si) {
      for (size_t ti = 0; ti < ch.Sections[si].Talks.size(); ++ti) {
        std::vector<std::pair<int, int>> walk;
        std::pair<int, int> at{static_cast<int>(si), static_cast<int>(ti)};
        // The test for -1 must come first, since the position is used as an index in the last one.
        // The walk ends at a dead end, at a talk already visited or at one that waits for the
        // player.
        while (at.first >= 0 && !state.count(at) &&
               MovesOnByItself(ch.Sections[at.first].Talks[at.second])) {
          state[at] = 1;
          walk.push_back(at);
          at = next(at.first, at.second);
        }
        // State 1 means the walk ran into itself; state 2 means it joined an earlier walk, whose
        // loop, if any, is already reported. For A to B to C and back to B, the walk is A, B, C
        // and the loop is cut from B on, so A is left out.
        if (at.first >= 0 && state.count(at) && state[at] == 1) {
          auto from = std::find(walk.begin(), walk.end(), at);
          std::vector<std::pair<int, int>> loop(from, walk.end());
          // A loop of one is a talk that jumps to itself, which Run has already reported.
          if (loop.size() > 1) {
            // The problem is filed under the loop's earliest talk, while the ids are listed from
            // the point where the walk entered it.
            auto first = *std::min_element(loop.begin(), loop.end());
            std::string list;
            for (auto& p : loop) {
              if (!list.empty()) list += ", ";
              list += std::to_string(ch.Sections[p.first].Talks[p.second].TalkId);
            }
            const Talk& k = ch.Sections[first.first].Talks[first.second];
            Add(c, first.first, first.second, &k,
                "the talks with ids " + list +
                    " go on by themselves in a loop: the story never stops for a tap");
          }
        }
        // Must follow the loop test, which tells this walk's talks from older ones by their state
        // still being 1.
        for (auto& p : walk) state[p] = 2;
      }
    }
  }

  void Run() {
    CheckText();
    CheckStatus("status", data.Status, data.HasStatus);
    CheckStatus("status_android", data.StatusAndroid, data.HasStatusAndroid);
    if (!data.HasStatusAndroid) {
      Add(-1, -1, -1, nullptr, "no \"status_android\" object: every setting reads as 0");
    }
    for (auto& p : FatalProblems(data)) problems.push_back(std::move(p));
    const auto& chapters = data.Chapters();
    if (!options.assetsDir.empty()) res = std::make_unique<Resources>(options.assetsDir);

    std::string lastIllust;  // the puzzle keeps the previous illustration when a talk has none
    for (size_t ci = 0; ci < chapters.size(); ++ci) {
      const int c = static_cast<int>(ci);
      const Chapter& ch = chapters[ci];
      if (ch.Sections.empty()) Add(c, -1, -1, nullptr, "the chapter has no sections");
      // Ids of the chapter: targets of jumps and choices.
      std::unordered_map<int32_t, std::pair<int, int>> ids;
      for (size_t si = 0; si < ch.Sections.size(); ++si) {
        const auto& talks = ch.Sections[si].Talks;
        for (size_t ti = 0; ti < talks.size(); ++ti) {
          auto [it, added] =
              ids.emplace(talks[ti].TalkId, std::pair{static_cast<int>(si), static_cast<int>(ti)});
          if (!added) {
            Add(c, static_cast<int>(si), static_cast<int>(ti), &talks[ti],
                "id " + std::to_string(talks[ti].TalkId) + " is already used by section " +
                    std::to_string(it->second.first) + ", talk " +
                    std::to_string(it->second.second) + " (jumps go to the first)");
          }
        }
      }
      auto target = [&](int32_t id) { return ids.count(id) > 0; };

      for (size_t si = 0; si < ch.Sections.size(); ++si) {
        const int s = static_cast<int>(si);
        const Section& sec = ch.Sections[si];
        if (sec.Talks.empty()) Add(c, s, -1, nullptr, "the section has no talks");
        for (size_t ti = 0; ti < sec.Talks.size(); ++ti) {
          const int t = static_cast<int>(ti);
          const Talk& k = sec.Talks[ti];
          if (!IsKnownTalkType(k.Type)) Add(c, s, t, &k, "unknown type \"" + k.Type + "\"");
          if (!IsKnownTalkStatus(k.Status)) {
            Add(c, s, t, &k, "unknown status \"" + k.Status + "\"");
          }
          if (!IsKnownTalkMove(k.Move)) Add(c, s, t, &k, "unknown move \"" + k.Move + "\"");
          if (k.Jump > 0 && !target(k.Jump)) {
            Add(c, s, t, &k, "jump " + std::to_string(k.Jump) + " matches no talk of the chapter");
          } else if (k.Jump > 0 && ids.at(k.Jump) == std::pair{s, t}) {
            Add(c, s, t, &k,
                MovesOnByItself(k)
                    ? "jumps to itself and goes on by itself: it repeats without end"
                    : "jumps to itself: the player can never leave it");
          }
          CheckTalkText(c, s, t, k);
          CheckClue(c, s, t, k);
          CheckChoices(c, s, t, k, target);
          if (k.Type == "etoki") CheckPuzzle(c, s, t, k, lastIllust);
          if (k.Illust && !k.Illust->empty()) lastIllust = IllustPath(k);

          Resource(c, s, t, k, "back_image", BackImagePath(k), false);
          Resource(c, s, t, k, "character", CharacterPath(k), false);
          Resource(c, s, t, k, "illust", IllustPath(k), false);
          Resource(c, s, t, k, "answer_image", AnswerImagePath(k), false);
          Resource(c, s, t, k, "bgm", BgmPath(k), true);
          Resource(c, s, t, k, "se", SePath(k), true);
        }
      }
    }
    for (size_t ci = 0; ci < chapters.size(); ++ci) {
      const Chapter& ch = chapters[ci];
      std::unordered_map<int32_t, std::pair<int, int>> ids;
      for (size_t si = 0; si < ch.Sections.size(); ++si)
        for (size_t ti = 0; ti < ch.Sections[si].Talks.size(); ++ti)
          ids.emplace(ch.Sections[si].Talks[ti].TalkId,
                      std::pair{static_cast<int>(si), static_cast<int>(ti)});
      CheckLoops(static_cast<int>(ci), ch, ids);
    }
    for (auto& [path, m] : missing) {
      if (m.uses > 1) {
        problems[m.problem].message += " (used by " + std::to_string(m.uses) + " talks)";
      }
    }
  }

  // A template because target is a lambda from Run, which has no type name to write here.
  template <class Target>
  void CheckChoices(int c, int s, int t, const Talk& k, const Target& target) {
    const std::array<std::pair<const std::string*, int32_t>, 6> choices = {
        {{&k.ChoiceA, k.ChoiceAId},
         {&k.ChoiceB, k.ChoiceBId},
         {&k.ChoiceC, k.ChoiceCId},
         {&k.ChoiceD, k.ChoiceDId},
         {&k.ChoiceE, k.ChoiceEId},
         {&k.ChoiceF, k.ChoiceFId}}};
    static constexpr const char* kLetters = "abcdef";
    // How many of the leading choices get their target ids checked; 0 for other types, so leftover
    // choice columns there are ignored.
    size_t used = 0;
    if (k.Type == "choice") {
      if (t == 0) {
        Add(c, s, t, &k,
            "a \"choice\" talk cannot be the first of its section (it shows the "
            "talk before it)");
      }
      // Only a and b count for this type; anything in c to f is not looked at.
      used = 2;
      for (size_t i = 0; i < 2; ++i) {
        if (choices[i].first->empty()) {
          Add(c, s, t, &k, std::string("choice_") + kLetters[i] + " is empty");
        }
      }
    } else if (k.Type == "choice_climax") {
      used = 6;
      bool any = false;
      for (auto& ch : choices) any = any || !ch.first->empty();
      if (!any) Add(c, s, t, &k, "a \"choice_climax\" talk with no choice labels");
    }
    // A "choice_climax" slot without a label is skipped: with labels on a and d, only choice_a_id
    // and choice_d_id are looked up. For "choice" both ids are checked even when a label is empty.
    for (size_t i = 0; i < used; ++i) {
      if (k.Type == "choice_climax" && choices[i].first->empty()) continue;
      if (!target(choices[i].second)) {
        Add(c, s, t, &k,
            std::string("choice_") + kLetters[i] + "_id " + std::to_string(choices[i].second) +
                " matches no talk of the chapter");
      }
    }
  }

  // Goes from cheap checks to costly ones: fields first, then the size of the region, and only
  // then its place in the real picture. Each stage returns early when the next would work with
  // meaningless numbers.
  void CheckPuzzle(int c, int s, int t, const Talk& k, const std::string& lastIllust) {
    // lastIllust is already a full resource path, as IllustPath gives, so both branches are of the
    // same kind.
    std::string illust = k.Illust && !k.Illust->empty() ? IllustPath(k) : lastIllust;
    if (k.Illust && k.Illust->empty()) {
      Add(c, s, t, &k, "\"illust\" is empty (leave it out to keep the previous illustration)");
    }
    if (illust.empty()) {
      Add(c, s, t, &k, "a puzzle with no illustration (none given here or before)");
    }
    if (k.Question.empty()) Add(c, s, t, &k, "a puzzle with no question");
    // No picture is a million pixels across; values beyond that are typing slips, and near the
    // 32-bit ends they leave the region nowhere the player can tap.
    const std::array<std::pair<const char*, int32_t>, 4> values = {
        {{"answer_x", k.AnswerX}, {"answer_y", k.AnswerY}, {"answer_w", k.AnswerW},
         {"answer_h", k.AnswerH}}};
    bool outOfRange = false;
    for (auto [name, v] : values) {
      // The limit itself is allowed: 1000000 passes and 1000001 is reported.
      if (v < -kMaxAnswerValue || v > kMaxAnswerValue) {
        Add(c, s, t, &k,
            std::string(name) + " " + std::to_string(v) + " is out of range (at most " +
                std::to_string(kMaxAnswerValue) + " either way)");
        outOfRange = true;
      }
    }
    // Left until after the loop so that several slips in one talk are all reported.
    if (outOfRange) return;
    if (k.AnswerW <= 0 || k.AnswerH <= 0) {
      Add(c, s, t, &k,
          "the answer region has no area (answer_w " + std::to_string(k.AnswerW) + ", answer_h " +
              std::to_string(k.AnswerH) + ")");
      return;
    }
    if (illust.empty() || !res) return;
    auto [w, h] = ImageSize(illust);
    if (w <= 0 || h <= 0) return;  // missing pictures are reported on their own
    // answer_x and answer_y are the centre of the region. Halves are whole numbers, rounded down:
    // a width of 101 at x 200 spans 150..250.
    const int64_t a = k.AnswerW / 2, b = k.AnswerH / 2;
    const int64_t x0 = int64_t{k.AnswerX} - a, x1 = int64_t{k.AnswerX} + a;
    const int64_t y0 = int64_t{k.AnswerY} - b, y1 = int64_t{k.AnswerY} + b;
    // A region that ends exactly on the border is not outside: in a picture 800 wide, an x1 of 801
    // is a problem, while 800 gets only the note below.
    if (x0 < 0 || y0 < 0 || x1 > w || y1 > h) {
      Add(c, s, t, &k,
          "the answer region (" + std::to_string(x0) + ".." + std::to_string(x1) + ", " +
              std::to_string(y0) + ".." + std::to_string(y1) + ") is outside \"" + illust + "\" (" +
              std::to_string(w) + " x " + std::to_string(h) + ")");
      return;
    }
    if (x0 == 0 || y0 == 0 || x1 == w || y1 == h) {
      Add(c, s, t, &k,
          "the answer region (" + std::to_string(x0) + ".." + std::to_string(x1) + ", " +
              std::to_string(y0) + ".." + std::to_string(y1) + ") touches the edge of \"" +
              illust + "\": a finger near it may land off the picture");
      problems.back().note = true;
    }
    // The game grows such a region for the finger; the writer may want to draw it larger.
    const double m = kPuzzleViewWidth / w;
    const auto sw = static_cast<int64_t>(m * k.AnswerW), sh = static_cast<int64_t>(m * k.AnswerH);
    const auto tip = static_cast<int64_t>(kMinTouchTarget);
    // One short side is enough for the note.
    if (sw < tip || sh < tip) {
      Add(c, s, t, &k,
          "the answer region is " + std::to_string(sw) + " x " + std::to_string(sh) +
              " on screen at zoom 1, under a fingertip (" + std::to_string(tip) +
              "): the game takes taps up to " + std::to_string(tip / 2) +
              " from its centre on the short side");
      problems.back().note = true;
    }
  }
};

}  // namespace

std::vector<ContentProblem> CheckContent(const RemoteData& data,
                                         const ContentCheckOptions& options) {
  Checker checker{data, options, {}, nullptr, {}, {}, {}};
  checker.Run();
  return std::move(checker.problems);
}

}  // namespace nz

namespace nz {

std::vector<TalkWay> WaysOut(const Chapter& ch, int s, int t) {
  std::vector<TalkWay> out;
  if (s < 0 || s >= static_cast<int>(ch.Sections.size())) return out;
  const auto& talks = ch.Sections[s].Talks;
  if (t < 0 || t >= static_cast<int>(talks.size())) return out;
  const Talk& k = talks[t];
  auto find = [&](int32_t id, const char* kind, std::string label) {
    for (size_t si = 0; si < ch.Sections.size(); ++si)
      for (size_t ti = 0; ti < ch.Sections[si].Talks.size(); ++ti)
        if (ch.Sections[si].Talks[ti].TalkId == id) {
          out.push_back({static_cast<int>(si), static_cast<int>(ti), kind, std::move(label)});
          return;
        }
  };
  if (k.Status == "end") return out;
  if (k.Status == "badend") {
    // The bad end's continue goes where its jump says.
    if (k.Jump > 0) find(k.Jump, "badend", "");
    return out;
  }
  if (k.Type == "choice" || k.Type == "choice_climax") {
    const std::array<std::pair<const std::string*, int32_t>, 6> choices = {
        {{&k.ChoiceA, k.ChoiceAId},
         {&k.ChoiceB, k.ChoiceBId},
         {&k.ChoiceC, k.ChoiceCId},
         {&k.ChoiceD, k.ChoiceDId},
         {&k.ChoiceE, k.ChoiceEId},
         {&k.ChoiceF, k.ChoiceFId}}};
    const size_t used = k.Type == "choice" ? 2 : 6;
    for (size_t i = 0; i < used; ++i)
      if (k.Type == "choice" || !choices[i].first->empty())
        find(choices[i].second, "choice", *choices[i].first);
    return out;
  }
  if (k.Jump > 0 && k.Status.empty()) {
    find(k.Jump, "jump", "");
    return out;
  }
  if (t + 1 < static_cast<int>(talks.size())) {
    out.push_back({s, t + 1, "next", ""});
  } else if (s + 1 < static_cast<int>(ch.Sections.size())) {
    out.push_back({s + 1, 0, "next", ""});
  }
  return out;
}

std::vector<ContentProblem> CheckStoryFlow(const RemoteData& data) {
  std::vector<ContentProblem> out;
  auto note = [&](int c, int s, int t, const Talk* k, std::string message) {
    ContentProblem p;
    p.chapter = c;
    p.section = s;
    p.talk = t;
    if (k) {
      p.hasTalkId = true;
      p.talkId = k->TalkId;
    }
    p.message = std::move(message);
    p.note = true;
    out.push_back(std::move(p));
  };
  const auto& chapters = data.Chapters();
  // Each chapter is walked from its first talk: the last talk of a chapter leads into the next
  // one, and a chapter is also opened from the chapter list once reached.
  for (size_t ci = 0; ci < chapters.size(); ++ci) {
    const Chapter& ch = chapters[ci];
    std::vector<std::vector<char>> seen(ch.Sections.size());
    for (size_t si = 0; si < ch.Sections.size(); ++si) seen[si].assign(ch.Sections[si].Talks.size(), 0);
    std::vector<std::pair<int, int>> todo;
    if (!ch.Sections.empty() && !ch.Sections[0].Talks.empty()) todo.push_back({0, 0});
    while (!todo.empty()) {
      auto [s, t] = todo.back();
      todo.pop_back();
      if (seen[s][t]) continue;
      seen[s][t] = 1;
      for (const auto& w : WaysOut(ch, s, t))
        if (!seen[w.section][w.talk]) todo.push_back({w.section, w.talk});
    }
    for (size_t si = 0; si < ch.Sections.size(); ++si) {
      const auto& talks = ch.Sections[si].Talks;
      if (!talks.empty() && std::none_of(seen[si].begin(), seen[si].end(), [](char v) { return v; }))
        note(static_cast<int>(ci), static_cast<int>(si), -1, nullptr,
             "no way through the story leads into this section: a player reaches it only from "
             "the chapter list, once reached");
      for (size_t ti = 0; ti < talks.size(); ++ti) {
        const Talk& k = talks[ti];
        const int c = static_cast<int>(ci), s = static_cast<int>(si), t = static_cast<int>(ti);
        if (k.Type == "etoki" && k.Hint.empty())
          note(c, s, t, &k, "a puzzle without a hint: the hint button opens an empty page");
        if (k.Type == "choice" || k.Type == "choice_climax") {
          auto ways = WaysOut(ch, s, t);
          bool oneWay = ways.size() > 1;
          for (const auto& w : ways)
            oneWay = oneWay && w.section == ways[0].section && w.talk == ways[0].talk;
          if (oneWay)
            note(c, s, t, &k, "every button of the choice leads to the same talk: a choice with "
                              "one way out");
        }
      }
    }
  }
  return out;
}

}  // namespace nz

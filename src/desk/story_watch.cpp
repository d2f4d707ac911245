#include "desk/story_watch.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "content/content_check.h"
#include "content/content_reader.h"
#include "content/remote_data_manager.h"
#include "engine/files.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/platform.h"
#include "engine/resources.h"
#include "engine/scene.h"
#include "engine/sound.h"
#include "engine/ui.h"
#include "state/game_manager.h"
#include "story/novel_layer.h"
#include "story/talk_kinds.h"
#include "ui/layer.h"

namespace nz {

namespace {

// Pictures and sounds are looked at every tenth of a second: a writer saving a picture sees it
// well within the half second a story line takes.
constexpr uint64_t kResourceFrames = 6;
// How long a file that does not read may still be being written.
constexpr double kSettleSeconds = 0.2;

std::string FileOf(const std::string& fileOrUrl) {
  std::string f = fileOrUrl;
  if (f.rfind("file://", 0) == 0) {
    f = f.substr(7);
  } else if (f.rfind("file:", 0) == 0) {
    f = f.substr(5);
  }
  return f;
}

// What a talk says, for finding it again when its id changed (ids are numbered afresh when a
// talk is added before it).
std::string Said(const Talk& t) {
  // A puzzle shows no line of its own: its question and picture say which it is.
  if (KindOf(t).start == TalkKind::Start::HandOver)
    return t.Type + '\x1f' + t.Question + '\x1f' + t.Illust.value_or("");
  if (t.Text.empty() && t.Speaker.empty()) return {};
  return t.Type + '\x1f' + t.Speaker + '\x1f' + t.Text;
}

std::string Place(const StoryPosition& p) {
  return std::to_string(p.chapter + 1) + "-" + std::to_string(p.section + 1) + "-" +
         std::to_string(p.talk + 1);
}

// The talk of the old section `old[k]` in the new section, or -1.
int FindTalk(const std::vector<Talk>& old, int k, const std::vector<Talk>& now) {
  const Talk& want = old[k];
  const std::string said = Said(want);
  auto nearest = [&](auto pred) {
    int best = -1;
    for (int j = 0; j < static_cast<int>(now.size()); ++j)
      if (pred(now[j]) && (best < 0 || std::abs(j - k) < std::abs(best - k))) best = j;
    return best;
  };
  int j = nearest([&](const Talk& t) { return t.TalkId == want.TalkId && Said(t) == said; });
  if (j >= 0) return j;
  if (!said.empty()) {
    j = nearest([&](const Talk& t) { return Said(t) == said; });
    if (j >= 0) return j;
  }
  // The same id with other words is the line edited in place, unless those words are another
  // old line's (the ids moved up over a removed talk).
  j = nearest([&](const Talk& t) { return t.TalkId == want.TalkId; });
  if (j < 0) return -1;
  const std::string other = Said(now[j]);
  if (!other.empty())
    for (int i = 0; i < static_cast<int>(old.size()); ++i)
      if (i != k && Said(old[i]) == other) return -1;
  return j;
}

template <class T, class Name>
int FindByName(const std::vector<T>& list, const std::string& name, int index, Name nameOf) {
  if (!name.empty()) {
    for (int i = 0; i < static_cast<int>(list.size()); ++i)
      if (nameOf(list[i]) == name) return i;
  }
  if (list.empty()) return 0;
  return std::clamp(index, 0, static_cast<int>(list.size()) - 1);
}

}  // namespace

StoryPosition FollowPosition(const std::vector<Chapter>& before, const std::vector<Chapter>& after,
                             StoryPosition pos, std::string* moved) {
  if (moved) moved->clear();
  const Section* oldSec = SectionAt(before, pos.chapter, pos.section);
  const Chapter* oldCh = ChapterAt(before, pos.chapter);
  StoryPosition out = pos;
  out.chapter = FindByName(after, oldCh ? oldCh->ChapterName : "", pos.chapter,
                           [](const Chapter& c) { return c.ChapterName; });
  if (after.empty() || !oldSec) {
    ClampPosition(after, out);
    return out;
  }
  const auto& sections = after[out.chapter].Sections;
  out.section = FindByName(sections, oldSec->SectionName, pos.section,
                           [](const Section& s) { return s.SectionName; });
  if (sections.empty() || pos.talk < 0 || pos.talk >= static_cast<int>(oldSec->Talks.size())) {
    ClampPosition(after, out);
    return out;
  }
  const auto& now = sections[out.section].Talks;
  for (int k = pos.talk; k >= 0; --k) {
    int j = FindTalk(oldSec->Talks, k, now);
    if (j < 0) continue;
    out.talk = j;
    if (k != pos.talk && moved) {
      *moved = "talk " + Place(pos) + " is no longer in the story: back to " + Place(out) +
               ", the nearest talk before it";
    }
    return out;
  }
  out.talk = 0;
  if (moved)
    *moved = "talk " + Place(pos) + " is no longer in the story, nor any before it in its "
             "section: back to " + Place(out);
  ClampPosition(after, out);
  return out;
}

bool ParseStartAt(const std::string& text, StoryPosition& pos, std::string* why) {
  int c = 0, s = 0, t = 0;
  char tail = 0;
  if (std::sscanf(text.c_str(), "%d-%d-%d%c", &c, &s, &t, &tail) != 3 || c < 1 || s < 1 ||
      t < 1) {
    if (why) *why = "\"" + text + "\" is not CHAPTER-SECTION-TALK, each counted from 1 (e.g. 2-2-5)";
    return false;
  }
  pos = {c - 1, s - 1, t - 1};
  return true;
}

bool StartAtInStory(const std::vector<Chapter>& chapters, const StoryPosition& pos,
                    std::string* why) {
  auto say = [&](std::string s) {
    if (why) *why = std::move(s);
    return false;
  };
  const int chapterCount = static_cast<int>(chapters.size());
  if (pos.chapter >= chapterCount)
    return say("the story has " + std::to_string(chapterCount) + " chapters, not " +
               std::to_string(pos.chapter + 1));
  const auto& secs = chapters[pos.chapter].Sections;
  if (pos.section >= static_cast<int>(secs.size()))
    return say("chapter " + std::to_string(pos.chapter + 1) + " has " +
               std::to_string(secs.size()) + " sections, not " + std::to_string(pos.section + 1));
  const auto& talks = secs[pos.section].Talks;
  if (pos.talk >= static_cast<int>(talks.size()))
    return say("section " + std::to_string(pos.chapter + 1) + "-" +
               std::to_string(pos.section + 1) + " has " + std::to_string(talks.size()) +
               " talks, not " + std::to_string(pos.talk + 1));
  return true;
}

bool StartAt::Poll() {
  if (_entered || !_failed.empty()) return true;
  LayerManager* lm = LayerManager::HeldInstance();
  GameManager* gm = GameManager::Instance();
  // The title is where a player starts too: by then the splash has nothing left to switch.
  if (!RemoteDataManager::IsDone() || !lm || !gm || lm->CurrentScreen() != ScreenId::Top)
    return false;
  if (!StartAtInStory(RemoteDataManager::GetData(), _pos, &_failed)) {
    Log().error("--start-at {}-{}-{}: {}", _pos.chapter + 1, _pos.section + 1, _pos.talk + 1,
                _failed);
    return true;
  }
  StoryPlace& place = _scene.Record<StoryPlace>();
  place.SelectedChapter = _pos.chapter;
  place.CurrentSection = _pos.section;
  place.CurrentTalk = _pos.talk;
  lm->PreInitialize(ScreenId::Novel);
  lm->SetLayer(ScreenId::Novel);
  _scene.GetTrace().Event("start_at", {{"chapter", _pos.chapter},
                                       {"section", _pos.section},
                                       {"talk", _pos.talk}});
  Notice("story opened at talk {}", Place(_pos));
  _entered = true;
  return true;
}

StoryWatch::StoryWatch(Scene& scene, std::string file)
    : _scene(scene), _file(FileOf(file)), _stamp(StampOf(_file)) {
  if (auto text = ReadFile(_file)) _text = std::move(*text);
  if (RemoteDataManager::IsDone()) WatchResources();
  Notice("watching {} for changes", _file);
}

StoryWatch::~StoryWatch() = default;

StoryWatch::Stamp StoryWatch::StampOf(const std::string& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return {};
  return {static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
          static_cast<int64_t>(st.st_size)};
}

bool StoryWatch::JustWritten() const {
  struct stat st {};
  if (::stat(_file.c_str(), &st) != 0) return false;
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  const double age = static_cast<double>(now.tv_sec - st.st_mtim.tv_sec) +
                     static_cast<double>(now.tv_nsec - st.st_mtim.tv_nsec) * 1e-9;
  return age >= 0 && age < kSettleSeconds;
}

void StoryWatch::Poll() {
  ++_frames;
  // The first story is the game's own download; watching starts from what it holds.
  if (!RemoteDataManager::IsDone()) return;
  if (!_resourcesWatched) WatchResources();
  Stamp now = StampOf(_file);
  if (!(now == _stamp)) {
    _stamp = now;
    Reload(false);
  }
  if (_frames % kResourceFrames == 0) PollResources();
}

void StoryWatch::ReloadNow() {
  _stamp = StampOf(_file);
  Reload(true);
}

void StoryWatch::Reload(bool forced) {
  auto text = ReadFile(_file);
  if (!text) return;  // an editor saving by rename leaves a moment with no file: the next frame
  if (!forced && *text == _text) return;
  ContentReader reader;
  RemoteData data;
  ContentError error;
  std::string fault;
  if (!reader.Read(*text, data, &error)) {
    fault = _file + ":" + std::to_string(std::max(error.line, 1)) + ":" +
            std::to_string(std::max(error.column, 1)) + ": " +
            (error.path.empty() ? "" : error.path + ": ") + error.message;
  } else if (!data.HasStatus) {
    fault = _file + ":1:1: no \"status\" object: the game will not load it";
  }
  if (!fault.empty() && !forced && JustWritten()) {
    // An editor may still be writing it: a file cut short is looked at again next frame, and
    // shown as a fault only once it has stood still a moment.
    _stamp = {};
    return;
  }
  _text = std::move(*text);
  ++_reloads;
  if (!fault.empty()) {
    Log().error("story not read again: {}", fault);
    _scene.GetTrace().Event("story_reload", {{"ok", false}, {"fault", fault}});
    ShowFault(fault);
    return;
  }
  const std::vector<Chapter> before = RemoteDataManager::GetData();
  if (!RemoteDataManager::SaveMsgData(_text)) return;
  HideFault();
  GameManager* gm = GameManager::Instance();
  StoryPosition pos{0, 0, 0};
  if (gm) {
    StoryPlace& place = _scene.Record<StoryPlace>();
    pos = FollowPosition(before, RemoteDataManager::GetData(),
                         {place.SelectedChapter, place.CurrentSection, place.CurrentTalk}, &_moved);
    place.SelectedChapter = pos.chapter;
    place.CurrentSection = pos.section;
    place.CurrentTalk = pos.talk;
  }
  if (!_moved.empty()) Notice("{}", _moved);
  Rebuild();
  WatchResources();
  _scene.GetTrace().Event("story_reload", {{"ok", true},
                                           {"chapter", pos.chapter},
                                           {"section", pos.section},
                                           {"talk", pos.talk},
                                           {"moved", _moved}});
  Notice("story read again from {}", _file);
}

void StoryWatch::Rebuild() {
  LayerManager* lm = LayerManager::HeldInstance();
  if (!lm) return;
  const std::optional<ScreenId> on = lm->CurrentScreen();
  if (on == ScreenId::Novel) {
    if (auto* novel = _scene.FindComponent<NovelLayer>()) {
      novel->PreInitialize();
      novel->Initialize();
    }
  } else if (LayerBase* puzzle = on ? lm->GetLayer(*on) : nullptr;
             dynamic_cast<IQuestionScreen*>(puzzle)) {
    // The puzzle is set up again from the story (the picture and its region fitted anew); one
    // already being played stays open to taps.
    PlayGate& gate = _scene.Record<PlayGate>();
    const bool playing = gate.isPlaying;
    puzzle->PreInitialize();
    puzzle->Initialize();
    gate.isPlaying = playing;
  }
  _scene.MarkDirty();
}

void StoryWatch::ShowFault(const std::string& fault) {
  _fault = fault;
  Node* root = _scene.Root();
  if (!root) return;
  if (!_faultNode) {
    Node* n = root->CreateChild(kFaultNode);
    n->SetAnchors({0, 1}, {1, 1});
    n->SetPivot({0.5f, 1});
    // Under the header's buttons, over the picture: the writer sees the fault and the scene.
    n->SetAnchoredPosition({0, -125});
    n->SetSizeDelta({0, 150});
    auto* bg = n->AddComponent<Image>();
    bg->color = {0.45f, 0.02f, 0.02f, 0.92f};
    bg->raycastTarget = false;  // the story under it still takes taps
    Node* label = n->CreateChild("label");
    label->SetAnchors({0, 0}, {1, 1});
    label->SetSizeDelta({-30, -20});
    auto* t = label->AddComponent<Text>();
    t->fontSize = 22;
    t->alignment = Text::Align::UpperLeft;
    t->color = {1, 1, 1, 1};
    t->raycastTarget = false;
    _faultNode = n;
  }
  _faultNode->SetActive(true);
  if (auto* t = _faultNode->Find("label")->GetComponent<Text>()) {
    // The raw message may quote the file's broken bytes; the banner shows only what reads.
    t->SetText("物語ファイルが読めません（前の物語のまま）\n" + RepairUtf8(fault));
  }
  _scene.MarkDirty();
}

void StoryWatch::HideFault() {
  _fault.clear();
  if (_faultNode) _faultNode->SetActive(false);
  _scene.MarkDirty();
}

void StoryWatch::WatchResources() {
  Resources& res = _scene.GetResources();
  std::vector<Watched> list;
  auto add = [&](const std::string& path, bool sound) {
    if (path.empty()) return;
    for (const auto& w : list)
      if (w.path == path) return;
    std::string file = sound ? res.SoundFile(path)
                             : res.FindFile(path, {".png", ".jpg", ".jpeg", ".webp", ".bmp"});
    if (file.empty()) return;
    Watched w{path, file, StampOf(file), sound};
    // A file already watched keeps its stamp: a change between two reads is not lost.
    for (const auto& old : _resources)
      if (old.path == path && old.file == file) w.stamp = old.stamp;
    list.push_back(std::move(w));
  };
  for (const auto& c : RemoteDataManager::GetData())
    for (const auto& s : c.Sections)
      for (const auto& t : s.Talks) {
        add(BackImagePath(t), false);
        add(CharacterPath(t), false);
        add(IllustPath(t), false);
        add(AnswerImagePath(t), false);
        add(BgmPath(t), true);
        add(SePath(t), true);
      }
  _resources = std::move(list);
  _resourcesWatched = true;
}

void StoryWatch::PollResources() {
  Resources& res = _scene.GetResources();
  for (auto& w : _resources) {
    Stamp now = StampOf(w.file);
    if (now == w.stamp || now.size < 0) continue;
    w.stamp = now;
    if (w.sound) {
      // An effect is read again when next played; the music on now starts again from its file.
      if (_scene.Audio()) _scene.Audio()->Forget(w.file);
      auto* sound = _scene.FindComponent<SoundManager>();
      if (sound && w.path == "sound/bgm/" + sound->CurrentBGM && _scene.Audio() &&
          !sound->MusicPaused())
        _scene.Audio()->PlayMusic(w.file, true);
      _scene.GetTrace().Event("asset_reload", {{"path", w.path}});
      continue;
    }
    // The sprite is filled again in place: every image showing it shows the new picture.
    Sprite* s = res.LoadSprite(w.path);
    if (IGraphicsDevice* device = res.GraphicsDevice()) {
      if (auto tex = device->LoadTexture(w.file)) {
        s->width = tex->width;
        s->height = tex->height;
        s->texture = std::move(tex);
      }
    } else {
      ReadImageSize(w.file, s->width, s->height);
    }
    _scene.GetTrace().Event("asset_reload", {{"path", w.path}});
    Notice("picture read again: {}", w.path);
    _scene.MarkDirty();
  }
}

ScratchFolder::ScratchFolder(const std::string& prefix) {
  std::error_code ec;
  std::string tmpl = (std::filesystem::temp_directory_path(ec) / (prefix + "-XXXXXX")).string();
  if (char* p = ::mkdtemp(tmpl.data())) _path = p;
}

ScratchFolder::~ScratchFolder() {
  std::error_code ec;
  if (!_path.empty()) std::filesystem::remove_all(_path, ec);
}

WritersDesk::WritersDesk(Scene& scene, bool watch, std::optional<StoryPosition> startAt)
    : _scene(scene), _wantWatch(watch) {
  if (startAt) _startAt = std::make_unique<StartAt>(scene, *startAt);
}

bool WritersDesk::Frame() {
  if (_wantWatch && !_watch) {
    auto* remote = RemoteDataManager::Instance();
    if (!remote) {
      _wantWatch = false;
    } else {
      std::filesystem::path assets(_scene.GetResources().AssetsDir());
      std::string url = RemoteDataManager::ResolveUrl(remote->RemoteUrl(),
                                                      assets.parent_path().string());
      if (url.rfind("file:", 0) != 0) {
        Log().error("--watch: the story comes from {}, not a file: nothing to watch", url);
        _wantWatch = false;
      } else {
        _watch = std::make_unique<StoryWatch>(_scene, url);
      }
    }
  }
  if (_watch) {
    if (_scene.GetInput().KeyPressed(Key::F5)) {
      _watch->ReloadNow();
    } else {
      _watch->Poll();
    }
  }
  if (_startAt && _startAt->Poll()) {
    const bool ok = _startAt->Entered();
    _startAt.reset();
    if (!ok) return false;
  }
  return true;
}

}  // namespace nz

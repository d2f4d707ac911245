#pragma once
// The writer's desk in the running game: the story file read again whenever it is saved, with
// the player kept on the talk they were reading, and the story opened at a given talk.
//
//   nazotoki --watch [--start-at 2-2-5] [--content-url file:...]
//
// StoryWatch looks at the story file each frame it is polled, and at the pictures and sounds the
// story names every tenth of a second. A changed file that reads is held in place of the old one; the player
// stays on the same chapter, section and talk (found again by name and by text, so a section
// added before or a line edited in place keeps them there), the screen on show is set up again
// and the music goes on unless the talk now asks for another. A talk that is gone falls back to
// the nearest one before it that is still there, which the log says in one line. A file that
// does not read leaves the running story alone and shows its fault, with line and column, over
// the screen until a save mends it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "content/content.h"

namespace nz {

class Node;
class Scene;

class StoryWatch {
 public:
  // file: the story on disk (a path, or a "file:" URL as --content-url takes).
  StoryWatch(Scene& scene, std::string file);
  ~StoryWatch();
  StoryWatch(const StoryWatch&) = delete;
  StoryWatch& operator=(const StoryWatch&) = delete;

  // Once a frame: reads the story again when it changed on disk, and any named picture or sound.
  void Poll();
  // Reads the story now, changed or not (F5 in a window).
  void ReloadNow();

  const std::string& File() const { return _file; }
  // The fault on screen ("" when the file read): "FILE:LINE:COLUMN: message".
  const std::string& Fault() const { return _fault; }
  int Reloads() const { return _reloads; }
  // The last reload's word on where the player went ("" when they stayed on their talk).
  const std::string& Moved() const { return _moved; }

  // The name of the banner that shows a fault.
  static constexpr const char* kFaultNode = "StoryFault";

 private:
  struct Stamp {
    int64_t mtime = -1;
    int64_t size = -1;
    bool operator==(const Stamp&) const = default;
  };
  struct Watched {
    std::string path;  // resource path ("illust/stage/room1", "sound/bgm/arashi")
    std::string file;
    Stamp stamp;
    bool sound = false;
  };
  static Stamp StampOf(const std::string& file);
  // The file's time on disk is within a moment of now (wall clock: the file system's own).
  bool JustWritten() const;
  void Reload(bool forced);
  void ShowFault(const std::string& fault);
  void HideFault();
  void WatchResources();
  void PollResources();
  void Rebuild();

  Scene& _scene;
  std::string _file;
  Stamp _stamp;
  std::string _text;  // what was last read, good or not
  std::string _fault;
  std::string _moved;
  int _reloads = 0;
  uint64_t _frames = 0;
  Node* _faultNode = nullptr;
  std::vector<Watched> _resources;
  bool _resourcesWatched = false;
};

// Where the player stands in the new story: the old position's chapter, section and talk found
// again (by name, then by place), a talk that is gone giving way to the nearest one before it.
// moved says so in one line ("" when the talk itself was found).
StoryPosition FollowPosition(const std::vector<Chapter>& before, const std::vector<Chapter>& after,
                             StoryPosition pos, std::string* moved);

// "2-2-5" (chapter, section and talk counted from 1, as the section names count them) -> the
// position, zero-based. False with the reason when it is not three numbers or not in the story.
bool ParseStartAt(const std::string& text, StoryPosition& pos, std::string* why);
bool StartAtInStory(const std::vector<Chapter>& chapters, const StoryPosition& pos,
                    std::string* why);

// Opens the story at a talk once the title is up (the splash and the title's entry are left to
// run, so nothing of them comes after). Polled each frame; done once the story is entered or
// the position turned out not to be in the story (then failed holds why).
class StartAt {
 public:
  StartAt(Scene& scene, StoryPosition pos) : _scene(scene), _pos(pos) {}
  // True once it has done what it can.
  bool Poll();
  bool Entered() const { return _entered; }
  const std::string& Failed() const { return _failed; }

 private:
  Scene& _scene;
  StoryPosition _pos;
  bool _entered = false;
  std::string _failed;
};

// A data folder of its own for a run that looks at one scene (--start-at): the player's saved
// place, hints and settings stay as they were. Removed with everything in it at the end.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& prefix);
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& Path() const { return _path; }

 private:
  std::string _path;
};

// What main runs each frame for the writer: the watch (with F5 by hand) and the start-at.
class WritersDesk {
 public:
  // storyUrl: the URL the game reads its story from ("file:..." to be watched); assetsDir: the
  // assets folder, whose parent a relative "file:" URL is taken from.
  WritersDesk(Scene& scene, bool watch, std::optional<StoryPosition> startAt);
  // Once a frame, after the scene's update. False: the run should end (a start-at that is not
  // in the story), with the reason logged.
  bool Frame();
  StoryWatch* Watch() { return _watch.get(); }

 private:
  Scene& _scene;
  bool _wantWatch;
  std::unique_ptr<StoryWatch> _watch;
  std::unique_ptr<StartAt> _startAt;
};

}  // namespace nz

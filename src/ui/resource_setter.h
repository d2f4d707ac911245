#pragma once
// Skin paths: which picture file each screen's images come from. The table is used while the
// scene's images are assigned; the running game shows whatever images the scene holds.
#include <map>
#include <string>

#include "engine/component.h"

namespace nz {

class Node;

class ResourceSetter : public Component {
  NZ_COMPONENT(ResourceSetter)
 public:
  // One screen's skin: a path format whose "{0}" takes a file name, and its file names by role.
  struct Skin {
    std::string Path;
    std::map<std::string, std::string> Files;  // "Bg" -> "bg.png"
    // Path with "{0}" replaced by the file of that role ("" when the role is unknown).
    std::string Resolve(const std::string& role) const;
  };
  // The scene images the files are for, by role (filled while editing; unused at run time).
  struct SkinUI {
    std::map<std::string, Node*> Images;
  };

  ResourceSetter() { ResetDefaultPath(); }

  Skin _top, _StageSelect, _play, _miss, _retry, _clear, _next, _trap, _question, _config, _hint,
      _review, _offline, _network, _qanda;
  SkinUI _topUI, _StageSelectUI, _playUI, _missUI, _retryUI, _clearUI, _nextUI, _trapUI,
      _questionUI, _configUI, _hintUI, _reviewUI, _offlineUI, _networkUI, _qandaUI;
  std::string MainFont;
  std::string _targetPath;

  // Every record back to its path and default file names.
  void ResetDefaultPath();
  // Assigns pictures while the scene is edited; nothing at run time.
  void Apply(const std::string& basepath);
  // The record by its field name ("_top", "_play"...), nullptr when unknown.
  const Skin* Find(const std::string& field) const;
};

// An empty scene component kept for the scene's sake.
class ResourcessManager : public Component {
  NZ_COMPONENT(ResourcessManager)
};

// Small helpers shared by the game.
struct ExUtils {
  static void DeviceLog(const std::string& msg);  // logged
  // Trace lines of the loader and the ad policy; they write nothing.
  static void DebugLog(const std::string&) {}
  static void DebugRed(const std::string&) {}
  static void DebugCyan(const std::string&) {}
  static void DebugYellow(const std::string&) {}
  static void DebugBlue(const std::string&) {}
  // Deactivates an active object (and so its children) and destroys it.
  static void KillGo(Node* go);
  static void EditPause() {}
};

}  // namespace nz

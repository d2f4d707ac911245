/*
 * Looks a scene object up by its full path, then by its last part alone; a null scene or empty
 * path gives nullptr without a log line.
 */
#include "ui/scene_paths.h"

#include "engine/log.h"
#include "engine/scene.h"

namespace nz {

Node* ResolveScenePath(Scene* scene, const std::string& path, const char* who) {
  if (!scene || path.empty()) return nullptr;
  if (Node* n = scene->Find(path)) return n;
  auto slash = path.rfind('/');
  if (Node* n = scene->FindDeep(slash == std::string::npos ? path : path.substr(slash + 1)))
    return n;
  Log().error("### {}: scene object \"{}\" not found", who, path);
  return nullptr;
}

}  // namespace nz

#pragma once
// Finding the scene objects that managers name in their scene settings.
#include <string>

namespace nz {

class Node;
class Scene;

// A path from the canvas ("Dialogs/_dialogFade"); when it does not resolve, the first object
// anywhere in the scene named like its last part. nullptr (logged with who asked) when absent.
Node* ResolveScenePath(Scene* scene, const std::string& path, const char* who);

}  // namespace nz

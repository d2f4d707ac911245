/*
 * Builds the text Instance() logs when no usable manager is found.
 */
#include "ui/singleton.h"

namespace nz {

std::string SingletonMissingMessage(const char* typeName) {
  return std::string(typeName) + " をアタッチしているオブジェクトがシーンにありません。";
}

}  // namespace nz

#pragma once
// What every test needs around it: where the source tree and its assets are, and a scratch
// directory removed with everything in it when the test ends.
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace nz::test {

inline std::string SourceDir() {
  const char* s = std::getenv("NZ_SOURCE_DIR");
  return s ? s : NZ_SOURCE_DIR;
}

inline std::string AssetsDir() { return SourceDir() + "/assets"; }

class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "nz_test") {
    std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + "_XXXXXX")).string();
    char* p = ::mkdtemp(tmpl.data());
    _path = p ? p : "";
  }
  ~TempDir() {
    std::error_code ec;
    if (!_path.empty()) std::filesystem::remove_all(_path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return _path; }
  std::string operator/(const std::string& rel) const { return _path + "/" + rel; }
  // Writes a file (and its folders) under the directory; returns its full path.
  std::string Write(const std::string& rel, const std::string& contents) const {
    std::string full = *this / rel;
    std::filesystem::create_directories(std::filesystem::path(full).parent_path());
    std::ofstream(full, std::ios::binary) << contents;
    return full;
  }

 private:
  std::string _path;
};

}  // namespace nz::test

#pragma once
// A scratch directory removed with everything in it when the test ends.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace nz::test {

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "nz_test_XXXXXX").string();
    _path = ::mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(_path, ec);
  }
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

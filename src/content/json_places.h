#pragma once
// Where things stand in a content file's text: every member and list entry by the path the
// reader and the checker name it with ("data_android[0].section[2].talk[5].jump"), so that a
// problem found in the records can be shown at its line and column, and the story map can say
// which line each section starts on.
//
// The scan is a plain walk over the JSON text that forgives what it does not understand: it
// stops at the first fault, keeping what it found before it. Keys are matched ignoring ASCII
// letter case, as the reader matches them.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace nz {

struct JsonPlace {
  size_t key = 0;    // the member's key (its opening quote); for a list entry, its value
  size_t value = 0;  // the value's first byte
  size_t end = 0;    // one past the value's last byte
};

class JsonPlaces {
 public:
  explicit JsonPlaces(std::string_view text);

  // The place of a path; a member given twice is found at its first spelling (n = 0), its
  // second (n = 1), ...
  std::optional<JsonPlace> Find(std::string_view path, size_t n = 0) const;
  // 1-based line and column (in bytes) of a byte offset.
  void LineColumn(size_t offset, int& line, int& column) const;
  // The line and column of a path's key, or of the nearest enclosing path that is found (1:1
  // at worst): a problem always has a place to be shown at.
  void Locate(std::string_view path, int& line, int& column, size_t n = 0) const;

 private:
  void Scan(std::string_view text);
  std::unordered_map<std::string, std::vector<JsonPlace>> _places;
  std::vector<size_t> _lineStarts;
};

// "data_android[0].section[2]" -> "data_android[0]"; "data[3]" -> "data"; "status" -> "".
std::string ParentPath(std::string_view path);

}  // namespace nz

namespace nz {

struct ContentProblem;
struct RemoteData;

// The path a checker problem is about, as precisely as its message tells: the talk's member it
// names ("data_android[0].section[1].talk[3].jump"), else the talk, section or chapter, a
// configuration member ("status.share_link"), a member given twice; "" for the whole file.
// A problem that carries its own place ("line 2, column 7: ...") gives it in line and column
// (0 otherwise).
std::string ProblemPath(const ContentProblem& problem, const RemoteData& data, int* line = nullptr,
                        int* column = nullptr);

}  // namespace nz

/*
 * Indexes a JSON text by member path, so that a message naming a member can be turned into a line
 * and column. Constructing a JsonPlaces notes where each line starts and then walks the text once,
 * recording the byte offsets of each value under its lower-cased path; the lookups afterwards read
 * only those two tables. The walk checks just enough syntax to keep its place and stops at the
 * first fault, keeping what it has recorded. ProblemPath works from the other end: it turns a
 * content problem into a path in the same notation, or into a position when the message already
 * carries one.
 */
#include "content/json_places.h"

#include <algorithm>

namespace nz {

namespace {

// ASCII only and independent of the locale, so the bytes of multi-byte UTF-8 characters pass
// through unchanged.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

std::string LowerCopy(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Lower(c);
  return out;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

// Drops the last step of a path, an index or a member: "data[0].section[2]" gives
// "data[0].section", then "data[0]", then "data", then "". The empty result is what ends the climb
// in Locate.
std::string ParentPath(std::string_view path) {
  if (path.empty()) return {};
  if (path.back() == ']') {
    size_t open = path.rfind('[');
    return open == std::string_view::npos ? std::string() : std::string(path.substr(0, open));
  }
  size_t dot = path.rfind('.');
  return dot == std::string_view::npos ? std::string() : std::string(path.substr(0, dot));
}

JsonPlaces::JsonPlaces(std::string_view text) {
  // The first line starts at 0 even in an empty text, so LineColumn has an entry at or before any
  // offset.
  _lineStarts.push_back(0);
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n') _lineStarts.push_back(i + 1);
  Scan(text);
}

namespace {

// A recursive walk, cut off past a depth no story reaches (the reader refuses it anyway).
struct Walker {
  std::string_view text;
  std::unordered_map<std::string, std::vector<JsonPlace>>& places;
  // Next unread byte, shared by the whole recursion.
  size_t i = 0;
  static constexpr int kMaxDepth = 256;

  void Skip() {
    while (i < text.size() && IsSpace(text[i])) ++i;
  }
  // Expects i on the opening quote and leaves it past the closing one; false when the text ends
  // first. Escapes are not decoded: the backslash is dropped and the byte after it kept.
  bool String(std::string* out) {
    ++i;
    while (i < text.size() && text[i] != '"') {
      if (text[i] == '\\') {
        if (out && i + 1 < text.size()) out->push_back(text[i + 1]);
        // Stepping over both bytes keeps an escaped quote from ending the string. A backslash as
        // the last byte takes i one past the end, hence the >= below.
        i += 2;
      } else {
        if (out) out->push_back(text[i]);
        ++i;
      }
    }
    if (i >= text.size()) return false;
    ++i;
    return true;
  }
  // The value at i, recorded under path with its key at keyAt.
  bool Value(const std::string& path, size_t keyAt, int depth) {
    Skip();
    if (i >= text.size() || depth > kMaxDepth) return false;
    const size_t at = i;
    auto& list = places[path];
    // The end starts out equal to the value's start and stays so if the walk breaks off inside an
    // object or array. A repeated key appends another place, in text order.
    list.push_back({keyAt, at, at});
    const size_t slot = list.size() - 1;
    bool ok = true;
    const char c = text[i];
    if (c == '{') {
      ++i;
      Skip();
      if (i < text.size() && text[i] == '}') {
        ++i;
      } else {
        for (;;) {
          Skip();
          if (i >= text.size() || text[i] != '"') return false;
          size_t k = i;
          std::string key;
          if (!String(&key)) return false;
          Skip();
          if (i >= text.size() || text[i] != ':') return false;
          ++i;
          // Lower-casing puts "Jump" and "jump" in one list, as successive occurrences. Members of
          // the root get no leading dot.
          std::string child = path.empty() ? LowerCopy(key) : path + "." + LowerCopy(key);
          if (!Value(child, k, depth + 1)) return false;
          Skip();
          if (i < text.size() && text[i] == ',') {
            ++i;
            continue;
          }
          if (i < text.size() && text[i] == '}') {
            ++i;
            break;
          }
          return false;
        }
      }
    } else if (c == '[') {
      ++i;
      Skip();
      if (i < text.size() && text[i] == ']') {
        ++i;
      } else {
        for (size_t index = 0;; ++index) {
          Skip();
          // An element has no key, so its own first byte stands in for one.
          if (!Value(path + "[" + std::to_string(index) + "]", i, depth + 1)) return false;
          Skip();
          if (i < text.size() && text[i] == ',') {
            ++i;
            continue;
          }
          if (i < text.size() && text[i] == ']') {
            ++i;
            break;
          }
          return false;
        }
      }
    } else if (c == '"') {
      ok = String(nullptr);
    } else {
      // Numbers, true, false and null are taken as any run of bytes up to a separator, without
      // checking the spelling. An empty run, as after the comma in "[1,]", fails.
      while (i < text.size() && !IsSpace(text[i]) && text[i] != ',' && text[i] != '}' &&
             text[i] != ']')
        ++i;
      ok = i > at;
    }
    // Looked up again by slot because the recursion may have grown this very list: in {"": 1} the
    // member's path is "" too, the same as the root's.
    places[path][slot].end = i;
    return ok;
  }
};

}  // namespace

void JsonPlaces::Scan(std::string_view text) {
  Walker w{text, _places};
  // The byte-order mark is stepped over but still counted, so offsets refer to the text as given.
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") w.i = 3;
  w.Skip();
  // The result is dropped on purpose: after a fault, the places found before it can still be
  // looked up.
  w.Value("", w.i, 0);
}

// n counts from 0 through the occurrences of one path, ignoring ASCII case; past the last one
// there is no result.
std::optional<JsonPlace> JsonPlaces::Find(std::string_view path, size_t n) const {
  auto it = _places.find(LowerCopy(path));
  if (it == _places.end() || n >= it->second.size()) return std::nullopt;
  return it->second[n];
}

void JsonPlaces::LineColumn(size_t offset, int& line, int& column) const {
  auto it = std::upper_bound(_lineStarts.begin(), _lineStarts.end(), offset);
  size_t idx = static_cast<size_t>(it - _lineStarts.begin()) - 1;
  line = static_cast<int>(idx) + 1;
  column = static_cast<int>(offset - _lineStarts[idx]) + 1;
}

void JsonPlaces::Locate(std::string_view path, int& line, int& column, size_t n) const {
  std::string p(path);
  std::optional<JsonPlace> at = Find(p, n);
  // A member absent from the text is placed at its nearest recorded ancestor, so a missing
  // "data[0].section[1].talk[3].jump" points at the talk. n applies only to the full path;
  // ancestors use their first occurrence. With none found, the start of the text is reported.
  while (!at && !p.empty()) {
    p = ParentPath(p);
    if (!p.empty()) at = Find(p);
  }
  LineColumn(at ? at->key : 0, line, column);
}

}  // namespace nz

#include <cstdlib>
#include <cstring>

#include "content/content_check.h"

namespace nz {

namespace {

// Talk members a problem's message may begin with.
constexpr const char* kTalkKeys[] = {
    "back_image", "move",        "bgm",         "se",          "character",   "speaker",
    "text",       "type",        "status",      "illust",      "question",    "answer_image",
    "answer_x",   "answer_y",    "answer_w",    "answer_h",    "answer",      "hint",
    "jump",       "choice_a_id", "choice_b_id", "choice_c_id", "choice_d_id", "choice_e_id",
    "choice_f_id", "choice_a",   "choice_b",    "choice_c",    "choice_d",    "choice_e",
    "choice_f",   "clue",        "id"};

// Finds which talk member a message is about from its opening words, or returns an empty string.
std::string TalkMember(const std::string& m) {
  struct Phrase {
    const char* start;
    const char* key;
  };
  static constexpr Phrase kPhrases[] = {
      {"unknown type", "type"},           {"unknown status", "status"},
      {"unknown move", "move"},           {"the answer region", "answer_x"},
      {"a puzzle with no question", "question"},
      {"a puzzle with no illustration", "illust"},
      {"\"illust\" is empty", "illust"},  {"jumps to itself", "jump"},
      {"a \"choice\" talk", "type"},      {"a \"choice_climax\" talk", "type"},
      {"clue on", "clue"},
  };
  // These openings don't start with a usable key: "jumps to itself" would fail the key test below,
  // since "jump" is followed by "s".
  for (const auto& p : kPhrases)
    if (m.rfind(p.start, 0) == 0) return p.key;
  for (const char* k : kTalkKeys) {
    size_t len = std::strlen(k);
    // The key must end at a delimiter, so "choice_a" does not claim a message about "choice_a_id",
    // whatever the order of the table.
    if (m.size() > len && m.compare(0, len, k) == 0 &&
        (m[len] == ' ' || m[len] == ':' || m[len] == '"'))
      return k;
  }
  return {};
}

}  // namespace

// Returns the path of the member at fault, with line and column left at 0, or an empty path with
// them set when the message itself begins with a position. An empty path with zeros means the
// problem can't be placed. Either pointer may be null.
std::string ProblemPath(const ContentProblem& p, const RemoteData& data, int* line, int* column) {
  if (line) *line = 0;
  if (column) *column = 0;
  const std::string& m = p.message;
  if (p.chapter >= 0) {
    std::string path = std::string(data.Data_a ? "data_android" : "data") + "[" +
                       std::to_string(p.chapter) + "]";
    if (p.section >= 0) path += ".section[" + std::to_string(p.section) + "]";
    // A talk index counts only within a known section; otherwise the path stops at the chapter.
    if (p.section >= 0 && p.talk >= 0) {
      path += ".talk[" + std::to_string(p.talk) + "]";
      std::string member = TalkMember(m);
      if (!member.empty()) path += "." + member;
    }
    return path;
  }
  // "line 2, column 29: invalid UTF-8 ..." from the reading of the text.
  int l = 0, c = 0;
  if (std::sscanf(m.c_str(), "line %d, column %d:", &l, &c) == 2) {
    if (line) *line = l;
    if (column) *column = c;
    return {};
  }
  // "status.trap_count is -1 ...", "data[0].chapter_name is given more than once ..."
  size_t space = m.find(' ');
  std::string first = m.substr(0, space);
  // The first word is trusted as a path only with a status prefix or when the phrase follows it
  // directly: "data[0].chapter_name" is 20 bytes long, and the phrase must start at 20.
  if (first.rfind("status.", 0) == 0 || first.rfind("status_android.", 0) == 0 ||
      m.find(" is given more than once") == first.size())
    return first;
  return {};
}

}  // namespace nz

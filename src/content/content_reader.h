#pragma once
// Reads the content file into the records of content.h.
//
// Key rules: a member is matched to a field by its key; when no key matches exactly, a key that
// matches ignoring ASCII letter case is taken instead, and an exact match always wins over a
// case-insensitive one whatever the order of the members. Members that match no key are skipped.
// A missing member leaves its field at the default (0, empty string, empty list).
//
// Nulls: a null string or list reads as absent ("illust": null and "data_android": null are kept
// apart from an empty value by std::optional); a null "status"/"status_android" object reads as
// missing. A null integer or float is an error that makes the whole file unreadable, as is a
// value of the wrong kind (a string where an integer belongs, a fraction in an integer field, an
// integer outside its field's width) or a null entry in a chapter, section, talk or trap list.
//
// A UTF-8 byte-order mark before the document is skipped; bytes that are not UTF-8 are replaced
// (see Repairs) and the file read all the same; so is an escaped lone surrogate ("\ud800").
//
// The reader is simdjson's DOM parser (the text is validated as UTF-8 and nesting deeper than
// ContentReadOptions::maxDepth is refused while parsing, without recursion) followed by one walk
// that fills the records. A file over 1 MB is read in pieces on up to eight threads (seven
// helpers, started before the text is looked at): simdjson On-Demand finds each section's text,
// the helpers parse and fill the sections as they are found, and the rest of the text is parsed
// around them; any fault sends the file back to the one-piece read, which names it. Every section
// is filled before Read returns. When a value breaks a rule, simdjson On-Demand finds it again in
// the text for the line and column. Nothing here throws.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "content/content.h"

namespace nz {

struct ContentError {
  std::string message;  // what went wrong, e.g. "null where an integer belongs"
  std::string path;     // the member, e.g. "data_android[0].section[2].talk[5].jump"; may be ""
  size_t offset = 0;    // byte offset in the text (valid when line > 0)
  int line = 0;         // 1-based; 0 when the position is unknown
  int column = 0;       // 1-based, in bytes
  // "line 12, column 7: data[0].section[1].talk[3].jump: null where an integer belongs"
  std::string ToString() const;
};

struct ContentReadOptions {
  size_t maxBytes = 48u * 1024 * 1024;  // larger texts are refused unread
  size_t maxDepth = 64;                 // nesting of objects and arrays
  // From this size on, chapters are filled on several threads (the fuzzer lowers it to reach
  // that path with small texts).
  size_t parallelBytes = 1u << 20;
  // Told of every member that matches no key (its path), e.g. "data[0].section[0].talk[2].speeker".
  // For the content checker; unset in the game.
  std::function<void(const std::string& path)> onUnknownMember;
  // Told of every member that gives a field a value a second time (its path, and which of the
  // two the field keeps: "the last" or "the one spelt exactly"). For the checker.
  std::function<void(const std::string& path, const char* kept)> onDuplicateMember;
};

class ContentReader {
 public:
  explicit ContentReader(ContentReadOptions options = {});
  ~ContentReader();
  ContentReader(const ContentReader&) = delete;
  ContentReader& operator=(const ContentReader&) = delete;

  // Fills out from the text; on failure returns false, fills error (when given) and leaves out
  // as it was. The parser's buffers are kept for the next call.
  bool Read(std::string_view json, RemoteData& out, ContentError* error = nullptr);
  // The same, without copying the text when the string already has simdjson's padding spare in
  // its capacity (reserve size + 64 before filling it).
  bool Read(const std::string& json, RemoteData& out, ContentError* error = nullptr);

  ContentReadOptions& Options() { return _options; }

  // What the last successful Read mended on its way. Bytes that are not UTF-8 (a name typed in
  // another encoding) are read as U+FFFD, one for each broken sequence, as phones decode them;
  // the first kMaxRepairsKept are listed with their place in the text, all are counted.
  static constexpr size_t kMaxRepairsKept = 100;
  const std::vector<ContentError>& Repairs() const { return _repairs; }
  size_t RepairCount() const { return _repairCount; }
  // The text began with a UTF-8 byte-order mark, which was skipped.
  bool HadByteOrderMark() const { return _bom; }
  // The sections were parsed apart from the rest of the text, each on a helper (a large story).
  bool ReadInPieces() const { return _inPieces; }

 private:
  struct Impl;
  bool ReadGiven(std::string_view json, bool padded, RemoteData& out, ContentError* error);
  std::vector<ContentError> _repairs;
  size_t _repairCount = 0;
  bool _bom = false;
  bool _inPieces = false;
  ContentReadOptions _options;
  std::unique_ptr<Impl> _impl;
};

// The older keys of the rectangle weights, each one network's normal or trap weight
// ("admob_ratio": admob1's normal weight). Files written before the map of weights carry these;
// they fill the same entries of Status::RectangleWeights.
struct FixedWeightKey {
  const char* key;
  const char* network;
  bool trap;
};
const std::vector<FixedWeightKey>& FixedWeightKeys();
// The older key of a network's weight, or nullptr when it has none.
const char* FixedWeightKeyOf(std::string_view network, bool trap);

// One-shot convenience over ContentReader.
bool ReadRemoteData(std::string_view json, RemoteData& out, ContentError* error = nullptr,
                    const ContentReadOptions& options = {});

// The text with every ill-formed UTF-8 sequence replaced by U+FFFD (each maximal part of one,
// as the Unicode standard recommends); offsets, when given, receives the byte offset in text of
// each replaced sequence and its length. Well-formed text comes back unchanged.
std::string RepairUtf8(std::string_view text,
                       std::vector<std::pair<size_t, uint8_t>>* offsets = nullptr);

// Every escaped surrogate of a string that is not half of a pair ("\ud800" alone) rewritten in
// place as "\uFFFD", the same six bytes; at, when given, receives the offset of each one's
// backslash. True when any was rewritten.
bool MendLoneSurrogates(std::string& text, std::vector<size_t>* at = nullptr);

// Line and column (1-based) of a byte offset in text.
void LineColumn(std::string_view text, size_t offset, int& line, int& column);

// nlohmann's parse error text without its prefix and without its echo of the text (which may
// hold bytes that are not UTF-8): "syntax error while parsing object - unexpected ']'; ...".
std::string TidyJsonError(const std::string& what);

// Whether two keys are equal ignoring ASCII letter case.
bool KeyEqualsIgnoreCase(std::string_view a, std::string_view b);

}  // namespace nz

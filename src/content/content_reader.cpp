#include "content/content_reader.h"

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <type_traits>

#include "content/json_probe.h"

namespace nz {

namespace od = simdjson::ondemand;
namespace dom = simdjson::dom;

// ---------------------------------------------------------------------------------------------
// Errors

std::string ContentError::ToString() const {
  std::string s;
  if (line > 0) s = "line " + std::to_string(line) + ", column " + std::to_string(column) + ": ";
  if (!path.empty()) s += path + ": ";
  s += message;
  return s;
}

void LineColumn(std::string_view text, size_t offset, int& line, int& column) {
  if (offset > text.size()) offset = text.size();
  line = 1;
  size_t lineStart = 0;
  for (size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      lineStart = i + 1;
    }
  }
  column = static_cast<int>(offset - lineStart) + 1;
}

static inline char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool KeyEqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

namespace {

// ---------------------------------------------------------------------------------------------
// Reading context. The place of a failure is built while the failure travels back up (each level
// prepends its own part), so the success path pays nothing for it. Both a readable path
// ("data[0].section[2].talk[5].jump") and a JSON pointer ("/data/0/section/2/talk/5/jump", to find
// the value in the text afterwards) are kept.

using El = dom::element;
using T = dom::element_type;

// Helpers that build chapters beside the reading thread. For a large story they are hired
// before the text is parsed, so that their start-up is hidden behind the parse, and then wait
// for lists of chapters to share out. Each helper hires the next, so the reading thread starts
// one thread only, and they leave on their own when the crew is dismissed: the reading thread
// does not wait for them to go.
class Crew {
 public:
  static constexpr size_t kMaxHelpers = 7;
  Crew() : _s(std::make_shared<State>()) {}
  ~Crew() {
    {
      std::lock_guard<std::mutex> lock(_s->m);
      _s->quit = true;
    }
    _s->wake.notify_all();
  }
  Crew(const Crew&) = delete;
  Crew& operator=(const Crew&) = delete;

  // Asks for this many helpers in all (fewer on a machine with fewer cores to spare, or when no
  // thread can be had: the others, or the reading thread alone, do it all).
  void Hire(size_t helpers) {
    const unsigned hw = std::thread::hardware_concurrency();
    helpers = std::min<size_t>({helpers, hw > 1 ? hw - 1 : 0, kMaxHelpers});
    std::lock_guard<std::mutex> lock(_s->m);
    if (helpers <= _s->wanted) return;
    _s->wanted = helpers;
    if (!_s->hiring) HireNext(_s, _s->round);
  }

  // The helpers asked for so far (some may still be starting).
  size_t Helpers() const {
    std::lock_guard<std::mutex> lock(_s->m);
    return _s->wanted;
  }

  // job(i) for every i below n, on the helpers and the calling thread; returns when all are done.
  // The last items go first: they were parsed last and are the likeliest still in the cache.
  void Run(size_t n, const std::function<void(size_t)>& job) {
    State& s = *_s;
    {
      std::lock_guard<std::mutex> lock(s.m);
      s.job = &job;
      s.count = n;
      s.next.store(0);
      ++s.round;
    }
    s.wake.notify_all();
    std::exception_ptr failure;
    try {
      Share(s, job, n);
    } catch (...) {
      failure = std::current_exception();  // the helpers may still use the job: wait for them
    }
    {
      // Every item is taken: helpers not yet in this round stay out of it, and the ones in it
      // are waited for.
      std::unique_lock<std::mutex> lock(s.m);
      s.job = nullptr;
      s.done.wait(lock, [&] { return s.active == 0; });
    }
    if (failure) std::rethrow_exception(failure);
  }

 private:
  struct State {
    std::mutex m;
    std::condition_variable wake, done;
    const std::function<void(size_t)>* job = nullptr;  // while a round is open
    size_t count = 0;
    std::atomic<size_t> next{0};
    size_t round = 0;
    size_t active = 0;  // helpers working in the open round
    size_t wanted = 0, hired = 0;
    bool hiring = false;  // a helper is being started
    bool quit = false;
  };

  static void Share(State& s, const std::function<void(size_t)>& job, size_t n) {
    for (size_t k; (k = s.next.fetch_add(1)) < n;) job(n - 1 - k);
  }
  // With s.m held: starts one more helper when more are wanted.
  static void HireNext(const std::shared_ptr<State>& s, size_t round) {
    s->hiring = s->hired < s->wanted && !s->quit;
    if (!s->hiring) return;
    try {
      std::thread([s, round] { Serve(s, round); }).detach();
      ++s->hired;
    } catch (const std::exception&) {
      s->hiring = false;
      s->wanted = s->hired;
    }
  }
  static void Serve(std::shared_ptr<State> s, size_t seen) {
    std::unique_lock<std::mutex> lock(s->m);
    HireNext(s, seen);
    for (;;) {
      s->wake.wait(lock, [&] { return s->quit || s->round != seen; });
      if (s->quit) return;
      seen = s->round;
      if (!s->job) continue;  // that round was over before this helper came to it
      const std::function<void(size_t)>& job = *s->job;
      const size_t n = s->count;
      ++s->active;
      lock.unlock();
      Share(*s, job, n);
      lock.lock();
      if (--s->active == 0) s->done.notify_one();
    }
  }

  std::shared_ptr<State> _s;
};

struct Ctx {
  const ContentReadOptions* options = nullptr;
  Crew* crew = nullptr;  // a large file: chapters are built on several threads
  // A story read in pieces (ReadInPieces): the section lists of the text around the sections
  // hold the numbers of the sections, which are already filled here.
  std::deque<Section>* pieces = nullptr;
  bool failed = false;
  std::string message;
  std::string path;
  std::string pointer;
  std::string memberPath;  // the current path, kept only for the checker's callbacks
  bool tracking = false;   // onUnknownMember or onDuplicateMember is set
  // The rectangle weights the configuration object being read has given so far ("admob1/trap"),
  // and whether by an older fixed key: a weight given in both forms is told as given twice.
  std::vector<std::pair<std::string, bool>> weightsGiven;
};

bool Fail(Ctx& c, std::string message) {
  if (!c.failed) {
    c.failed = true;
    c.message = std::move(message);
  }
  return false;
}

void PrependKey(Ctx& c, std::string_view key) {
  if (c.path.empty() || c.path[0] == '[') {
    c.path.insert(0, key);
  } else {
    c.path.insert(0, std::string(key) + ".");
  }
  std::string token = "/";
  for (char ch : key) {  // JSON pointer escapes
    if (ch == '~') {
      token += "~0";
    } else if (ch == '/') {
      token += "~1";
    } else {
      token += ch;
    }
  }
  c.pointer.insert(0, token);
}

void PrependIndex(Ctx& c, size_t index) {
  std::string part = "[" + std::to_string(index) + "]";
  if (!c.path.empty() && c.path[0] != '[') part += '.';
  c.path.insert(0, part);
  c.pointer.insert(0, "/" + std::to_string(index));
}

const char* KindName(T t) {
  switch (t) {
    case T::ARRAY:
      return "a list";
    case T::OBJECT:
      return "an object";
    case T::INT64:
    case T::UINT64:
    case T::DOUBLE:
      return "a number";
    case T::STRING:
      return "a string";
    case T::BOOL:
      return "a boolean";
    case T::NULL_VALUE:
      return "null";
  }
  return "a value";
}

// ---------------------------------------------------------------------------------------------
// Scalars. Every field of every talk passes through these, so they are flattened (simdjson's
// accessors inlined rather than called) and their failures kept out of line.

#define NZ_HOT [[gnu::flatten]] inline
#define NZ_COLD [[gnu::cold, gnu::noinline]]

NZ_COLD bool FailKind(Ctx& c, T type, const char* belongs) {
  return Fail(c, std::string(KindName(type)) + " where " + belongs + " belongs");
}

NZ_COLD bool FailWidth(Ctx& c, int64_t x, size_t bits) {
  return Fail(
      c, "integer " + std::to_string(x) + " does not fit in " + std::to_string(bits) + " bits");
}

NZ_COLD bool FailTooLarge(Ctx& c, size_t bits) {
  return Fail(c, "integer too large for " + std::to_string(bits) + " bits");
}

NZ_COLD bool FailFraction(Ctx& c) { return Fail(c, "a fraction where an integer belongs"); }

template <class I>
NZ_HOT bool ReadInt(El v, I& out, Ctx& c) {
  switch (v.type()) {
    case T::INT64: {
      int64_t x = v.get_int64().value_unsafe();
      if (x < std::numeric_limits<I>::min() || x > std::numeric_limits<I>::max()) {
        return FailWidth(c, x, sizeof(I) * 8);
      }
      out = static_cast<I>(x);
      return true;
    }
    case T::UINT64:
      return FailTooLarge(c, sizeof(I) * 8);
    case T::DOUBLE: {
      double d = v.get_double().value_unsafe();
      // 3.0 is taken as 3; 2.5 is a writing mistake that would otherwise be silently cut.
      if (std::trunc(d) != d || d < static_cast<double>(std::numeric_limits<I>::min()) ||
          d > static_cast<double>(std::numeric_limits<I>::max())) {
        return FailFraction(c);
      }
      out = static_cast<I>(d);
      return true;
    }
    default:
      return FailKind(c, v.type(), "an integer");
  }
}

template <class F>
NZ_HOT bool ReadFloat(El v, F& out, Ctx& c) {
  switch (v.type()) {
    case T::INT64:
      out = static_cast<F>(v.get_int64().value_unsafe());
      return true;
    case T::UINT64:
      out = static_cast<F>(v.get_uint64().value_unsafe());
      return true;
    case T::DOUBLE:
      out = static_cast<F>(v.get_double().value_unsafe());
      return true;
    default:
      return FailKind(c, v.type(), "a number");
  }
}

// A string field; null reads as absent (empty).
NZ_HOT bool ReadString(El v, std::string& out, Ctx& c) {
  const T type = v.type();
  if (type == T::STRING) {
    std::string_view s = v.get_string().value_unsafe();
    if (s.empty()) {
      out.clear();  // most unused columns: no call into the string's assignment
    } else {
      out.assign(s.data(), s.size());
    }
    return true;
  }
  if (type == T::NULL_VALUE) {
    out.clear();
    return true;
  }
  return FailKind(c, type, "a string");
}

bool ReadOptString(El v, std::optional<std::string>& out, Ctx& c) {
  if (v.type() == T::NULL_VALUE) {
    out.reset();
    return true;
  }
  std::string s;
  if (!ReadString(v, s, c)) return false;
  out = std::move(s);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Key tables: the key of each field, matched exactly or, failing that, ignoring letter case.

template <class R>
using FieldReader = bool (*)(El, R&, Ctx&);

template <class R>
struct FieldDef {
  const char* key;
  FieldReader<R> read;
  void (*reset)(R&);  // back to the default before a later member reads the field again
};

// Equality of two short byte strings, a word at a time (overlapping loads never read past n).
[[gnu::always_inline]] inline bool SameBytes(const char* a, const char* b, size_t n) {
  auto word8 = [](const char* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
  };
  auto word4 = [](const char* p) {
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
  };
  if (n >= 8) {
    for (size_t i = 0; i + 8 <= n; i += 8)
      if (word8(a + i) != word8(b + i)) return false;
    return word8(a + n - 8) == word8(b + n - 8);
  }
  if (n >= 4) return word4(a) == word4(b) && word4(a + n - 4) == word4(b + n - 4);
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

template <class R>
class KeyTable {
 public:
  static constexpr size_t kSlots = 128;
  template <size_t N>
  explicit KeyTable(const std::array<FieldDef<R>, N>& defs) : _defs(defs.data()), _count(N) {
    static_assert(N <= 64, "the exact-match mask holds 64 fields");
    _slots.fill(-1);
    for (size_t i = 0; i < N; ++i) {
      _lengths[i] = static_cast<uint8_t>(std::strlen(defs[i].key));
      size_t h = Hash(defs[i].key) & (kSlots - 1);
      while (_slots[h] >= 0) h = (h + 1) & (kSlots - 1);
      _slots[h] = static_cast<int8_t>(i);
    }
  }
  // Whether field i has exactly this key.
  [[gnu::always_inline]] bool IsExactly(int i, std::string_view key) const {
    return _lengths[i] == key.size() && SameBytes(_defs[i].key, key.data(), key.size());
  }
  // The field of a key, or -1; exact tells whether the letters' case matched too.
  int Find(std::string_view key, bool& exact) const {
    size_t h = Hash(key) & (kSlots - 1);
    while (_slots[h] >= 0) {
      const int i = _slots[h];
      if (_lengths[i] == key.size()) {
        if (SameBytes(_defs[i].key, key.data(), key.size())) {
          exact = true;
          return i;
        }
        if (KeyEqualsIgnoreCase(_defs[i].key, key)) {
          exact = false;
          return i;
        }
      }
      h = (h + 1) & (kSlots - 1);
    }
    return -1;
  }
  const FieldDef<R>& Def(int i) const { return _defs[i]; }
  size_t Count() const { return _count; }

 private:
  static size_t Hash(std::string_view s) {
    // Length and a few letters tell the keys of a record apart well enough.
    size_t n = s.size();
    if (n == 0) return 0;
    size_t h = n * 31u + static_cast<uint8_t>(Lower(s[n - 1])) * 7u;
    if (n > 1) h += static_cast<uint8_t>(Lower(s[n - 2])) * 131u;
    h += static_cast<uint8_t>(Lower(s[0])) * 3u;
    return h ^ (h >> 7);
  }
  const FieldDef<R>* _defs;
  size_t _count;
  std::array<int8_t, kSlots> _slots;
  std::array<uint8_t, 64> _lengths{};
};

// Members of a list's records nearly always come in the same order: after field i, the field
// that followed it last time is tried first.
struct OrderGuess {
  std::array<int8_t, 65> next;
  OrderGuess() { next.fill(-1); }
};

// Reads an object into a record with its key table. An exact key always wins: a member matched
// only ignoring case does not overwrite a field already read by its exact key, and an exact
// member read later overwrites a case-insensitive one.
template <class R>
bool ReadRecord(dom::object obj, R& rec, const KeyTable<R>& table, Ctx& c, OrderGuess& guess) {
  uint64_t exactSeen = 0, anySeen = 0;
  int prev = -1;
  for (dom::key_value_pair member : obj) {
    std::string_view key = member.key;
    bool exact = false;
    int i = guess.next[static_cast<size_t>(prev + 1)];
    if (i >= 0 && table.IsExactly(i, key)) {
      exact = true;
    } else {
      i = table.Find(key, exact);
    }
    if (i < 0) {
      if (c.options->onUnknownMember) {
        c.options->onUnknownMember(c.memberPath.empty() ? std::string(key)
                                                        : c.memberPath + "." + std::string(key));
      }
      continue;
    }
    guess.next[static_cast<size_t>(prev + 1)] = static_cast<int8_t>(i);
    prev = i;
    const uint64_t bit = uint64_t{1} << i;
    if ((anySeen & bit) && c.options->onDuplicateMember) {
      // Which member gives the field its value: the exactly spelt key when only one of the two
      // is, else the later one.
      const bool earlierExact = (exactSeen & bit) != 0;
      const char* kept = earlierExact == exact ? "the last" : "the one spelt exactly";
      c.options->onDuplicateMember(
          c.memberPath.empty() ? std::string(key) : c.memberPath + "." + std::string(key), kept);
    }
    if (!exact && (exactSeen & bit)) continue;  // the exact key already gave this field its value
    if (anySeen & bit) table.Def(i).reset(rec);
    anySeen |= bit;
    if (exact) exactSeen |= bit;
    const size_t mark = c.memberPath.size();
    if (c.tracking) {
      if (!c.memberPath.empty()) c.memberPath += '.';
      c.memberPath += key;
    }
    bool ok = table.Def(i).read(member.value, rec, c);
    if (c.tracking) c.memberPath.resize(mark);
    if (!ok) {
      PrependKey(c, key);
      return false;
    }
  }
  return true;
}

template <class R>
bool ReadObjectValue(El v, R& rec, const KeyTable<R>& table, Ctx& c) {
  if (v.type() != T::OBJECT) {
    return Fail(c, std::string(KindName(v.type())) + " where an object belongs");
  }
  OrderGuess guess;
  return ReadRecord(v.get_object().value_unsafe(), rec, table, c, guess);
}

// A list of records. null reads as absent; a null entry is an error (the screens would index a
// hole in the story).
template <class R>
bool ReadList(El v, std::vector<R>& out, const KeyTable<R>& table, Ctx& c,
              bool* wasNull = nullptr) {
  out.clear();
  if (v.type() == T::NULL_VALUE) {
    if (wasNull) *wasNull = true;
    return true;
  }
  if (wasNull) *wasNull = false;
  if (v.type() != T::ARRAY) {
    return Fail(c, std::string(KindName(v.type())) + " where a list belongs");
  }
  dom::array arr = v.get_array().value_unsafe();
  out.reserve(arr.size());
  OrderGuess guess;
  size_t index = 0;
  for (El item : arr) {
    if (item.type() != T::OBJECT) {
      Fail(c, std::string(KindName(item.type())) + " where an object belongs");
      PrependIndex(c, index);
      return false;
    }
    R& rec = out.emplace_back();
    const size_t mark = c.memberPath.size();
    if (c.tracking) c.memberPath += "[" + std::to_string(index) + "]";
    bool ok = ReadRecord(item.get_object().value_unsafe(), rec, table, c, guess);
    if (c.tracking) c.memberPath.resize(mark);
    if (!ok) {
      PrependIndex(c, index);
      return false;
    }
    ++index;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Field readers

template <class R, int32_t R::*M>
bool I32(El v, R& r, Ctx& c) {
  return ReadInt(v, r.*M, c);
}
template <class R, int64_t R::*M>
bool I64(El v, R& r, Ctx& c) {
  return ReadInt(v, r.*M, c);
}
template <class R, float R::*M>
bool F32(El v, R& r, Ctx& c) {
  return ReadFloat(v, r.*M, c);
}
template <class R, double R::*M>
bool F64(El v, R& r, Ctx& c) {
  return ReadFloat(v, r.*M, c);
}
template <class R, std::string R::*M>
bool Str(El v, R& r, Ctx& c) {
  return ReadString(v, r.*M, c);
}
template <class R, class X, X R::*M>
void Reset(R& r) {
  r.*M = X{};
}

#define NZ_I32(R, key, f) \
  FieldDef<R> { key, &I32<R, &R::f>, &Reset<R, int32_t, &R::f> }
#define NZ_I64(R, key, f) \
  FieldDef<R> { key, &I64<R, &R::f>, &Reset<R, int64_t, &R::f> }
#define NZ_F32(R, key, f) \
  FieldDef<R> { key, &F32<R, &R::f>, &Reset<R, float, &R::f> }
#define NZ_F64(R, key, f) \
  FieldDef<R> { key, &F64<R, &R::f>, &Reset<R, double, &R::f> }
#define NZ_STR(R, key, f) \
  FieldDef<R> { key, &Str<R, &R::f>, &Reset<R, std::string, &R::f> }

bool TalkIllust(El v, Talk& t, Ctx& c) { return ReadOptString(v, t.Illust, c); }

const std::array<FieldDef<Talk>, 33> kTalkFields = {{
    NZ_I32(Talk, "id", TalkId),
    NZ_STR(Talk, "back_image", BackImage),
    NZ_STR(Talk, "move", Move),
    NZ_STR(Talk, "bgm", BGM),
    NZ_STR(Talk, "se", SoundEffect),
    NZ_STR(Talk, "character", Character),
    NZ_STR(Talk, "speaker", Speaker),
    NZ_STR(Talk, "text", Text),
    NZ_STR(Talk, "type", Type),
    NZ_STR(Talk, "status", Status),
    FieldDef<Talk>{"illust", &TalkIllust, &Reset<Talk, std::optional<std::string>, &Talk::Illust>},
    NZ_STR(Talk, "question", Question),
    NZ_STR(Talk, "answer", Answer),
    NZ_STR(Talk, "hint", Hint),
    NZ_I32(Talk, "answer_x", AnswerX),
    NZ_I32(Talk, "answer_y", AnswerY),
    NZ_I32(Talk, "answer_w", AnswerW),
    NZ_I32(Talk, "answer_h", AnswerH),
    NZ_STR(Talk, "answer_image", AnswerImage),
    NZ_I32(Talk, "jump", Jump),
    NZ_STR(Talk, "choice_a", ChoiceA),
    NZ_STR(Talk, "choice_b", ChoiceB),
    NZ_STR(Talk, "choice_c", ChoiceC),
    NZ_STR(Talk, "choice_d", ChoiceD),
    NZ_STR(Talk, "choice_e", ChoiceE),
    NZ_STR(Talk, "choice_f", ChoiceF),
    NZ_I32(Talk, "choice_a_id", ChoiceAId),
    NZ_I32(Talk, "choice_b_id", ChoiceBId),
    NZ_I32(Talk, "choice_c_id", ChoiceCId),
    NZ_I32(Talk, "choice_d_id", ChoiceDId),
    NZ_I32(Talk, "choice_e_id", ChoiceEId),
    NZ_I32(Talk, "choice_f_id", ChoiceFId),
    NZ_I32(Talk, "clue", Clue),
}};
const KeyTable<Talk> kTalkTable(kTalkFields);

bool SectionTalks(El v, Section& s, Ctx& c) { return ReadList(v, s.Talks, kTalkTable, c); }
const std::array<FieldDef<Section>, 4> kSectionFields = {{
    NZ_I32(Section, "section_id", SectionId),
    NZ_STR(Section, "section_name", SectionName),
    FieldDef<Section>{"talk", &SectionTalks, &Reset<Section, std::vector<Talk>, &Section::Talks>},
    NZ_I32(Section, "TurnID", TurnID),
}};
const KeyTable<Section> kSectionTable(kSectionFields);

// A section list of a story read in pieces: the numbers of sections already filled.
bool TakeSections(El v, std::vector<Section>& out, Ctx& c) {
  dom::array arr = v.get_array().value_unsafe();
  out.clear();
  out.reserve(arr.size());
  for (El item : arr) {
    const int64_t k = item.type() == T::INT64 ? item.get_int64().value_unsafe() : -1;
    if (k < 0 || static_cast<uint64_t>(k) >= c.pieces->size()) {
      return Fail(c, "a section list out of step with its sections");
    }
    out.push_back(std::move((*c.pieces)[static_cast<size_t>(k)]));
  }
  return true;
}

bool ChapterSections(El v, Chapter& ch, Ctx& c) {
  if (c.pieces && v.type() == T::ARRAY) return TakeSections(v, ch.Sections, c);
  return ReadList(v, ch.Sections, kSectionTable, c);
}
const std::array<FieldDef<Chapter>, 2> kChapterFields = {{
    NZ_STR(Chapter, "chapter_name", ChapterName),
    FieldDef<Chapter>{"section", &ChapterSections,
                      &Reset<Chapter, std::vector<Section>, &Chapter::Sections>},
}};
const KeyTable<Chapter> kChapterTable(kChapterFields);

// ---------------------------------------------------------------------------------------------
// Rectangle weights: the map "rectangle_weights" ({"admob1": {"normal": 40, "trap": 10}}) and the
// older fixed keys, both into Status::RectangleWeights. Where the two forms give one weight the
// later member wins, as for any member given twice.

void GiveWeight(Status& s, Ctx& c, const std::string& network, bool trap, int64_t value,
                bool fixedKey) {
  RectangleWeight& w = s.RectangleWeights[network];
  (trap ? w.Trap : w.Normal) = value;
  (trap ? w.TrapGiven : w.NormalGiven) = fixedKey ? WeightGiven::ByFixedKey : WeightGiven::InMap;
  if (!c.options->onDuplicateMember) return;
  std::string id = network + (trap ? "/trap" : "/normal");
  for (auto& [given, byFixedKey] : c.weightsGiven) {
    if (given != id) continue;
    // The same form twice is the record's own duplicate, told where it is read.
    if (byFixedKey != fixedKey) c.options->onDuplicateMember(c.memberPath, "the last");
    byFixedKey = fixedKey;
    return;
  }
  c.weightsGiven.emplace_back(std::move(id), fixedKey);
}

template <size_t K>
bool FixedWeight(El v, Status& s, Ctx& c) {
  const FixedWeightKey& f = FixedWeightKeys()[K];
  int64_t x = 0;
  if (!ReadInt(v, x, c)) return false;
  GiveWeight(s, c, f.network, f.trap, x, true);
  return true;
}
// Given again, the later value simply replaces the earlier.
void KeepWeights(Status&) {}

// One entry of the map, its two members matched by the usual key rules.
struct WeightEntry {
  int64_t normal = 0, trap = 0;
  bool hasNormal = false, hasTrap = false;
};
bool EntryNormal(El v, WeightEntry& e, Ctx& c) {
  e.hasNormal = true;
  return ReadInt(v, e.normal, c);
}
bool EntryTrap(El v, WeightEntry& e, Ctx& c) {
  e.hasTrap = true;
  return ReadInt(v, e.trap, c);
}
void KeepEntry(WeightEntry&) {}
const std::array<FieldDef<WeightEntry>, 2> kWeightEntryFields = {{
    FieldDef<WeightEntry>{"normal", &EntryNormal, &KeepEntry},
    FieldDef<WeightEntry>{"trap", &EntryTrap, &KeepEntry},
}};
const KeyTable<WeightEntry> kWeightEntryTable(kWeightEntryFields);

// "rectangle_weights": an object of entries by network name, or null for none. An entry that is
// null gives nothing; a weight it leaves out is not given (an older fixed key may give it).
bool StatusWeightMap(El v, Status& s, Ctx& c) {
  if (v.type() == T::NULL_VALUE) return true;
  if (v.type() != T::OBJECT) {
    return Fail(c, std::string(KindName(v.type())) + " where an object belongs");
  }
  std::vector<std::string> names;
  dom::object obj = v.get_object().value_unsafe();
  for (dom::key_value_pair member : obj) {
    const std::string name(member.key);
    const size_t mark = c.memberPath.size();
    if (c.tracking) c.memberPath += "." + name;
    if (c.options->onDuplicateMember &&
        std::find(names.begin(), names.end(), name) != names.end()) {
      c.options->onDuplicateMember(c.memberPath, "the last");
    }
    names.push_back(name);
    WeightEntry e;
    bool ok = member.value.type() == T::NULL_VALUE ||
              ReadObjectValue(member.value, e, kWeightEntryTable, c);
    if (ok) {
      const size_t entryMark = c.memberPath.size();
      for (bool trap : {false, true}) {
        if (!(trap ? e.hasTrap : e.hasNormal)) continue;
        if (c.tracking) c.memberPath += trap ? ".trap" : ".normal";
        GiveWeight(s, c, name, trap, trap ? e.trap : e.normal, false);
        c.memberPath.resize(entryMark);
      }
    }
    c.memberPath.resize(mark);
    if (!ok) {
      PrependKey(c, name);
      return false;
    }
  }
  return true;
}
// The map given again: the weights of the earlier map go, those of the fixed keys stay.
void ResetWeightMap(Status& s) {
  for (auto it = s.RectangleWeights.begin(); it != s.RectangleWeights.end();) {
    RectangleWeight& w = it->second;
    for (auto [weight, given] : {std::pair{&w.Normal, &w.NormalGiven}, {&w.Trap, &w.TrapGiven}}) {
      if (*given != WeightGiven::InMap) continue;
      *weight = 0;
      *given = WeightGiven::No;
    }
    if (w.NormalGiven == WeightGiven::No && w.TrapGiven == WeightGiven::No) {
      it = s.RectangleWeights.erase(it);
    } else {
      ++it;
    }
  }
}

const std::array<FieldDef<Status>, 32> kStatusFields = {{
    NZ_I32(Status, "isReview", IsReview),
    NZ_I32(Status, "review_mode", ReviewMode),
    NZ_STR(Status, "version", Version),
    NZ_STR(Status, "share_link", ShareLink),
    NZ_STR(Status, "share_msg", ShareMsg),
    NZ_I32(Status, "stage_count", StageCount),
    NZ_I32(Status, "hint_review", HintReview),
    NZ_I32(Status, "play_time", PlayTime),
    NZ_I64(Status, "trap_on", TrapOn),
    NZ_I64(Status, "trap_count", TrapCount),
    NZ_I64(Status, "trap_count_2nd", TrapCount2nd),
    NZ_F32(Status, "trap_time", TrapTime),
    NZ_I64(Status, "interstitial_count", InterstitialCount),
    NZ_I64(Status, "interstitial_count_2nd", InterstitialCount2nd),
    NZ_I64(Status, "reward_count", RewardCount),
    NZ_I64(Status, "review_count", ReviewCount),
    NZ_I64(Status, "tenjin_stage_id", TenjinStageId),
    NZ_I64(Status, "cpe_stage_id", CpeStageId),
    NZ_I64(Status, "cpe_section_id", CpeSectionId),
    NZ_I64(Status, "qa_trap_count", QaTrapCount),
    NZ_I64(Status, "question_num", QuestionNum),
    NZ_I64(Status, "rectangle_on", RectangleOn),
    NZ_I64(Status, "admob_testAd_on", AdmobTestAdOn),
    FieldDef<Status>{"admob_ratio", &FixedWeight<0>, &KeepWeights},
    FieldDef<Status>{"admob_ratio_2", &FixedWeight<1>, &KeepWeights},
    FieldDef<Status>{"admob_ratio_3", &FixedWeight<2>, &KeepWeights},
    FieldDef<Status>{"adg_ratio", &FixedWeight<3>, &KeepWeights},
    FieldDef<Status>{"trap_admob_ratio", &FixedWeight<4>, &KeepWeights},
    FieldDef<Status>{"trap_admob_ratio_2", &FixedWeight<5>, &KeepWeights},
    FieldDef<Status>{"trap_admob_ratio_3", &FixedWeight<6>, &KeepWeights},
    FieldDef<Status>{"trap_adg_ratio", &FixedWeight<7>, &KeepWeights},
    FieldDef<Status>{"rectangle_weights", &StatusWeightMap, &ResetWeightMap},
}};
const KeyTable<Status> kStatusTable(kStatusFields);

const std::array<FieldDef<Trap>, 2> kTrapFields = {{
    NZ_F64(Trap, "avarage", Avarage),
    NZ_F64(Trap, "appear", Appear),
}};
const KeyTable<Trap> kTrapTable(kTrapFields);

// "status" and "status_android": an object, or null for missing.
bool ReadStatus(El v, Status& s, bool& present, Ctx& c) {
  s = Status{};
  c.weightsGiven.clear();
  present = v.type() != T::NULL_VALUE;
  return !present || ReadObjectValue(v, s, kStatusTable, c);
}

// The chapter list. Chapters are independent of each other, so for a large file they are built
// by the crew at once (the parsed document is only read); the first failing chapter in story
// order is the one reported, as a sequential read would.
bool ReadChapters(El v, std::vector<Chapter>& out, Ctx& c, bool* wasNull = nullptr) {
  if (!c.crew || v.type() != T::ARRAY) return ReadList(v, out, kChapterTable, c, wasNull);
  if (wasNull) *wasNull = false;
  std::vector<El> items;
  dom::array arr = v.get_array().value_unsafe();
  items.reserve(arr.size());
  for (El item : arr) items.push_back(item);
  out.clear();
  out.resize(items.size());
  c.crew->Hire(items.size() / 4);  // a few chapters each at least
  std::vector<Ctx> ctxs(items.size());
  std::vector<char> ok(items.size(), 0);
  c.crew->Run(items.size(), [&](size_t i) {
    ctxs[i].options = c.options;
    ok[i] = ReadObjectValue(items[i], out[i], kChapterTable, ctxs[i]);
  });
  for (size_t i = 0; i < items.size(); ++i) {
    if (!ok[i]) {
      c.failed = true;
      c.message = std::move(ctxs[i].message);
      c.path = std::move(ctxs[i].path);
      c.pointer = std::move(ctxs[i].pointer);
      PrependIndex(c, i);
      return false;
    }
  }
  return true;
}

bool RootData(El v, RemoteData& r, Ctx& c) { return ReadChapters(v, r.Data, c); }
bool RootDataA(El v, RemoteData& r, Ctx& c) {
  std::vector<Chapter> chapters;
  bool wasNull = false;
  if (!ReadChapters(v, chapters, c, &wasNull)) return false;
  if (wasNull) {
    r.Data_a.reset();
  } else {
    r.Data_a = std::move(chapters);
  }
  return true;
}
bool RootStatus(El v, RemoteData& r, Ctx& c) { return ReadStatus(v, r.Status, r.HasStatus, c); }
bool RootStatusA(El v, RemoteData& r, Ctx& c) {
  return ReadStatus(v, r.StatusAndroid, r.HasStatusAndroid, c);
}
bool RootTrap(El v, RemoteData& r, Ctx& c) { return ReadList(v, r.Trap, kTrapTable, c); }
bool RootTrapA(El v, RemoteData& r, Ctx& c) { return ReadList(v, r.TrapAndroid, kTrapTable, c); }
void ResetStatus(RemoteData& r) {
  r.Status = Status{};
  r.HasStatus = false;
}
void ResetStatusA(RemoteData& r) {
  r.StatusAndroid = Status{};
  r.HasStatusAndroid = false;
}

const std::array<FieldDef<RemoteData>, 6> kRootFields = {{
    FieldDef<RemoteData>{"data", &RootData,
                         &Reset<RemoteData, std::vector<Chapter>, &RemoteData::Data>},
    FieldDef<RemoteData>{
        "data_android", &RootDataA,
        &Reset<RemoteData, std::optional<std::vector<Chapter>>, &RemoteData::Data_a>},
    FieldDef<RemoteData>{"status", &RootStatus, &ResetStatus},
    FieldDef<RemoteData>{"status_android", &RootStatusA, &ResetStatusA},
    FieldDef<RemoteData>{"trap", &RootTrap,
                         &Reset<RemoteData, std::vector<Trap>, &RemoteData::Trap>},
    FieldDef<RemoteData>{"trap_android", &RootTrapA,
                         &Reset<RemoteData, std::vector<Trap>, &RemoteData::TrapAndroid>},
}};
const KeyTable<RemoteData> kRootTable(kRootFields);

// "[json.exception.parse_error.101] parse error at line 3, column 5: syntax error ...; last read:
// '...'; expected ..." -> "syntax error ...; expected ...". The echo of the text is dropped: it may
// hold the very bytes that are not UTF-8, and log lines must stay printable.
}  // namespace

const std::vector<FixedWeightKey>& FixedWeightKeys() {
  // In the order files have always listed them; the checker reports them in this order.
  static const std::vector<FixedWeightKey> keys = {
      {"admob_ratio", "admob1", false},       {"admob_ratio_2", "admob2", false},
      {"admob_ratio_3", "admob3", false},     {"adg_ratio", "adg", false},
      {"trap_admob_ratio", "admob1", true},   {"trap_admob_ratio_2", "admob2", true},
      {"trap_admob_ratio_3", "admob3", true}, {"trap_adg_ratio", "adg", true},
  };
  return keys;
}

const char* FixedWeightKeyOf(std::string_view network, bool trap) {
  for (const FixedWeightKey& k : FixedWeightKeys())
    if (k.trap == trap && network == k.network) return k.key;
  return nullptr;
}

std::string TidyJsonError(const std::string& what) {
  std::string s = what;
  if (s.rfind("[json.exception.", 0) == 0) {
    size_t p = s.find("] ");
    if (p != std::string::npos) s = s.substr(p + 2);
  }
  if (s.rfind("parse error", 0) == 0) {
    size_t p = s.find(": ");
    if (p != std::string::npos) s = s.substr(p + 2);
  }
  size_t lr = s.find("; last read: '");
  if (lr != std::string::npos) {
    size_t end = s.find("'; ", lr + 14);
    s = end == std::string::npos ? s.substr(0, lr) : s.substr(0, lr) + s.substr(end + 1);
  }
  return s;
}

namespace {

// The parsers of a story read in pieces (see ReadInPieces).
struct PieceParsers {
  od::parser finder;
  std::mutex m;
  std::vector<std::unique_ptr<dom::parser>> spare;  // for the sections, kept for the next read

  std::unique_ptr<dom::parser> Take() {
    std::lock_guard<std::mutex> lock(m);
    if (spare.empty()) return std::make_unique<dom::parser>();
    auto p = std::move(spare.back());
    spare.pop_back();
    return p;
  }
  void Give(std::unique_ptr<dom::parser> p) {
    std::lock_guard<std::mutex> lock(m);
    spare.push_back(std::move(p));
  }
};

}  // namespace

// ---------------------------------------------------------------------------------------------

struct ContentReader::Impl {
  dom::parser parser;
  simdjson::padded_string copy;
  PieceParsers pieces;
};

ContentReader::ContentReader(ContentReadOptions options)
    : _options(std::move(options)), _impl(std::make_unique<Impl>()) {}
ContentReader::~ContentReader() = default;

namespace {

// Where the value at a JSON pointer starts in the text (found again with On-Demand, which keeps
// positions); false when it cannot be found.
bool LocatePointer(std::string_view text, const std::string& pointer, size_t& offset) {
  if (pointer.empty()) {
    offset = 0;
    return true;
  }
  simdjson::padded_string padded(text);
  od::parser parser;
  od::document doc;
  if (parser.iterate(padded).get(doc)) return false;
  od::value v;
  if (doc.at_pointer(pointer).get(v)) return false;
  std::string_view raw = v.raw_json_token();
  if (raw.data() < padded.data() || raw.data() > padded.data() + padded.size()) return false;
  offset = static_cast<size_t>(raw.data() - padded.data());
  return true;
}

// The first bracket that opens one level too many (outside strings).
bool LocateTooDeep(std::string_view text, size_t maxDepth, size_t& offset) {
  size_t depth = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char ch = text[i];
    if (inString) {
      if (ch == '\\') {
        ++i;
      } else if (ch == '"') {
        inString = false;
      }
    } else if (ch == '"') {
      inString = true;
    } else if (ch == '[' || ch == '{') {
      if (++depth > maxDepth) {
        offset = i;
        return true;
      }
    } else if ((ch == ']' || ch == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

// Offsets in the text that was parsed, back to offsets in the text as given: past a skipped
// byte-order mark, and across replaced sequences (each now the 3 bytes of U+FFFD).
struct TextMap {
  size_t skip = 0;
  const std::vector<std::pair<size_t, uint8_t>>* repairs = nullptr;
  size_t ToGiven(size_t parsed) const {
    int64_t delta = 0;  // bytes the parsed text has gained so far
    if (repairs) {
      for (auto [at, n] : *repairs) {
        const int64_t start = static_cast<int64_t>(at) + delta;
        if (static_cast<int64_t>(parsed) < start) break;
        if (static_cast<int64_t>(parsed) < start + 3) return skip + at;
        delta += 3 - static_cast<int64_t>(n);
      }
    }
    return skip + static_cast<size_t>(static_cast<int64_t>(parsed) - delta);
  }
};

// From this size on the helpers are hired before the parse (smaller texts, which only the fuzzer
// sends down the threaded path, hire them when their chapters are reached).
constexpr size_t kHireEarlyBytes = 1u << 20;

// ---------------------------------------------------------------------------------------------
// A large story read in pieces. One parse of the whole text leaves the records to be filled
// after it; instead, simdjson On-Demand marks where each section of the chapters begins and ends
// (its first pass checks the whole text, UTF-8 included, and the walk steps over the sections),
// and each section is parsed and filled on a helper as soon as it is found. The text around the
// sections, each section replaced by its number, is parsed and read as usual and gives the
// chapters and everything else. So every byte still passes the DOM parser's checks, the
// sections five levels down with as many levels fewer to spare. A text that is unusual or wrong
// in any way is read whole instead, which names the fault.

constexpr int kRootData = 0, kRootDataAndroid = 1;  // in kRootFields
constexpr int kChapterSection = 1;                  // in kChapterFields

// The sections of one chapter's section lists; see FindSections.
template <class Found>
bool FindChapterSections(od::object chapter, const char*& kept, size_t& count, std::string& rest,
                         Found& found) {
  for (auto member : chapter) {
    od::field field;
    std::string_view key;
    if (std::move(member).get(field) || field.unescaped_key().get(key)) return false;
    bool exact = false;
    if (kChapterTable.Find(key, exact) != kChapterSection) continue;
    od::value value = field.value();
    od::json_type type;
    if (value.type().get(type)) return false;
    if (type != od::json_type::array) continue;  // null, or a fault the whole read names
    od::array list;
    if (value.get_array().get(list)) return false;
    for (auto item : list) {
      od::object section;
      std::string_view text;
      if (item.get_object().get(section) || section.raw_json().get(text)) return false;
      if (!found(text)) return false;
      rest.append(kept, text.data());
      rest += std::to_string(count++);
      kept = text.data() + text.size();
    }
  }
  return true;
}

// Tells found(text) of each section's text in story order, as it is found, and gives the rest
// of the text with each section replaced by its number. False when the text is not an object, a
// chapter or section list holds anything but objects, found says stop, or On-Demand stops
// anywhere.
template <class Found>
bool FindSections(od::parser& finder, const char* buf, size_t len, std::string& rest,
                  Found&& found) {
  od::document doc;
  if (finder.iterate(buf, len, len + simdjson::SIMDJSON_PADDING).get(doc)) return false;
  od::object root;
  if (doc.get_object().get(root)) return false;
  const char* kept = buf;  // the text before this is in rest
  size_t count = 0;
  for (auto member : root) {
    od::field field;
    std::string_view key;
    if (std::move(member).get(field) || field.unescaped_key().get(key)) return false;
    bool exact = false;
    const int i = kRootTable.Find(key, exact);
    if (i != kRootData && i != kRootDataAndroid) continue;
    od::value value = field.value();
    od::json_type type;
    if (value.type().get(type)) return false;
    if (type != od::json_type::array) continue;
    od::array list;
    if (value.get_array().get(list)) return false;
    for (auto item : list) {
      od::object chapter;
      if (item.get_object().get(chapter)) return false;
      if (!FindChapterSections(chapter, kept, count, rest, found)) return false;
    }
  }
  // Nothing may follow the story's object.
  if (doc.current_location().error() != simdjson::OUT_OF_BOUNDS) return false;
  rest.append(kept, buf + len);
  return true;
}

// The sections found and not yet taken, and the sections filled; the walk adds to both while
// the helpers take and fill (a deque keeps the filled ones where they are as it grows).
struct SectionQueue {
  std::mutex m;
  std::condition_variable more;
  std::deque<std::string_view> texts;
  std::deque<Section> sections;
  size_t next = 0;
  bool closed = false;  // the walk is over
  std::atomic<bool> failed{false};

  void Close() {
    {
      std::lock_guard<std::mutex> lock(m);
      closed = true;
    }
    more.notify_all();
  }
};

// Grows the parser's buffers to hold a text of len bytes at this depth limit (kept between
// reads, so a parser is allocated again only for a larger text or another limit).
simdjson::error_code Fit(dom::parser& parser, size_t len, size_t depth) {
  if (parser.capacity() >= len && parser.max_depth() == depth) return simdjson::SUCCESS;
  return parser.allocate(std::max<size_t>(len, 64), depth);
}

// Parses and fills one section from its own text, with a parser of the spare ones.
bool FillSection(PieceParsers& parsers, std::string_view text, size_t depth,
                 const ContentReadOptions& options, Section& out) {
  std::unique_ptr<dom::parser> p = parsers.Take();
  bool ok = Fit(*p, text.size(), depth) == simdjson::SUCCESS;
  El section;
  // The story's text after the section stands as its padding.
  ok = ok && p->parse(text.data(), text.size(), false).get(section) == simdjson::SUCCESS;
  if (ok) {
    Ctx c;
    c.options = &options;
    ok = ReadObjectValue(section, out, kSectionTable, c);
  }
  parsers.Give(std::move(p));
  return ok;
}

bool ReadInPieces(PieceParsers& parsers, dom::parser& parser, const char* buf, size_t len,
                  const ContentReadOptions& options, Crew& crew, RemoteData& rec) {
  // A section sits at the fifth level; a limit this low is the whole read's to name.
  constexpr size_t kSectionLevel = 5;
  if (options.maxDepth <= kSectionLevel || std::thread::hardware_concurrency() < 2) return false;
  crew.Hire(2);  // a large story has hired them all already
  SectionQueue q;
  std::string rest;
  bool found = false;
  const size_t fillers = crew.Helpers() + 1;
  // The walk is the first job taken, so a filler never waits for a walk that has not begun.
  crew.Run(fillers + 1, [&](size_t job) {
    if (job == fillers) {
      try {
        found = FindSections(parsers.finder, buf, len, rest, [&](std::string_view text) {
          {
            std::lock_guard<std::mutex> lock(q.m);
            q.texts.push_back(text);
            q.sections.emplace_back();
          }
          q.more.notify_one();
          return !q.failed.load(std::memory_order_relaxed);
        });
      } catch (...) {
        q.failed = true;
        q.Close();
        throw;
      }
      q.Close();
      return;
    }
    for (;;) {
      std::string_view text;
      Section* section;
      {
        std::unique_lock<std::mutex> lock(q.m);
        q.more.wait(lock, [&] { return q.next < q.texts.size() || q.closed; });
        if (q.next == q.texts.size()) return;  // the walk is over and every section taken
        text = q.texts[q.next];
        section = &q.sections[q.next];
        ++q.next;
      }
      if (q.failed.load(std::memory_order_relaxed)) continue;
      const size_t depth = options.maxDepth - (kSectionLevel - 1);
      if (!FillSection(parsers, text, depth, options, *section)) q.failed = true;
    }
  });
  if (!found || q.failed.load()) return false;
  if (Fit(parser, rest.size(), options.maxDepth)) return false;
  El doc;
  if (parser.parse(rest).get(doc) || doc.type() != T::OBJECT) return false;
  Ctx c;
  c.options = &options;
  c.pieces = &q.sections;
  OrderGuess guess;
  return ReadRecord(doc.get_object().value_unsafe(), rec, kRootTable, c, guess);
}

// buf must have simdjson's padding readable after len bytes; parsed is the same text. False
// with *code UTF8_ERROR (and error untouched) when the text is not UTF-8 and badUtf8 is false.
// inPieces tells whether the sections were read apart (ReadInPieces).
bool ReadText(dom::parser& parser, PieceParsers& pieces, const char* buf, size_t len,
              std::string_view parsed, std::string_view given, const TextMap& map,
              const ContentReadOptions& options, RemoteData& out, ContentError* error,
              simdjson::error_code* codeOut, bool& inPieces) {
  Ctx c;
  c.options = &options;
  c.tracking = options.onUnknownMember || options.onDuplicateMember;
  std::optional<Crew> crew;
  if (len >= options.parallelBytes && !c.tracking) {
    crew.emplace();
    c.crew = &*crew;
    // A story this large has chapters for every helper.
    if (len >= kHireEarlyBytes) crew->Hire(Crew::kMaxHelpers);
  }
  RemoteData rec;
  inPieces = false;
  if (crew && ReadInPieces(pieces, parser, buf, len, options, *crew, rec)) {
    if (codeOut) *codeOut = simdjson::SUCCESS;
    inPieces = true;
    out = std::move(rec);
    return true;
  }
  rec = RemoteData{};
  simdjson::error_code code = simdjson::SUCCESS;
  bool ok = [&] {
    code = Fit(parser, len, options.maxDepth);
    if (code) return false;
    El doc;
    code = parser.parse(buf, len, false).get(doc);
    if (code) return false;
    if (doc.type() != T::OBJECT) {
      return Fail(c,
                  std::string("the content file is ") + KindName(doc.type()) + ", not an object");
    }
    OrderGuess guess;
    return ReadRecord(doc.get_object().value_unsafe(), rec, kRootTable, c, guess);
  }();
  if (codeOut) *codeOut = code;
  if (ok) {
    out = std::move(rec);
    return true;
  }
  if (code == simdjson::UTF8_ERROR && codeOut) return false;  // the caller mends and retries
  if (!error) return false;
  ContentError& err = *error;
  err = ContentError{};
  size_t offset = 0;
  bool placed = false;
  if (code == simdjson::DEPTH_ERROR) {
    err.message = "nested deeper than " + std::to_string(options.maxDepth) + " levels";
    placed = LocateTooDeep(parsed, options.maxDepth, offset);
  } else if (code) {
    // The text itself is broken: nlohmann's parser names the first place it stops being JSON.
    err.message = simdjson::error_message(code);
    JsonProbe loc;
    if (!nlohmann::json::sax_parse(parsed, &loc) && !loc.what.empty()) {
      err.message = TidyJsonError(loc.what);
      offset = loc.position > 0 ? loc.position - 1 : 0;
      placed = true;
    }
  } else {
    err.message = c.message;
    err.path = c.path;
    placed = LocatePointer(parsed, c.pointer, offset);
  }
  if (placed) {
    err.offset = map.ToGiven(offset);
    LineColumn(given, err.offset, err.line, err.column);
  }
  return false;
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

std::string RepairUtf8(std::string_view text, std::vector<std::pair<size_t, uint8_t>>* offsets) {
  std::string out;
  out.reserve(text.size() + 16);
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    // Copy the plain ASCII run in one go.
    size_t j = i;
    while (j < n && p[j] < 0x80) ++j;
    out.append(text.data() + i, j - i);
    i = j;
    if (i >= n) break;
    const unsigned char c = p[i];
    size_t need = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
      need = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      need = 2;
      if (c == 0xE0) lo = 0xA0;  // no overlong forms
      if (c == 0xED) hi = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      need = 3;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;  // nothing past U+10FFFF
    }
    size_t good = 1;  // bytes of a well-formed start
    if (need > 0) {
      while (good <= need && i + good < n) {
        const unsigned char d = p[i + good];
        const bool fits = good == 1 ? (d >= lo && d <= hi) : (d >= 0x80 && d <= 0xBF);
        if (!fits) break;
        ++good;
      }
    }
    if (need > 0 && good == need + 1) {
      out.append(text.data() + i, good);
    } else {
      // The lead byte and the continuation bytes that still fitted: one replacement.
      out.append("\xEF\xBF\xBD");
      if (offsets) offsets->emplace_back(i, static_cast<uint8_t>(good));
    }
    i += good;
  }
  return out;
}

bool MendLoneSurrogates(std::string& text, std::vector<size_t>* at) {
  const auto hex4 = [&](size_t i, uint32_t& v) {
    if (i + 4 > text.size()) return false;
    v = 0;
    for (size_t k = i; k < i + 4; ++k) {
      const char c = text[k];
      const int d = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
      if (d < 0) return false;
      v = v * 16 + static_cast<uint32_t>(d);
    }
    return true;
  };
  bool mended = false, inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!inString) {
      inString = c == '"';
      continue;
    }
    if (c == '"') {
      inString = false;
    } else if (c == '\\' && i + 1 < text.size()) {
      uint32_t v = 0;
      if (text[i + 1] != 'u' || !hex4(i + 2, v)) {
        ++i;  // the escaped character, whatever it is
        continue;
      }
      uint32_t low = 0;
      if (v >= 0xD800 && v <= 0xDBFF && i + 7 < text.size() && text[i + 6] == '\\' &&
          text[i + 7] == 'u' && hex4(i + 8, low) && low >= 0xDC00 && low <= 0xDFFF) {
        i += 11;  // a whole pair
        continue;
      }
      if (v >= 0xD800 && v <= 0xDFFF) {
        text.replace(i + 2, 4, "FFFD");
        if (at) at->push_back(i);
        mended = true;
      }
      i += 5;
    }
  }
  return mended;
}

bool ContentReader::Read(std::string_view json, RemoteData& out, ContentError* error) {
  return ReadGiven(json, false, out, error);
}

bool ContentReader::Read(const std::string& json, RemoteData& out, ContentError* error) {
  const bool padded = json.capacity() >= json.size() + simdjson::SIMDJSON_PADDING;
  return ReadGiven(json, padded, out, error);
}

bool ContentReader::ReadGiven(std::string_view json, bool padded, RemoteData& out,
                              ContentError* error) {
  _bom = false;
  _inPieces = false;
  _repairs.clear();
  _repairCount = 0;
  if (json.size() > _options.maxBytes) {
    if (error) {
      *error = ContentError{};
      error->message =
          "the content file is larger than " + std::to_string(_options.maxBytes) + " bytes";
    }
    return false;
  }
  TextMap map;
  bool inPieces = false;
  const bool bom = json.substr(0, 3) == kByteOrderMark;
  if (bom) map.skip = 3;
  std::string_view body = json.substr(map.skip);
  simdjson::error_code code = simdjson::SUCCESS;
  bool ok;
  if (padded) {
    // The padding after the caller's text is still there after the mark is skipped.
    ok = ReadText(_impl->parser, _impl->pieces, body.data(), body.size(), body, json, map, _options,
                  out, error, &code, inPieces);
  } else {
    _impl->copy = simdjson::padded_string(body);
    ok = ReadText(_impl->parser, _impl->pieces, _impl->copy.data(), _impl->copy.size(), body, json,
                  map, _options, out, error, &code, inPieces);
    _impl->copy = simdjson::padded_string();
  }
  std::vector<std::pair<size_t, uint8_t>> repairs;
  std::string mended;
  if (!ok && code == simdjson::UTF8_ERROR) {
    mended = RepairUtf8(body, &repairs);
    map.repairs = &repairs;
    simdjson::padded_string copy(mended);
    ok = ReadText(_impl->parser, _impl->pieces, copy.data(), copy.size(), mended, json, map,
                  _options, out, error, &code, inPieces);
  }
  // An escaped lone surrogate is as broken as a stray byte, and read the same way: U+FFFD with
  // its place, not the whole story refused.
  std::vector<std::pair<size_t, const char*>> places;  // in the given text, in order
  for (auto [at, n] : repairs) places.emplace_back(map.skip + at, "invalid UTF-8");
  if (!ok && code == simdjson::STRING_ERROR) {
    if (mended.empty()) mended = std::string(body);
    std::vector<size_t> lone;
    if (MendLoneSurrogates(mended, &lone)) {
      simdjson::padded_string copy(mended);
      ok = ReadText(_impl->parser, _impl->pieces, copy.data(), copy.size(), mended, json, map,
                    _options, out, error, nullptr, inPieces);
      for (size_t at : lone) places.emplace_back(map.ToGiven(at), "an escaped lone surrogate");
      std::sort(places.begin(), places.end());
    }
  }
  if (!ok) return false;
  _bom = bom;
  _inPieces = inPieces;
  _repairCount = places.size();
  _repairs.clear();
  int line = 1;
  size_t lineStart = 0, scanned = 0;
  for (size_t k = 0; k < places.size() && k < kMaxRepairsKept; ++k) {
    // One pass over the text for all the places, in order.
    const size_t at = places[k].first;
    for (; scanned < at; ++scanned) {
      if (json[scanned] == '\n') {
        ++line;
        lineStart = scanned + 1;
      }
    }
    ContentError e;
    e.message = std::string(places[k].second) + " replaced by U+FFFD";
    e.offset = at;
    e.line = line;
    e.column = static_cast<int>(at - lineStart) + 1;
    _repairs.push_back(std::move(e));
  }
  return true;
}

bool ReadRemoteData(std::string_view json, RemoteData& out, ContentError* error,
                    const ContentReadOptions& options) {
  ContentReader reader(options);
  return reader.Read(json, out, error);
}

}  // namespace nz

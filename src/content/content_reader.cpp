#include "content/content_reader.h"

#include <nlohmann/json.hpp>
#include <simdjson.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

namespace nz {

namespace od = simdjson::ondemand;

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
// Reading context. The path of a failure is built while the failure travels back up (each level
// prepends its own part), so the success path pays nothing for it.

struct Ctx {
  const char* base = nullptr;  // the text as simdjson sees it
  size_t size = 0;
  const ContentReadOptions* options = nullptr;
  bool failed = false;
  bool simdFailure = false;   // an error of the JSON itself (the locator finds the place)
  simdjson::error_code code = simdjson::SUCCESS;
  std::string message;
  std::string path;
  const char* where = nullptr;
  std::string memberPath;     // the current path, kept only when onUnknownMember is set
};

bool Fail(Ctx& c, std::string message, const char* where = nullptr) {
  if (!c.failed) {
    c.failed = true;
    c.message = std::move(message);
    c.where = where;
  }
  return false;
}

bool FailJson(Ctx& c, simdjson::error_code code) {
  if (!c.failed) {
    c.failed = true;
    c.simdFailure = true;
    c.code = code;
    c.message = simdjson::error_message(code);
  }
  return false;
}

// Where a value starts in the text, for messages; nullptr when unknown.
const char* Where(od::value& v) {
  std::string_view raw = v.raw_json_token();
  return raw.data();
}

void PrependKey(Ctx& c, std::string_view key) {
  if (c.path.empty() || c.path[0] == '[') {
    c.path.insert(0, key);
  } else {
    c.path.insert(0, std::string(key) + ".");
  }
}

void PrependIndex(Ctx& c, size_t index) {
  std::string part = "[" + std::to_string(index) + "]";
  if (!c.path.empty() && c.path[0] != '[') part += '.';
  c.path.insert(0, part);
}

const char* KindName(od::json_type t) {
  switch (t) {
    case od::json_type::array: return "a list";
    case od::json_type::object: return "an object";
    case od::json_type::number: return "a number";
    case od::json_type::string: return "a string";
    case od::json_type::boolean: return "a boolean";
    case od::json_type::null: return "null";
  }
  return "a value";
}

// ---------------------------------------------------------------------------------------------
// Scalars

template <class I>
bool ReadInt(od::value& v, I& out, Ctx& c) {
  int64_t x = 0;
  if (v.get_int64().get(x) == simdjson::SUCCESS) {
    if (x < std::numeric_limits<I>::min() || x > std::numeric_limits<I>::max()) {
      return Fail(c, "integer " + std::to_string(x) + " does not fit in " +
                         std::to_string(sizeof(I) * 8) + " bits", Where(v));
    }
    out = static_cast<I>(x);
    return true;
  }
  od::json_type t;
  if (auto e = v.type().get(t)) return FailJson(c, e);
  if (t != od::json_type::number) {
    return Fail(c, std::string(KindName(t)) + " where an integer belongs", Where(v));
  }
  od::number_type nt;
  if (auto e = v.get_number_type().get(nt)) return FailJson(c, e);
  if (nt == od::number_type::unsigned_integer) {
    return Fail(c, "integer too large for " + std::to_string(sizeof(I) * 8) + " bits", Where(v));
  }
  double d = 0;
  if (auto e = v.get_double().get(d)) return FailJson(c, e);
  // 3.0 is taken as 3; 2.5 is a writing mistake that would otherwise be silently cut.
  if (std::trunc(d) != d || d < static_cast<double>(std::numeric_limits<I>::min()) ||
      d > static_cast<double>(std::numeric_limits<I>::max())) {
    return Fail(c, "a fraction where an integer belongs", Where(v));
  }
  out = static_cast<I>(d);
  return true;
}

template <class F>
bool ReadFloat(od::value& v, F& out, Ctx& c) {
  double d = 0;
  if (v.get_double().get(d) == simdjson::SUCCESS) {
    out = static_cast<F>(d);
    return true;
  }
  od::json_type t;
  if (auto e = v.type().get(t)) return FailJson(c, e);
  if (t != od::json_type::number) {
    return Fail(c, std::string(KindName(t)) + " where a number belongs", Where(v));
  }
  od::number_type nt;
  if (v.get_number_type().get(nt) == simdjson::SUCCESS &&
      nt == od::number_type::unsigned_integer) {
    uint64_t u = 0;
    if (v.get_uint64().get(u) == simdjson::SUCCESS) {
      out = static_cast<F>(u);
      return true;
    }
  }
  return FailJson(c, simdjson::NUMBER_ERROR);
}

// A string field; null reads as absent (empty).
bool ReadString(od::value& v, std::string& out, Ctx& c) {
  std::string_view s;
  if (v.get_string().get(s) == simdjson::SUCCESS) {
    out.assign(s.data(), s.size());
    return true;
  }
  od::json_type t;
  if (auto e = v.type().get(t)) return FailJson(c, e);
  if (t == od::json_type::null) {
    bool isNull = false;
    if (auto e = v.is_null().get(isNull)) return FailJson(c, e);
    if (!isNull) return FailJson(c, simdjson::N_ATOM_ERROR);
    out.clear();
    return true;
  }
  if (t == od::json_type::string) return FailJson(c, simdjson::STRING_ERROR);
  return Fail(c, std::string(KindName(t)) + " where a string belongs", Where(v));
}

bool ReadOptString(od::value& v, std::optional<std::string>& out, Ctx& c) {
  std::string s;
  od::json_type t;
  if (auto e = v.type().get(t)) return FailJson(c, e);
  if (t == od::json_type::null) {
    if (!ReadString(v, s, c)) return false;
    out.reset();
    return true;
  }
  if (!ReadString(v, s, c)) return false;
  out = std::move(s);
  return true;
}

// Values of members nobody reads: walked (not just skipped) so that the whole text is checked
// and nesting deeper than maxDepth is refused. The recursion is bounded by maxDepth.
bool SkipValue(od::value& v, Ctx& c, size_t depth) {
  od::json_type t;
  if (auto e = v.type().get(t)) return FailJson(c, e);
  switch (t) {
    case od::json_type::object:
    case od::json_type::array:
      if (depth >= c.options->maxDepth) {
        return Fail(c, "nested deeper than " + std::to_string(c.options->maxDepth) + " levels",
                    Where(v));
      }
      if (t == od::json_type::object) {
        od::object obj;
        if (auto e = v.get_object().get(obj)) return FailJson(c, e);
        for (auto field : obj) {
          std::string_view key;
          if (auto e = field.unescaped_key().get(key)) return FailJson(c, e);
          od::value fv;
          if (auto e = field.value().get(fv)) return FailJson(c, e);
          if (!SkipValue(fv, c, depth + 1)) return false;
        }
      } else {
        od::array arr;
        if (auto e = v.get_array().get(arr)) return FailJson(c, e);
        for (auto item : arr) {
          od::value iv;
          if (auto e = item.get(iv)) return FailJson(c, e);
          if (!SkipValue(iv, c, depth + 1)) return false;
        }
      }
      return true;
    case od::json_type::number: {
      double d;
      if (auto e = v.get_double().get(d)) {
        // Integers beyond 64 bits still are valid JSON numbers.
        uint64_t u;
        if (v.get_uint64().get(u) == simdjson::SUCCESS) return true;
        return FailJson(c, e);
      }
      return true;
    }
    case od::json_type::string: {
      std::string_view s;
      if (auto e = v.get_string().get(s)) return FailJson(c, e);
      return true;
    }
    case od::json_type::boolean: {
      bool b;
      if (auto e = v.get_bool().get(b)) return FailJson(c, e);
      return true;
    }
    case od::json_type::null: {
      bool n = false;
      if (auto e = v.is_null().get(n)) return FailJson(c, e);
      if (!n) return FailJson(c, simdjson::N_ATOM_ERROR);
      return true;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Key tables: the key of each field, matched exactly or, failing that, ignoring letter case.

template <class R>
using FieldReader = bool (*)(od::value&, R&, Ctx&);

template <class R>
struct FieldDef {
  const char* key;
  FieldReader<R> read;
  void (*reset)(R&);  // back to the default before a later member reads the field again
};

template <class R>
class KeyTable {
 public:
  static constexpr size_t kSlots = 128;
  template <size_t N>
  explicit KeyTable(const std::array<FieldDef<R>, N>& defs) : _defs(defs.data()), _count(N) {
    static_assert(N <= 64, "the exact-match mask holds 64 fields");
    _slots.fill(-1);
    for (size_t i = 0; i < N; ++i) {
      size_t h = Hash(defs[i].key) & (kSlots - 1);
      while (_slots[h] >= 0) h = (h + 1) & (kSlots - 1);
      _slots[h] = static_cast<int8_t>(i);
    }
  }
  // The field of a key, or -1; exact tells whether the letters' case matched too.
  int Find(std::string_view key, bool& exact) const {
    size_t h = Hash(key) & (kSlots - 1);
    while (_slots[h] >= 0) {
      const char* k = _defs[_slots[h]].key;
      if (std::strlen(k) == key.size() && KeyEqualsIgnoreCase(k, key)) {
        exact = std::memcmp(k, key.data(), key.size()) == 0;
        return _slots[h];
      }
      h = (h + 1) & (kSlots - 1);
    }
    return -1;
  }
  const FieldDef<R>& Def(int i) const { return _defs[i]; }
  size_t Count() const { return _count; }

 private:
  static size_t Hash(std::string_view s) {
    uint32_t h = 2166136261u;
    for (char ch : s) h = (h ^ static_cast<uint8_t>(Lower(ch))) * 16777619u;
    return h ^ (h >> 15);
  }
  const FieldDef<R>* _defs;
  size_t _count;
  std::array<int8_t, kSlots> _slots;
};

// Reads an object into a record with its key table. An exact key always wins: a member matched
// only ignoring case does not overwrite a field already read by its exact key, and an exact
// member read later overwrites a case-insensitive one.
template <class R>
bool ReadRecord(od::object& obj, R& rec, const KeyTable<R>& table, Ctx& c) {
  uint64_t exactSeen = 0, anySeen = 0;
  for (auto field : obj) {
    std::string_view key;
    if (auto e = field.unescaped_key().get(key)) return FailJson(c, e);
    od::value v;
    if (auto e = field.value().get(v)) return FailJson(c, e);
    bool exact = false;
    int i = table.Find(key, exact);
    if (i < 0) {
      if (c.options->onUnknownMember) {
        std::string p = c.memberPath.empty() ? std::string(key) : c.memberPath + "." + std::string(key);
        c.options->onUnknownMember(p);
      }
      if (!SkipValue(v, c, 1)) {
        PrependKey(c, key);
        return false;
      }
      continue;
    }
    const uint64_t bit = uint64_t{1} << i;
    if (!exact && (exactSeen & bit)) {  // the exact key already gave this field its value
      if (!SkipValue(v, c, 1)) {
        PrependKey(c, key);
        return false;
      }
      continue;
    }
    if (anySeen & bit) table.Def(i).reset(rec);
    anySeen |= bit;
    if (exact) exactSeen |= bit;
    const size_t mark = c.memberPath.size();
    if (c.options->onUnknownMember) {
      if (!c.memberPath.empty()) c.memberPath += '.';
      c.memberPath += key;
    }
    bool ok = table.Def(i).read(v, rec, c);
    if (c.options->onUnknownMember) c.memberPath.resize(mark);
    if (!ok) {
      PrependKey(c, key);
      return false;
    }
  }
  return true;
}

template <class R>
bool ReadObjectValue(od::value& v, R& rec, const KeyTable<R>& table, Ctx& c) {
  od::object obj;
  if (auto e = v.get_object().get(obj)) {
    od::json_type t;
    if (v.type().get(t) == simdjson::SUCCESS && t != od::json_type::object)
      return Fail(c, std::string(KindName(t)) + " where an object belongs", Where(v));
    return FailJson(c, e);
  }
  return ReadRecord(obj, rec, table, c);
}

// A list of records. null reads as absent; a null entry is an error (the screens would index a
// hole in the story).
template <class R>
bool ReadList(od::value& v, std::vector<R>& out, const KeyTable<R>& table, Ctx& c,
              bool* wasNull = nullptr) {
  od::json_type t;
  if (auto e = v.type().get(t)) return FailJson(c, e);
  out.clear();
  if (t == od::json_type::null) {
    bool n = false;
    if (auto e = v.is_null().get(n)) return FailJson(c, e);
    if (!n) return FailJson(c, simdjson::N_ATOM_ERROR);
    if (wasNull) *wasNull = true;
    return true;
  }
  if (wasNull) *wasNull = false;
  if (t != od::json_type::array) {
    return Fail(c, std::string(KindName(t)) + " where a list belongs", Where(v));
  }
  od::array arr;
  if (auto e = v.get_array().get(arr)) return FailJson(c, e);
  size_t index = 0;
  for (auto item : arr) {
    od::value iv;
    if (auto e = item.get(iv)) return FailJson(c, e);
    od::json_type it;
    if (auto e = iv.type().get(it)) return FailJson(c, e);
    if (it != od::json_type::object) {
      Fail(c, std::string(KindName(it)) + " where an object belongs", Where(iv));
      PrependIndex(c, index);
      return false;
    }
    R& rec = out.emplace_back();
    const size_t mark = c.memberPath.size();
    if (c.options->onUnknownMember) c.memberPath += "[" + std::to_string(index) + "]";
    bool ok = ReadObjectValue(iv, rec, table, c);
    if (c.options->onUnknownMember) c.memberPath.resize(mark);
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
bool I32(od::value& v, R& r, Ctx& c) {
  return ReadInt(v, r.*M, c);
}
template <class R, int64_t R::*M>
bool I64(od::value& v, R& r, Ctx& c) {
  return ReadInt(v, r.*M, c);
}
template <class R, float R::*M>
bool F32(od::value& v, R& r, Ctx& c) {
  return ReadFloat(v, r.*M, c);
}
template <class R, double R::*M>
bool F64(od::value& v, R& r, Ctx& c) {
  return ReadFloat(v, r.*M, c);
}
template <class R, std::string R::*M>
bool Str(od::value& v, R& r, Ctx& c) {
  return ReadString(v, r.*M, c);
}
template <class R, class T, T R::*M>
void Reset(R& r) {
  r.*M = T{};
}

#define NZ_I32(R, key, f) FieldDef<R>{key, &I32<R, &R::f>, &Reset<R, int32_t, &R::f>}
#define NZ_I64(R, key, f) FieldDef<R>{key, &I64<R, &R::f>, &Reset<R, int64_t, &R::f>}
#define NZ_F32(R, key, f) FieldDef<R>{key, &F32<R, &R::f>, &Reset<R, float, &R::f>}
#define NZ_F64(R, key, f) FieldDef<R>{key, &F64<R, &R::f>, &Reset<R, double, &R::f>}
#define NZ_STR(R, key, f) FieldDef<R>{key, &Str<R, &R::f>, &Reset<R, std::string, &R::f>}

bool TalkIllust(od::value& v, Talk& t, Ctx& c) { return ReadOptString(v, t.Illust, c); }

const std::array<FieldDef<Talk>, 32> kTalkFields = {{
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
}};
const KeyTable<Talk> kTalkTable(kTalkFields);

bool SectionTalks(od::value& v, Section& s, Ctx& c) {
  return ReadList(v, s.Talks, kTalkTable, c);
}
const std::array<FieldDef<Section>, 4> kSectionFields = {{
    NZ_I32(Section, "section_id", SectionId),
    NZ_STR(Section, "section_name", SectionName),
    FieldDef<Section>{"talk", &SectionTalks, &Reset<Section, std::vector<Talk>, &Section::Talks>},
    NZ_I32(Section, "TurnID", TurnID),
}};
const KeyTable<Section> kSectionTable(kSectionFields);

bool ChapterSections(od::value& v, Chapter& ch, Ctx& c) {
  return ReadList(v, ch.Sections, kSectionTable, c);
}
const std::array<FieldDef<Chapter>, 2> kChapterFields = {{
    NZ_STR(Chapter, "chapter_name", ChapterName),
    FieldDef<Chapter>{"section", &ChapterSections,
                      &Reset<Chapter, std::vector<Section>, &Chapter::Sections>},
}};
const KeyTable<Chapter> kChapterTable(kChapterFields);

const std::array<FieldDef<Status>, 31> kStatusFields = {{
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
    NZ_I64(Status, "admob_ratio", AdmobRatio1),
    NZ_I64(Status, "admob_ratio_2", AdmobRatio2),
    NZ_I64(Status, "admob_ratio_3", AdmobRatio3),
    NZ_I64(Status, "adg_ratio", AdgRatio),
    NZ_I64(Status, "trap_admob_ratio", TrapAdmobRatio1),
    NZ_I64(Status, "trap_admob_ratio_2", TrapAdmobRatio2),
    NZ_I64(Status, "trap_admob_ratio_3", TrapAdmobRatio3),
    NZ_I64(Status, "trap_adg_ratio", TrapAdgRatio),
}};
const KeyTable<Status> kStatusTable(kStatusFields);

const std::array<FieldDef<Trap>, 2> kTrapFields = {{
    NZ_F64(Trap, "avarage", Avarage),
    NZ_F64(Trap, "appear", Appear),
}};
const KeyTable<Trap> kTrapTable(kTrapFields);

// "status" and "status_android": an object, or null for missing.
bool ReadStatus(od::value& v, Status& s, bool& present, Ctx& c) {
  od::json_type t;
  if (auto e = v.type().get(t)) return FailJson(c, e);
  s = Status{};
  if (t == od::json_type::null) {
    bool n = false;
    if (auto e = v.is_null().get(n)) return FailJson(c, e);
    if (!n) return FailJson(c, simdjson::N_ATOM_ERROR);
    present = false;
    return true;
  }
  present = true;
  return ReadObjectValue(v, s, kStatusTable, c);
}

bool RootData(od::value& v, RemoteData& r, Ctx& c) { return ReadList(v, r.Data, kChapterTable, c); }
bool RootDataA(od::value& v, RemoteData& r, Ctx& c) {
  std::vector<Chapter> chapters;
  bool wasNull = false;
  if (!ReadList(v, chapters, kChapterTable, c, &wasNull)) return false;
  if (wasNull) {
    r.Data_a.reset();
  } else {
    r.Data_a = std::move(chapters);
  }
  return true;
}
bool RootStatus(od::value& v, RemoteData& r, Ctx& c) {
  return ReadStatus(v, r.Status, r.HasStatus, c);
}
bool RootStatusA(od::value& v, RemoteData& r, Ctx& c) {
  return ReadStatus(v, r.StatusAndroid, r.HasStatusAndroid, c);
}
bool RootTrap(od::value& v, RemoteData& r, Ctx& c) { return ReadList(v, r.Trap, kTrapTable, c); }
bool RootTrapA(od::value& v, RemoteData& r, Ctx& c) {
  return ReadList(v, r.TrapAndroid, kTrapTable, c);
}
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
    FieldDef<RemoteData>{"data_android", &RootDataA,
                         &Reset<RemoteData, std::optional<std::vector<Chapter>>,
                                &RemoteData::Data_a>},
    FieldDef<RemoteData>{"status", &RootStatus, &ResetStatus},
    FieldDef<RemoteData>{"status_android", &RootStatusA, &ResetStatusA},
    FieldDef<RemoteData>{"trap", &RootTrap,
                         &Reset<RemoteData, std::vector<Trap>, &RemoteData::Trap>},
    FieldDef<RemoteData>{"trap_android", &RootTrapA,
                         &Reset<RemoteData, std::vector<Trap>, &RemoteData::TrapAndroid>},
}};
const KeyTable<RemoteData> kRootTable(kRootFields);

// A SAX consumer that builds nothing: used after a failure to find where the text stops being
// JSON, with nlohmann's precise position and wording. Iterative, so depth costs no stack.
struct Locator : nlohmann::json_sax<nlohmann::json> {
  size_t position = 0;
  std::string what;
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t pos, const std::string&,
                   const nlohmann::detail::exception& ex) override {
    position = pos;
    what = ex.what();
    return false;
  }
};

// "[json.exception.parse_error.101] parse error at line 3, column 5: syntax error ...; last read:
// '...'; expected ..." -> "syntax error ...; expected ...". The echo of the text is dropped: it may
// hold the very bytes that are not UTF-8, and log lines must stay printable.
}  // namespace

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

}  // namespace

// ---------------------------------------------------------------------------------------------

struct ContentReader::Impl {
  od::parser parser;
  simdjson::padded_string copy;
};

ContentReader::ContentReader(ContentReadOptions options)
    : _options(std::move(options)), _impl(std::make_unique<Impl>()) {}
ContentReader::~ContentReader() = default;

namespace {

bool ReadPadded(od::parser& parser, simdjson::padded_string_view text, std::string_view original,
                const ContentReadOptions& options, RemoteData& out, ContentError* error) {
  Ctx c;
  c.base = text.data();
  c.size = text.size();
  c.options = &options;
  RemoteData rec;
  bool ok = [&] {
    od::document doc;
    if (auto e = parser.iterate(text).get(doc)) return FailJson(c, e);
    od::json_type t;
    if (auto e = doc.type().get(t)) return FailJson(c, e);
    if (t != od::json_type::object) {
      return Fail(c, std::string("the content file is ") + KindName(t) + ", not an object",
                  c.base);
    }
    od::object root;
    if (auto e = doc.get_object().get(root)) return FailJson(c, e);
    if (!ReadRecord(root, rec, kRootTable, c)) return false;
    const char* rest = nullptr;
    if (doc.current_location().get(rest) == simdjson::SUCCESS) {
      return Fail(c, "more text after the end of the content", nullptr);
    }
    return true;
  }();
  if (ok) {
    out = std::move(rec);
    return true;
  }
  if (error) {
    ContentError& err = *error;
    err = ContentError{};
    err.message = c.message;
    err.path = c.path;
    if (c.where && c.where >= c.base && c.where <= c.base + c.size) {
      err.offset = static_cast<size_t>(c.where - c.base);
      LineColumn(original, err.offset, err.line, err.column);
    }
    if (c.simdFailure || !c.where) {
      // The text itself is broken: nlohmann's parser names the first place it stops being JSON.
      Locator loc;
      bool accepted = nlohmann::json::sax_parse(original, &loc);
      if (!accepted && !loc.what.empty()) {
        err.message = TidyJsonError(loc.what);
        err.path.clear();
        err.offset = loc.position > 0 ? loc.position - 1 : 0;
        LineColumn(original, err.offset, err.line, err.column);
      }
    }
  }
  return false;
}

}  // namespace

bool ContentReader::Read(std::string_view json, RemoteData& out, ContentError* error) {
  if (json.size() > _options.maxBytes) {
    if (error) {
      *error = ContentError{};
      error->message = "the content file is larger than " + std::to_string(_options.maxBytes) +
                       " bytes";
    }
    return false;
  }
  _impl->copy = simdjson::padded_string(json);
  return ReadPadded(_impl->parser, _impl->copy, json, _options, out, error);
}

bool ContentReader::Read(const std::string& json, RemoteData& out, ContentError* error) {
  if (json.capacity() < json.size() + simdjson::SIMDJSON_PADDING) {
    return Read(std::string_view(json), out, error);
  }
  if (json.size() > _options.maxBytes) return Read(std::string_view(json), out, error);
  simdjson::padded_string_view view(json.data(), json.size(), json.capacity());
  return ReadPadded(_impl->parser, view, json, _options, out, error);
}

bool ReadRemoteData(std::string_view json, RemoteData& out, ContentError* error,
                    const ContentReadOptions& options) {
  ContentReader reader(options);
  return reader.Read(json, out, error);
}

}  // namespace nz

/*
 * Parses small JSON texts and supplies the logging half of the typed reads whose templates sit in
 * the header. Parsing takes two passes: a JsonProbe walk settles syntax and depth, and a tree is
 * built only once that walk succeeds. On a failed read, GetData logs one specific warning and then
 * calls LogFail, which dumps the whole value through the recursive Dump. No state is kept between
 * calls.
 */
#include "content/json_utility.h"

#include "content/content_reader.h"
#include "content/json_probe.h"
#include "engine/log.h"

namespace nz {

namespace {

// Strings are returned raw: dump() would add quotes and, by default, throw on bytes that are not
// UTF-8. Collections give only a word because Dump prints their entries separately.
std::string ValueText(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::string:
      return v.get_ref<const std::string&>();
    case nlohmann::json::value_t::null:
      return "";
    case nlohmann::json::value_t::object:
      return "object";
    case nlohmann::json::value_t::array:
      return "array";
    default:
      return v.dump();
  }
}

std::string TypeOrNull(const nlohmann::json& v) {
  return v.is_null() ? "null" : JsonUtility_QZ::ValueTypeName(v);
}

// Bounds the recursion in Dump, since a tree built in code has not passed ParseSmallJson's depth
// limit.
constexpr size_t kMaxDumpDepth = 64;

void Dump(const nlohmann::json& data, const std::string& left, size_t depth) {
  Log().info("{}", left.empty() ? std::string("===== START =========================")
                                : left + "----- start -------------------------");
  // At the limit the start and end markers are still logged, with "..." in place of the entries.
  if (depth >= kMaxDumpDepth) {
    Log().info("{}  ...", left);
  } else if (data.is_object()) {
    for (auto it = data.begin(); it != data.end(); ++it) {
      Log().info("{}  key[{}] = [{}] {}", left, it.key(), ValueText(*it), TypeOrNull(*it));
      if (it->is_structured()) Dump(*it, left + "    ", depth + 1);
    }
  } else if (data.is_array()) {
    size_t n = 0;
    for (const auto& item : data) {
      Log().info("{}  {} = [{}] {}", left, n, ValueText(item), TypeOrNull(item));
      if (item.is_structured()) Dump(item, left + "    ", depth + 1);
      ++n;
    }
  }
  Log().info("{}", left.empty() ? std::string("====== END ========================")
                                : left + "----- end -------------------------");
}

}  // namespace

bool ParseSmallJson(std::string_view text, nlohmann::json& out, std::string* error,
                    size_t maxDepth) {
  // Cleared first, so an early return cannot leave the caller's previous value in place.
  out = nullptr;
  JsonProbe guard;
  guard.maxDepth = maxDepth;
  if (!nlohmann::json::sax_parse(text, &guard)) {
    if (error) {
      // Tested first because a depth stop comes from a callback returning false, not from
      // parse_error, so position and what are unset.
      if (guard.tooDeep) {
        *error = "nested deeper than " + std::to_string(maxDepth) + " levels";
      } else {
        int line = 0, column = 0;
        // The position is one past the byte: for "[1,]" it is 4, giving offset 3 and column 4.
        // Zero stays zero rather than wrapping round.
        LineColumn(text, guard.position > 0 ? guard.position - 1 : 0, line, column);
        *error = "line " + std::to_string(line) + ", column " + std::to_string(column) + ": " +
                 TidyJsonError(guard.what);
      }
    }
    return false;
  }
  // The final false turns exceptions off, so a failure would come back as a discarded value.
  out = nlohmann::json::parse(text, nullptr, false);
  if (out.is_discarded()) {  // cannot happen after the walk above, but never hand it out
    out = nullptr;
    if (error) *error = "not valid JSON";
    return false;
  }
  return true;
}

// A key whose value is null still counts as present. Only null data is logged; other non-objects
// give false silently.
bool JsonUtility_QZ::IsKeyData(const nlohmann::json& data, const std::string& key) {
  if (data.is_null()) {
    Log().warn("JsonUtility#GetData fail type= key=[{}] e={}", key, "data is null");
    return false;
  }
  return data.is_object() && data.contains(key);
}

void JsonUtility_QZ::DumpLog(const nlohmann::json& data, const std::string& left) {
  // Recovers the depth from the indentation, four characters a level: eight spaces start at depth
  // 2, leaving 62 levels.
  Dump(data, left, left.size() / 4);
}

std::string JsonUtility_QZ::ValueTypeName(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::number_integer:
      return "int64";
    case nlohmann::json::value_t::number_unsigned:  // nlohmann keeps every n >= 0 unsigned
      // 9223372036854775807 is still "int64"; one more is "uint64".
      return value.get<uint64_t>() <= static_cast<uint64_t>(INT64_MAX) ? "int64" : "uint64";
    case nlohmann::json::value_t::number_float:
      return "double";
    case nlohmann::json::value_t::string:
      return "string";
    case nlohmann::json::value_t::boolean:
      return "bool";
    case nlohmann::json::value_t::object:
      return "object";
    case nlohmann::json::value_t::array:
      return "array";
    case nlohmann::json::value_t::binary:
      return "binary";
    case nlohmann::json::value_t::null:
      return "null";
    default:
      return "unknown";
  }
}

void JsonUtility_QZ::WarnNotFound(const std::string& key) {
  Log().warn("JsonUtility#GetData not found key=[{}]", key);
}

// GetData reaches this only for plain primitives, as optionals and reference types accept null.
void JsonUtility_QZ::WarnNull(const std::string& type, const std::string& key) {
  Log().warn("JsonUtility#GetData value is null. needType={} key=[{}]", type, key);
}

void JsonUtility_QZ::WarnNotMatch(const std::string& type, const std::string& valueType,
                                  const std::string& key) {
  Log().warn("JsonUtility#GetData not match type. needType={} valueType={} key=[{}]", type,
             valueType, key);
}

void JsonUtility_QZ::WarnError(const std::string& type, const std::string& key,
                               const std::string& e) {
  Log().warn("JsonUtility#GetData fail type={} key=[{}] e={}", type, key, e);
}

void JsonUtility_QZ::LogFail(const std::string& type, const std::string& key,
                             const nlohmann::json& data) {
  Log().warn("JsonUtility#GetData fail type={}  key=[{}]", type, key);
  // The empty indentation selects the outermost markers and starts the depth count at 0.
  DumpLog(data, "");
}

}  // namespace nz

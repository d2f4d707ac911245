// The small-document parser and JsonUtility_QZ on arbitrary bytes: typed reads of every kind
// fail softly, the dump walks anything that parsed.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "content/json_utility.h"
#include "engine/log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = [] {
    nz::SetLogToStderr(false);
    nz::Log().set_level(spdlog::level::off);
    return true;
  }();
  (void)quiet;
  nlohmann::json doc;
  std::string error;
  // Refused text ends the run here, so the typed reads and the dump below see only a document that
  // parsed.
  if (!nz::ParseSmallJson(std::string_view(reinterpret_cast<const char*>(data), size), doc,
                          &error)) {
    return 0;
  }
  using nz::JsonUtility_QZ;
  std::vector<std::string> keys = {"app_url", "image_url", ""};
  if (doc.is_object()) {
    // Three fixed names plus at most five from the document make eight keys, which bounds the work
    // on a large object: one with 20 members has five of them read.
    for (auto it = doc.begin(); it != doc.end() && keys.size() < 8; ++it) keys.push_back(it.key());
  }
  for (const auto& key : keys) {
    int i;
    int64_t l;
    uint8_t b8;
    bool b;
    double d;
    float f;
    std::string s;
    std::optional<int> oi;
    nlohmann::json j;
    nlohmann::json::object_t o;
    nlohmann::json::array_t a;
    // The results are not checked or used afterwards; only the read itself is exercised. A
    // document that is an array or a plain number still gets here with the three fixed keys, so
    // reads from a non-object are covered too.
    JsonUtility_QZ::GetData(doc, key, i);
    JsonUtility_QZ::GetData(doc, key, l);
    JsonUtility_QZ::GetData(doc, key, b8);
    JsonUtility_QZ::GetData(doc, key, b);
    JsonUtility_QZ::GetData(doc, key, d);
    JsonUtility_QZ::GetData(doc, key, f);
    JsonUtility_QZ::GetData(doc, key, s);
    JsonUtility_QZ::GetData(doc, key, oi);
    JsonUtility_QZ::GetData(doc, key, j);
    JsonUtility_QZ::GetData(doc, key, o);
    JsonUtility_QZ::GetData(doc, key, a);
    JsonUtility_QZ::IsKeyData(doc, key);
  }
  JsonUtility_QZ::DumpLog(doc, "");
  return 0;
}

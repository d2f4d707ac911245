#pragma once
// The preference store: integer and string values under string keys, kept in one SQLite file in
// the data directory. Reading a key never written gives 0 or "", and so does reading an integer
// key as a string or the other way round (the fallback is returned). Each write is committed at
// once (unless asked to defer), so a killed process keeps every finished write. Deferred writes
// are also committed when the store is destroyed. A file that is not a readable store, or a store
// whose table has another layout, is moved aside to path + ".corrupt" and a fresh store started
// (with every value the other layout held that could be read), so progress is saved again.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace nz {

class Prefs {
 public:
  // Opens (creating when needed) the store at path. Empty path: memory only (tests).
  explicit Prefs(const std::string& path);
  ~Prefs();
  Prefs(const Prefs&) = delete;
  Prefs& operator=(const Prefs&) = delete;

  bool Ok() const { return _db != nullptr || _path.empty(); }
  // The values cannot be kept on disk: the store could not be opened, or its last write failed
  // (a full disk, a read-only file). The first failure is logged once; a later write that goes
  // through again is logged too.
  bool CannotKeep() const { return !Ok() || _failing; }
  // Called once each time writes start failing (not again for every failed write).
  void SetFailureObserver(std::function<void()> fn) { _onFailure = std::move(fn); }

  int64_t GetInt(const std::string& key, int64_t fallback = 0) const;
  std::string GetString(const std::string& key, const std::string& fallback = "") const;
  bool HasKey(const std::string& key) const;

  // flush=false keeps the value in memory until the next Flush() or flushed write.
  void SetInt(const std::string& key, int64_t value, bool flush = true);
  void SetString(const std::string& key, const std::string& value, bool flush = true);
  void DeleteKey(const std::string& key);
  void DeleteAll();
  void Flush();

  // Hook for the trace: called after every SetInt/SetString with the key and the value as text
  // (integers in decimal). Deletions are not reported.
  void SetWriteObserver(std::function<void(const std::string&, const std::string&)> fn) {
    _observer = std::move(fn);
  }

 private:
  struct Value {
    bool isInt = true;
    int64_t i = 0;
    std::string s;
    bool dirty = false;
  };
  static constexpr int kUnexpectedLayout = -1;  // from Open: a store, but not of this layout
  int Open();  // SQLite result code, or kUnexpectedLayout
  bool HasOwnLayout();
  void SalvageOtherLayout();  // fills _cache with what the other layout holds
  void CloseDb();
  void Write(const std::string& key, const Value& v, bool flush);
  bool Exec(const char* sql);
  // A write that failed (what: SQLite's reason): logged and told the first time only.
  void WriteFailed(const std::string& what);
  void WriteWent();
  bool _failing = false;
  std::function<void()> _onFailure;
  std::string _path;
  sqlite3* _db = nullptr;
  sqlite3_stmt* _upsert = nullptr;
  std::unordered_map<std::string, Value> _cache;
  std::function<void(const std::string&, const std::string&)> _observer;
};

}  // namespace nz

#include "engine/prefs.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "engine/log.h"

namespace nz {

namespace {
// These numbers are stored in the type column, so changing them would misread existing files.
constexpr int kTypeInt = 0;
constexpr int kTypeText = 1;
}  // namespace

Prefs::Prefs(const std::string& path) : _path(path) {
  // Without a path nothing is opened, and values live in memory only.
  if (_path.empty()) return;
  int rc = Open();
  if (rc == kUnexpectedLayout) {
    // A store of another layout can be read but never written: every later save would fail.
    // What it holds is kept, the file set aside, and a fresh store holds the values from now on.
    auto kept = std::move(_cache);
    // A moved-from map has no guaranteed content; clearing it gives the second Open an empty cache
    // to load into.
    _cache.clear();
    std::string aside = _path + ".corrupt";
    // On POSIX, rename replaces an earlier .corrupt file, so only the latest one is kept.
    if (std::rename(_path.c_str(), aside.c_str()) == 0) {
      // The rename moves the main file only. A leftover log or shared-memory file under the old
      // name would be taken as belonging to the new database.
      std::remove((_path + "-wal").c_str());
      std::remove((_path + "-shm").c_str());
      if (Open() == SQLITE_OK) {
        for (auto& [k, v] : kept) {
          // Flush skips clean entries, so without this mark the salvaged values would not reach
          // the new file.
          v.dirty = true;
          _cache[k] = std::move(v);
        }
        Flush();
        Log().error(
            "Preference store {} had an unexpected table layout; moved to {} and started afresh "
            "with the {} values it held",
            _path, aside, kept.size());
      }
    }
    // Open closes the handle on each of its failures, so a null _db here means there is no usable
    // store.
    if (!_db) Log().error("Preference store {} unavailable; preferences kept in memory", _path);
    return;
  }
  if (rc == SQLITE_OK) return;
  // A file that is not a store (or a damaged one) would otherwise block every later save: keep it
  // for inspection and start afresh. Other failures (a locked or read-only file) leave it alone.
  if ((rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT) && ::access(_path.c_str(), F_OK) == 0) {
    std::string aside = _path + ".corrupt";
    if (std::rename(_path.c_str(), aside.c_str()) == 0) {
      std::remove((_path + "-wal").c_str());
      std::remove((_path + "-shm").c_str());
      Log().error("Preference store {} unreadable; moved to {}", _path, aside);
      // The path is free now, so this creates an empty store. Nothing is carried over, since the
      // failed Open left the cache empty.
      Open();
    }
  }
  if (!_db) Log().error("Preference store {} unavailable; preferences kept in memory", _path);
}

Prefs::~Prefs() {
  // Deferred sets are written here, which must come before CloseDb drops the handle and the
  // prepared statement.
  Flush();
  CloseDb();
}

bool Prefs::Exec(const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(_db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    Log().error("Preference store: {} ({})", err ? err : sqlite3_errmsg(_db), sql);
    // SQLite allocates the message, so it goes back through sqlite3_free, which accepts null.
    sqlite3_free(err);
    return false;
  }
  return true;
}

// On SQLITE_OK the handle, the upsert statement and the cache are ready. On any other result the
// database is closed, and only kUnexpectedLayout may leave values in the cache, for the
// constructor to carry over.
int Prefs::Open() {
  int rc =
      sqlite3_open_v2(_path.c_str(), &_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    Log().error("Cannot open preference store {}: {}", _path, _db ? sqlite3_errmsg(_db) : "");
    // SQLite usually hands out a handle even when opening fails, and it still has to be closed.
    CloseDb();
    return rc;
  }
  // Waits up to two seconds for another connection's lock before giving up as busy.
  sqlite3_busy_timeout(_db, 2000);
  // WAL with a full sync per commit: a finished write survives a killed process and a power cut.
  bool ok = Exec("PRAGMA journal_mode=WAL") && Exec("PRAGMA synchronous=FULL") &&
            Exec(
                "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, "
                "type INTEGER NOT NULL, int_value INTEGER, text_value TEXT)");
  // CREATE TABLE IF NOT EXISTS also succeeds when a prefs table of a different shape is present,
  // so the shape needs its own check.
  if (ok && !HasOwnLayout()) {
    SalvageOtherLayout();
    CloseDb();
    return kUnexpectedLayout;
  }
  if (ok) {
    ok = sqlite3_prepare_v2(_db,
                            "INSERT OR REPLACE INTO prefs (key, type, int_value, text_value) "
                            "VALUES (?1, ?2, ?3, ?4)",
                            -1, &_upsert, nullptr) == SQLITE_OK;
  }
  if (ok) {
    sqlite3_stmt* q = nullptr;
    ok = sqlite3_prepare_v2(_db, "SELECT key, type, int_value, text_value FROM prefs", -1, &q,
                            nullptr) == SQLITE_OK;
    int step = SQLITE_ROW;
    while (ok && (step = sqlite3_step(q)) == SQLITE_ROW) {
      const auto* k = reinterpret_cast<const char*>(sqlite3_column_text(q, 0));
      if (!k) continue;
      Value v;
      // Any type other than kTypeText counts as an integer.
      v.isInt = sqlite3_column_int(q, 1) != kTypeText;
      if (v.isInt) {
        v.i = sqlite3_column_int64(q, 2);
      } else if (const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(q, 3))) {
        v.s.assign(t, static_cast<size_t>(sqlite3_column_bytes(q, 3)));
      }
      _cache[std::string(k, static_cast<size_t>(sqlite3_column_bytes(q, 0)))] = std::move(v);
    }
    // A loop ended by an error instead of SQLITE_DONE means a partial read, which must not pass
    // for the full set.
    ok = ok && step == SQLITE_DONE;
    sqlite3_finalize(q);
  }
  if (ok) return SQLITE_OK;
  // Opening does not read the file's content, so a file that is no database typically shows up
  // here, after the first statement failed. The code must be taken before CloseDb frees the
  // handle.
  rc = sqlite3_errcode(_db);
  Log().error("Cannot read preference store {}: {}", _path, sqlite3_errmsg(_db));
  CloseDb();
  _cache.clear();
  // Keeps the caller from seeing success together with a closed database.
  return rc == SQLITE_OK ? SQLITE_ERROR : rc;
}

namespace {
// The columns of the prefs table (or view) as (name, declared type, primary-key position).
std::vector<std::tuple<std::string, std::string, int>> Columns(sqlite3* db) {
  std::vector<std::tuple<std::string, std::string, int>> out;
  sqlite3_stmt* q = nullptr;
  if (sqlite3_prepare_v2(db, "PRAGMA table_info(prefs)", -1, &q, nullptr) != SQLITE_OK) return out;
  while (sqlite3_step(q) == SQLITE_ROW) {
    auto text = [&](int i) {
      const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(q, i));
      return t ? std::string(t) : std::string();
    };
    // Fields 1, 2 and 5 of table_info are the name, declared type and primary-key position, which
    // counts from 1 and is 0 for columns outside the key.
    out.emplace_back(text(1), text(2), sqlite3_column_int(q, 5));
  }
  sqlite3_finalize(q);
  return out;
}

std::string LowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}
}  // namespace

bool Prefs::HasOwnLayout() {
  // Exactly the table this store writes: a key that is the primary key, and the three value
  // columns. Anything else (a view, a missing column, a key that is not unique) cannot take
  // the store's writes.
  sqlite3_stmt* q = nullptr;
  bool isTable = false;
  if (sqlite3_prepare_v2(_db, "SELECT type FROM sqlite_master WHERE name = 'prefs'", -1, &q,
                         nullptr) == SQLITE_OK &&
      sqlite3_step(q) == SQLITE_ROW) {
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(q, 0));
    isTable = t && std::string(t) == "table";
  }
  sqlite3_finalize(q);
  if (!isTable) return false;
  // Order counts as well as names and types. A primary key over key and type would give type
  // position 2 instead of 0 and be rejected.
  auto cols = Columns(_db);
  const std::vector<std::tuple<std::string, std::string, int>> want = {
      {"key", "text", 1}, {"type", "integer", 0}, {"int_value", "integer", 0},
      {"text_value", "text", 0}};
  if (cols.size() != want.size()) return false;
  for (size_t i = 0; i < want.size(); ++i) {
    if (LowerAscii(std::get<0>(cols[i])) != std::get<0>(want[i]) ||
        LowerAscii(std::get<1>(cols[i])) != std::get<1>(want[i]) ||
        std::get<2>(cols[i]) != std::get<2>(want[i]))
      return false;
  }
  return true;
}

void Prefs::SalvageOtherLayout() {
  // Whatever pairs of a key and a value can be read: a "key" column with "int_value" /
  // "text_value" (and "type" when there), or a single "value" column taken by its stored kind.
  _cache.clear();
  bool hasKey = false, hasType = false, hasInt = false, hasText = false, hasValue = false;
  for (auto& [name, type, pk] : Columns(_db)) {
    std::string n = LowerAscii(name);
    hasKey |= n == "key";
    hasType |= n == "type";
    hasInt |= n == "int_value";
    hasText |= n == "text_value";
    hasValue |= n == "value";
  }
  if (!hasKey) return;
  // NULL stands in for absent columns so that the indexes 0 to 4 below stay fixed. A table with
  // only key and value is read by "SELECT key, NULL, NULL, NULL, value FROM prefs".
  std::string sql = std::string("SELECT key, ") + (hasType ? "type" : "NULL") + ", " +
                    (hasInt ? "int_value" : "NULL") + ", " + (hasText ? "text_value" : "NULL") +
                    ", " + (hasValue ? "value" : "NULL") + " FROM prefs";
  sqlite3_stmt* q = nullptr;
  if (sqlite3_prepare_v2(_db, sql.c_str(), -1, &q, nullptr) != SQLITE_OK) return;
  while (sqlite3_step(q) == SQLITE_ROW) {
    const auto* k = reinterpret_cast<const char*>(sqlite3_column_text(q, 0));
    if (!k) continue;
    Value v;
    auto textOf = [&](int i) {
      const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(q, i));
      return t ? std::string(t, static_cast<size_t>(sqlite3_column_bytes(q, i))) : std::string();
    };
    // An integer in the type column decides first, then whichever of int_value, text_value and
    // value is the first not null. A row with no type and int_value 5 becomes the integer 5.
    if (sqlite3_column_type(q, 1) == SQLITE_INTEGER) {
      v.isInt = sqlite3_column_int(q, 1) != kTypeText;
    } else if (sqlite3_column_type(q, 2) != SQLITE_NULL) {
      v.isInt = true;
    } else if (sqlite3_column_type(q, 3) != SQLITE_NULL) {
      v.isInt = false;
    } else if (sqlite3_column_type(q, 4) != SQLITE_NULL) {
      // Only a stored integer stays one; other kinds are kept as text, so a real 1.5 becomes
      // "1.5".
      v.isInt = sqlite3_column_type(q, 4) == SQLITE_INTEGER;
      if (v.isInt) {
        v.i = sqlite3_column_int64(q, 4);
      } else {
        v.s = textOf(4);
      }
      _cache[std::string(k, static_cast<size_t>(sqlite3_column_bytes(q, 0)))] = std::move(v);
      continue;
    } else {
      continue;  // a key with no value to keep
    }
    if (v.isInt) {
      v.i = sqlite3_column_int64(q, 2);
    } else {
      v.s = textOf(3);
    }
    // Keys need not be unique in a foreign table; the last row read wins.
    _cache[std::string(k, static_cast<size_t>(sqlite3_column_bytes(q, 0)))] = std::move(v);
  }
  sqlite3_finalize(q);
}

void Prefs::CloseDb() {
  // Statements must go first, because sqlite3_close refuses a connection that still has one.
  // Nulling both pointers makes a second call do nothing.
  sqlite3_finalize(_upsert);
  _upsert = nullptr;
  if (_db) sqlite3_close(_db);
  _db = nullptr;
}

int64_t Prefs::GetInt(const std::string& key, int64_t fallback) const {
  auto it = _cache.find(key);
  // Kinds are not converted: a key holding the string "5" gives the fallback here, although HasKey
  // is true for it.
  return it != _cache.end() && it->second.isInt ? it->second.i : fallback;
}

std::string Prefs::GetString(const std::string& key, const std::string& fallback) const {
  auto it = _cache.find(key);
  return it != _cache.end() && !it->second.isInt ? it->second.s : fallback;
}

bool Prefs::HasKey(const std::string& key) const { return _cache.count(key) > 0; }

void Prefs::SetInt(const std::string& key, int64_t value, bool flush) {
  Value v;
  v.isInt = true;
  v.i = value;
  Write(key, v, flush);
  // The observer runs after the write, so it finds the new value in the cache. It is called for
  // unchanged values too.
  if (_observer) _observer(key, std::to_string(value));
}

void Prefs::SetString(const std::string& key, const std::string& value, bool flush) {
  Value v;
  v.isInt = false;
  v.s = value;
  Write(key, v, flush);
  if (_observer) _observer(key, value);
}

void Prefs::Write(const std::string& key, const Value& v, bool flush) {
  Value& slot = _cache[key];
  slot = v;
  // Set after the copy, which would otherwise overwrite the flag with that of v.
  slot.dirty = true;
  // This writes every dirty entry, including earlier deferred ones, not just this key.
  if (flush) Flush();
}

void Prefs::Flush() {
  if (!_db) {
    for (auto& [k, v] : _cache) v.dirty = false;
    return;
  }
  bool any = false;
  for (const auto& [k, v] : _cache) any = any || v.dirty;
  if (!any) return;
  // One transaction for everything deferred: one sync, and all of it or none after a crash.
  // Failures are not logged here one by one: a full disk fails every write of the session.
  if (sqlite3_exec(_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
    WriteFailed(sqlite3_errmsg(_db));
    return;
  }
  bool ok = true;
  std::string why;
  for (const auto& [k, v] : _cache) {
    if (!v.dirty) continue;
    sqlite3_reset(_upsert);
    sqlite3_bind_text(_upsert, 1, k.data(), static_cast<int>(k.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(_upsert, 2, v.isInt ? kTypeInt : kTypeText);
    if (v.isInt) {
      sqlite3_bind_int64(_upsert, 3, v.i);
      sqlite3_bind_null(_upsert, 4);
    } else {
      sqlite3_bind_null(_upsert, 3);
      sqlite3_bind_text(_upsert, 4, v.s.data(), static_cast<int>(v.s.size()), SQLITE_TRANSIENT);
    }
    if (sqlite3_step(_upsert) != SQLITE_DONE) {
      why = "cannot write " + k + ": " + sqlite3_errmsg(_db);
      ok = false;
      break;
    }
  }
  sqlite3_reset(_upsert);
  if (ok && sqlite3_exec(_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
    why = sqlite3_errmsg(_db);
    ok = false;
  }
  if (ok) {
    for (auto& [k, v] : _cache) v.dirty = false;
    WriteWent();
    return;
  }
  // Still dirty: the next flush tries again. SQLite may already have rolled back by itself (a
  // full disk does), and then there is no transaction left to end.
  if (!sqlite3_get_autocommit(_db)) sqlite3_exec(_db, "ROLLBACK", nullptr, nullptr, nullptr);
  WriteFailed(why);
}

void Prefs::WriteFailed(const std::string& what) {
  if (_failing) return;
  _failing = true;
  Log().error("Preference store {}: progress cannot be kept ({})", _path, what);
  if (_onFailure) _onFailure();
}

void Prefs::WriteWent() {
  if (!_failing) return;
  _failing = false;
  Log().info("Preference store {}: progress is kept again", _path);
}

void Prefs::DeleteKey(const std::string& key) {
  _cache.erase(key);
  if (!_db) return;
  sqlite3_stmt* del = nullptr;
  if (sqlite3_prepare_v2(_db, "DELETE FROM prefs WHERE key = ?1", -1, &del, nullptr) == SQLITE_OK) {
    sqlite3_bind_text(del, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(del) != SQLITE_DONE)
      WriteFailed("cannot delete " + key + ": " + sqlite3_errmsg(_db));
  }
  sqlite3_finalize(del);
}

void Prefs::DeleteAll() {
  // Deferred sets vanish with the cache. The observer is not told of deletions, here or in
  // DeleteKey.
  _cache.clear();
  if (_db) Exec("DELETE FROM prefs");
}

}  // namespace nz

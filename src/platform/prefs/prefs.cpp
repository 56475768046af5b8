// The preference store on SQLite: one table of typed keys, every write its own committed transaction.
#include "platform/prefs.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <set>

#include "platform/log.h"

namespace ql {

namespace {

// Keeps typed preferences in one SQLite table, on disk or in memory, and serves reads and writes
// through three prepared statements that live as long as the connection. Public calls take the one
// mutex, then bind, step and reset a statement, so a statement and its error text belong to one
// caller at a time. Opening checks a file before changing it; a busy file is left in place,
// another unusable one is renamed and replaced, and memory is the last resort. Runtime failures
// are logged rather than thrown, and reads then give the caller's fallback.
constexpr const char* kTypeInt = "int";
constexpr const char* kTypeFloat = "float";
constexpr const char* kTypeString = "string";
constexpr int kBusyTimeoutMs = 2000;

// Uses lstat, so a symbolic link counts as existing even when its target is gone, and moveAside
// will not rename over it.
bool pathExists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// An SQLite file: URI naming path, with the bytes a URI treats specially escaped.
std::string fileUri(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file:";
  for (const unsigned char c : path) {
    if (c == '%' || c == '?' || c == '#' || c < 0x21 || c >= 0x7f) {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    } else {
      uri += static_cast<char>(c);
    }
  }
  return uri;
}

// Why a file could not be used as the store. Busy means another process holds it: that file is
// fine and must not be moved aside.
struct OpenFailure {
  bool busy = false;
  std::string reason;
};

}  // namespace

struct Prefs::Impl {
  mutable std::mutex mutex;
  sqlite3* db = nullptr;
  std::string path;       // the file in use; empty while in memory
  bool readOnly = false;  // path could only be read: db is an in-memory copy of it
  sqlite3_stmt* getStmt = nullptr;
  sqlite3_stmt* putStmt = nullptr;
  sqlite3_stmt* delStmt = nullptr;

  ~Impl() { closeDb(); }

  void closeDb() {
    for (sqlite3_stmt** s : {&getStmt, &putStmt, &delStmt}) {
      sqlite3_finalize(*s);
      *s = nullptr;
    }
    if (db) sqlite3_close_v2(db);
    db = nullptr;
    path.clear();
    readOnly = false;
  }

  // The last failure's text; "busy: ..." when another connection holds a lock.
  std::string lastError() const {
    // Extended codes are on, so the low byte is what names the error class: SQLITE_BUSY_SNAPSHOT
    // is 517, and 517 & 0xff gives 5, SQLITE_BUSY. openDb's fail recognises the "busy: " prefix,
    // so the two must change together.
    const int code = sqlite3_errcode(db) & 0xff;
    const std::string text = sqlite3_errmsg(db);
    return code == SQLITE_BUSY || code == SQLITE_LOCKED ? "busy: " + text : text;
  }

  bool exec(const char* sql, std::string* error) {
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK && error) *error = lastError();
    return rc == SQLITE_OK;
  }

  // Needs the table to exist, since SQLite resolves names while compiling. If one statement fails,
  // those already compiled stay in their fields for closeDb to finalize.
  bool prepare(std::string* error) {
    const char* sqls[] = {
        "SELECT type, value FROM prefs WHERE key = ?1",
        ("INSERT INTO prefs(key, type, value) VALUES(?1, ?2, ?3) "
         "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value"),
        "DELETE FROM prefs WHERE key = ?1",
    };
    // Same order as sqls: the index alone pairs a text with its field.
    sqlite3_stmt** targets[] = {&getStmt, &putStmt, &delStmt};
    for (int i = 0; i < 3; ++i) {
      if (sqlite3_prepare_v3(db, sqls[i], -1, SQLITE_PREPARE_PERSISTENT, targets[i], nullptr) != SQLITE_OK) {
        *error = lastError();
        return false;
      }
    }
    return true;
  }

  // The table must be exactly ours: a file holding some other database is not a store.
  bool checkSchema(std::string* error) {
    sqlite3_stmt* s = nullptr;
    std::set<std::string> tables;
    if (sqlite3_prepare_v2(db, "SELECT name FROM sqlite_schema WHERE type = 'table'", -1, &s, nullptr) != SQLITE_OK) {
      *error = lastError();
      return false;
    }
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW)
      tables.insert(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    sqlite3_finalize(s);
    // Only SQLITE_DONE means the list is complete. Without this test a read error on the first
    // step would leave tables empty and pass for a new file.
    if (rc != SQLITE_DONE) {
      *error = lastError();
      return false;
    }
    if (tables.empty()) return true;  // a new file
    if (tables.count("prefs") == 0) {
      *error = "wrong schema: no prefs table";
      return false;
    }
    std::set<std::string> columns;
    if (sqlite3_prepare_v2(db, "SELECT name, pk FROM pragma_table_info('prefs')", -1, &s, nullptr) != SQLITE_OK) {
      *error = lastError();
      return false;
    }
    bool keyIsPrimary = false;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
      const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
      columns.insert(name);
      // pk is the column's 1-based place in the primary key, 0 when it is not part of it. The
      // upsert's ON CONFLICT(key) depends on this key being unique.
      if (name == "key" && sqlite3_column_int(s, 1) == 1) keyIsPrimary = true;
    }
    sqlite3_finalize(s);
    if (rc != SQLITE_DONE) {
      *error = lastError();
      return false;
    }
    // Compared as sets, so column order doesn't matter, but a missing or additional column rejects
    // the file.
    if (columns != std::set<std::string>{"key", "type", "value"} || !keyIsPrimary) {
      *error = "wrong schema: prefs table has other columns";
      return false;
    }
    return true;
  }

  bool checkIntegrity(std::string* error) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr) != SQLITE_OK) {
      *error = lastError();
      return false;
    }
    std::string first;
    // A sound database yields the single row "ok"; otherwise each row describes a problem, and the
    // first is enough for the log.
    int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) {
      const unsigned char* t = sqlite3_column_text(s, 0);
      first = t ? reinterpret_cast<const char*>(t) : "";
    } else {
      *error = lastError();
      sqlite3_finalize(s);
      return false;
    }
    sqlite3_finalize(s);
    if (first != "ok") {
      *error = "integrity check failed: " + first;
      return false;
    }
    return true;
  }

  // Opens file (":memory:" for none) and makes it a working store, or says why not.
  bool openDb(const std::string& file, OpenFailure* failure) {
    std::string error;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    int rc = sqlite3_open_v2(file.c_str(), &db, flags, nullptr);
    auto fail = [&](std::string reason) {
      failure->busy = reason.rfind("busy:", 0) == 0;
      failure->reason = std::move(reason);
      closeDb();
      return false;
    };
    if (rc != SQLITE_OK) return fail(db ? lastError() : std::string(sqlite3_errstr(rc)));
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    sqlite3_extended_result_codes(db, 1);
    if (sqlite3_db_readonly(db, "main") == 1) return fail("the file is read-only");
    // Checked before anything is written, so a file that is not ours is moved aside untouched.
    if (!checkIntegrity(&error)) return fail(error);
    if (!checkSchema(&error)) return fail(error);
    // WAL with FULL sync: a commit is on disk when the call returns, and a kill during a write
    // leaves the previous commit intact.
    if (file != ":memory:" && !exec("PRAGMA journal_mode=WAL", &error)) return fail(error);
    if (!exec("PRAGMA synchronous=FULL", &error)) return fail(error);
    if (!exec("CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY NOT NULL, type TEXT NOT NULL, value)", &error))
      return fail(error);
    if (!prepare(&error)) return fail(error);
    path = file == ":memory:" ? std::string() : file;
    return true;
  }

  // Opens file read-only and, when it is a sound store, copies it into a fresh in-memory store
  // (which this run then reads and writes). False with *reason otherwise; the memory store is
  // not opened then.
  bool openReadOnlyCopy(const std::string& file, std::string* reason) {
    sqlite3* source = nullptr;
    auto done = [&](bool ok, std::string why) {
      if (!ok && reason) *reason = std::move(why);
      if (source) sqlite3_close_v2(source);
      return ok;
    };
    // A write-ahead-log store needs its shared-memory file to be read; in a folder where that
    // cannot be made, the file is read as immutable (it is copied once, at once).
    int rc = SQLITE_ERROR;
    for (const char* query : {"?mode=ro", "?mode=ro&immutable=1"}) {
      if (source) sqlite3_close_v2(source);
      source = nullptr;
      const std::string uri = fileUri(file) + query;
      rc = sqlite3_open_v2(uri.c_str(), &source, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_FULLMUTEX,
                           nullptr);
      if (rc == SQLITE_OK) rc = sqlite3_exec(source, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr);
      if (rc == SQLITE_OK) break;
    }
    if (rc != SQLITE_OK) return done(false, source ? sqlite3_errmsg(source) : sqlite3_errstr(rc));
    sqlite3_busy_timeout(source, kBusyTimeoutMs);
    // The checks run on the file itself, through the same code as for a writable one.
    sqlite3* const saved = db;
    db = source;
    std::string error;
    const bool sound = checkIntegrity(&error) && checkSchema(&error);
    db = saved;
    if (!sound) return done(false, error);
    OpenFailure failure;
    if (!openDb(":memory:", &failure)) return done(false, failure.reason);
    sqlite3_backup* backup = sqlite3_backup_init(db, "main", source, "main");
    rc = backup ? sqlite3_backup_step(backup, -1) : SQLITE_ERROR;
    const std::string backupError = sqlite3_errmsg(db);
    if (backup) sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) {
      closeDb();
      return done(false, "copy failed: " + backupError);
    }
    // The copy replaced the schema the statements were prepared against.
    for (sqlite3_stmt** s : {&getStmt, &putStmt, &delStmt}) {
      sqlite3_finalize(*s);
      *s = nullptr;
    }
    if (!exec("CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY NOT NULL, type TEXT NOT NULL, value)", &error) ||
        !prepare(&error)) {
      closeDb();
      return done(false, error);
    }
    path = file;
    readOnly = true;
    return done(true, {});
  }

  void openMemory() {
    OpenFailure failure;
    if (!openDb(":memory:", &failure))
      log::error("Preference store: cannot create an in-memory store: " + failure.reason);
  }

  // Moves file (and its journal) to FILE.corrupt-N; returns the new name, empty on failure.
  static std::string moveAside(const std::string& file) {
    // Takes the first free number, so earlier copies are kept: with prefs.db.corrupt-1 present,
    // the file becomes prefs.db.corrupt-2 and its log prefs.db.corrupt-2-wal. SQLite finds a log
    // by the database's name plus "-wal", so both names must change alike. The connection must be
    // closed before this runs.
    for (int n = 1; n < 10000; ++n) {
      const std::string target = file + ".corrupt-" + std::to_string(n);
      if (pathExists(target)) continue;
      if (std::rename(file.c_str(), target.c_str()) != 0) return {};
      // A stale write-ahead log would be replayed into the fresh store, so it goes along.
      const std::string wal = file + "-wal";
      if (pathExists(wal)) std::rename(wal.c_str(), (target + "-wal").c_str());
      std::remove((file + "-shm").c_str());
      std::remove((file + "-journal").c_str());
      return target;
    }
    return {};
  }

  void reportWriteFailure(const std::string& what, const std::string& key) {
    log::error("Preference store " + (path.empty() ? std::string("(memory)") : path) + ": " + what + " of \"" + key +
               "\" failed: " + sqlite3_errmsg(db));
  }

  // Runs a prepared write statement; one statement in autocommit is one committed transaction.
  bool runWrite(sqlite3_stmt* s, const std::string& what, const std::string& key) {
    const bool ok = sqlite3_step(s) == SQLITE_DONE;
    if (!ok) reportWriteFailure(what, key);
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    return ok;
  }

  // The caller holds the mutex.
  bool putLocked(const std::string& key, const char* type, auto bindValue) {
    if (!db) return false;
    sqlite3_bind_text(putStmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(putStmt, 2, type, -1, SQLITE_STATIC);
    bindValue(putStmt);
    return runWrite(putStmt, "write", key);
  }

  bool put(const std::string& key, const char* type, auto bindValue) {
    std::lock_guard lock(mutex);
    return putLocked(key, type, bindValue);
  }

  // Looks key up; calls read(stmt) with the row when its type matches, returns whether it did.
  template <class F>
  bool get(const std::string& key, const char* type, F read) const {
    std::lock_guard lock(mutex);
    if (!db) return false;
    sqlite3_stmt* s = getStmt;
    sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    bool found = false;
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) {
      const unsigned char* t = sqlite3_column_text(s, 0);
      if (t && (type == nullptr || std::strcmp(reinterpret_cast<const char*>(t), type) == 0)) {
        // read must take what it needs now: column pointers become invalid at the reset below.
        read(s);
        found = true;
      }
    } else if (rc != SQLITE_DONE) {
      log::error("Preference store " + path + ": read of \"" + key + "\" failed: " + sqlite3_errmsg(db));
    }
    // Without the reset the read transaction would stay open after the call.
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    return found;
  }
};

Prefs::Prefs() : impl_(std::make_unique<Impl>()) { impl_->openMemory(); }

// Defined here because unique_ptr needs the complete Impl to delete it.
Prefs::~Prefs() = default;

void Prefs::open(const std::string& path) {
  std::lock_guard lock(impl_->mutex);
  impl_->closeDb();
  if (path.empty()) {
    impl_->openMemory();
    return;
  }
  OpenFailure failure;
  if (impl_->openDb(path, &failure)) return;
  // A sound file that only cannot be written (a read-only file, folder or disk) keeps what it
  // holds: it is served from a copy rather than moved aside or ignored.
  if (!failure.busy && pathExists(path)) {
    std::string why;
    if (impl_->openReadOnlyCopy(path, &why)) {
      log::error("Preference store " + path + " cannot be written (" + failure.reason +
                 "); this run serves what it holds and keeps its changes in memory");
      return;
    }
    failure.reason += "; read-only: " + why;
  }
  if (failure.busy) {
    log::error("Preference store " + path + " is in use by another process (" + failure.reason +
               "); this run keeps its preferences in memory");
    impl_->openMemory();
    return;
  }
  const std::string aside = pathExists(path) ? Impl::moveAside(path) : std::string();
  if (!aside.empty()) {
    log::error("Preference store " + path + " is unusable (" + failure.reason + "); moved it to " + aside +
               " and started a fresh store");
    OpenFailure again;
    if (impl_->openDb(path, &again)) return;
    failure = again;
  }
  log::error("Preference store " + path + " cannot be opened (" + failure.reason +
             "); this run keeps its preferences in memory");
  impl_->openMemory();
}

void Prefs::close() {
  std::lock_guard lock(impl_->mutex);
  impl_->closeDb();
  impl_->openMemory();
}

const std::string& Prefs::path() const { return impl_->path; }

int Prefs::getInt(const std::string& key, int fallback) const {
  int value = fallback;
  impl_->get(key, kTypeInt, [&](sqlite3_stmt* s) {
    const sqlite3_int64 v = sqlite3_column_int64(s, 1);
    // A stored integer outside int's range gives the fallback instead of a truncated number: with
    // 32-bit int, 3000000000 exceeds 2147483647.
    if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max()) value = static_cast<int>(v);
  });
  return value;
}

float Prefs::getFloat(const std::string& key, float fallback) const {
  float value = fallback;
  impl_->get(key, kTypeFloat, [&](sqlite3_stmt* s) {
    // SQLite keeps NaN as NULL.
    value = sqlite3_column_type(s, 1) == SQLITE_NULL ? std::numeric_limits<float>::quiet_NaN()
                                                     : static_cast<float>(sqlite3_column_double(s, 1));
  });
  return value;
}

std::string Prefs::getString(const std::string& key, const std::string& fallback) const {
  std::string value = fallback;
  impl_->get(key, kTypeString, [&](sqlite3_stmt* s) {
    // Pointer and byte count together keep embedded zero bytes. An empty value may come back as a
    // null pointer, which becomes an empty string, not the fallback.
    const void* blob = sqlite3_column_blob(s, 1);
    const int n = sqlite3_column_bytes(s, 1);
    value.assign(blob ? static_cast<const char*>(blob) : "", blob ? static_cast<std::size_t>(n) : 0);
  });
  return value;
}

bool Prefs::readOnly() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->readOnly;
}

bool Prefs::setInt(const std::string& key, int value) {
  return impl_->put(key, kTypeInt, [&](sqlite3_stmt* s) { sqlite3_bind_int64(s, 3, value); });
}

bool Prefs::setInts(std::span<const std::pair<std::string, int>> values) {
  std::lock_guard lock(impl_->mutex);
  if (!impl_->db) return false;
  std::string error;
  if (!impl_->exec("BEGIN IMMEDIATE", &error)) {
    log::error("Preference store " + impl_->path + ": a write of several keys could not begin: " + error);
    return false;
  }
  for (const auto& entry : values) {
    const int value = entry.second;
    if (!impl_->putLocked(entry.first, kTypeInt, [value](sqlite3_stmt* s) { sqlite3_bind_int64(s, 3, value); })) {
      impl_->exec("ROLLBACK", nullptr);
      return false;
    }
  }
  if (!impl_->exec("COMMIT", &error)) {
    log::error("Preference store " + impl_->path + ": a write of several keys failed: " + error);
    // A failed COMMIT may leave the transaction open; nothing of it was stored.
    if (!sqlite3_get_autocommit(impl_->db)) impl_->exec("ROLLBACK", nullptr);
    return false;
  }
  return true;
}

bool Prefs::setFloat(const std::string& key, float value) {
  return impl_->put(key, kTypeFloat, [&](sqlite3_stmt* s) {
    if (std::isnan(value)) sqlite3_bind_null(s, 3);
    else sqlite3_bind_double(s, 3, static_cast<double>(value));
  });
}

bool Prefs::setString(const std::string& key, const std::string& value) {
  return impl_->put(key, kTypeString, [&](sqlite3_stmt* s) {
    sqlite3_bind_text(s, 3, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
  });
}

bool Prefs::hasKey(const std::string& key) const {
  // A null type makes get accept a row of whichever type.
  return impl_->get(key, nullptr, [](sqlite3_stmt*) {});
}

void Prefs::deleteKey(const std::string& key) {
  std::lock_guard lock(impl_->mutex);
  if (!impl_->db) return;
  sqlite3_bind_text(impl_->delStmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  // Deleting an absent key also ends in SQLITE_DONE, so it is not an error.
  impl_->runWrite(impl_->delStmt, "delete", key);
}

void Prefs::deleteAll() {
  std::lock_guard lock(impl_->mutex);
  if (!impl_->db) return;
  std::string error;
  if (!impl_->exec("DELETE FROM prefs", &error))
    log::error("Preference store " + impl_->path + ": delete of every key failed: " + error);
}

Prefs& prefs() {
  static Prefs store;
  return store;
}

}  // namespace ql

// The desk's real shared-file paths against SQLite, Berkeley DB and LMDB
// doing the same work with the same lock and stamp around them.
//
//   real_paths_compare <engine> <operation> <count> <directory>
//
// engine:    desk | sqlite | bdb | lmdb
// operation: deliver   one message into a store (store directory resolved
//                      beneath the user directory, lock, open, add, close,
//                      stamp, release), `count` times
//            delete    the `count` oldest messages of a store of `count`
//                      or REAL_PATHS_STORE_SIZE messages, whichever is more,
//                      one by one (lock, open, delete, close, release;
//                      the desk's through its rollback journal)
//            list      every message of a store of REAL_PATHS_STORE_SIZE
//                      (else 10,000) messages, newest first (lock, open,
//                      read all, close, release), `count` times
//            reload    the same store listed as the message center keeps
//                      it: the desk through its message window's reload
//                      (its items: each record as read and its number),
//                      the others the same items in a flat array kept
//                      between reloads, `count` times
//            broadcast one item into a station (empty, or of
//                      REAL_PATHS_STORE_SIZE items, at most as many as
//                      leave room for `count` more below the 32,767 a
//                      desk loads) (lock, open, add, commit,
//                      stamp, close, release; the desk's through its journal),
//                      `count` times
//            load      a station of 2000 items (stamp read, lock, open, read
//                      all, close, release), `count` times
//
// Every engine opens its files at each operation and closes them after it,
// as a workstation of a shared network must (the files change under other
// workstations between operations). SQLite runs with journal_mode DELETE
// and synchronous OFF, Berkeley DB closes with DB_NOSYNC, LMDB opens with
// MDB_NOSYNC and MDB_NOLOCK (the lock around it serialises the writers):
// none of them forces the disk, and neither does the desk. Berkeley DB
// without an environment still syncs a changed file when it closes it, even
// with DB_NOSYNC; its fsync hook is set to do nothing, so that it too
// leaves the writing to the kernel.
//
// The set-up is not measured. The measured loop is framed by the lines
// "@@ begin <operation>" and "@@ end <operation>" written to stderr, so that
// bench/real_paths_compare.sh counts the system calls between them; the
// result line goes to stdout: engine operation count seconds rate depth
// (the depth of the desk's store index after a delivery run, else 0).
#include <db.h>
#include <lmdb.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "keyfiles/data_file.h"
#include "keyfiles/engine.h"
#include "keyfiles/index_file.h"
#include "stores/message_record.h"
#include "stores/message_store.h"
#include "stores/message_store_files.h"
#include "stores/scramble.h"
#include "stores/news_record.h"
#include "stores/station_file.h"
#include "messaging/message_window.h"
#include "news/stations.h"
#include "terminal/headless_platform.h"
#include "sharing/change_stamp.h"
#include "sharing/shared_change.h"
#include "sharing/shared_lock.h"

namespace {

constexpr int kStationItems = 2000;
// REAL_PATHS_STORE_SIZE (the comparison at 1k, 10k and 100k), 0 when not
// given.
int StoreSizeGiven() {
  const char* size = std::getenv("REAL_PATHS_STORE_SIZE");
  const int n = size != nullptr ? std::atoi(size) : 0;
  return n > 0 ? n : 0;
}
// Messages in the store before the measured deliveries: 1000, or the size
// given. A deletion run deletes the `count` oldest messages of a store of
// `count`, or of the size given when that is larger; a listing reads a
// store of the size given, else of 10,000; a broadcast run adds to an
// empty station, or to one of the size given.
const int kStoreBefore = StoreSizeGiven() > 0 ? StoreSizeGiven() : 1000;
const int kListedMessages = StoreSizeGiven() > 0 ? StoreSizeGiven() : 10000;
constexpr int kFirstDelivered = 40000;  // numbers (times) of the set-up's messages

void Fail(const char* what) {
  std::fprintf(stderr, "real_paths_compare: %s\n", what);
  std::exit(2);
}

// The n-th message's date and time texts (unique per second for 86,400 n).
std::string TimeOf(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", n / 3600 % 24, n / 60 % 60, n % 60);
  return text;
}
const std::string kDate = "26.12.22 Tue";

// A key that sorts as the desk's does and is unique (the other engines keep
// no duplicates): date and time, then the number big-endian.
std::string UniqueKey(int n) {
  std::string key = stores::MessageKey(kDate, TimeOf(n));
  for (int shift = 24; shift >= 0; shift -= 8) key.push_back(static_cast<char>((n >> shift) & 0xFF));
  return key;
}

struct Work {
  std::string userDir;
  std::string storeDir;   // userDir + "/B"
  std::string station;    // userDir + "/SPORT.DAT"
  terminal::HeadlessPlatform platform;
  console::Console console{platform};
  // Set for a reload: every listed message is given to it as a window gets
  // it, its record as read and its number (not unpacked).
  std::function<void(keyfiles::DataRef, const stores::MessageRecord&)> keep;
  stores::StoredLines lines{stores::PrepareLine("A MESSAGE OF FOUR LINES"), stores::PrepareLine("LINE 2"),
                               stores::PrepareLine("LINE 3"), stores::PrepareLine("")};
  stores::MessageRecord Record(int n) const {
    return stores::BuildMessageRecord(kDate, TimeOf(n), console::PadRight("ALICE", 16),
                                         console::PadRight("BOB", 16), lines);
  }
  stores::NewsRecord Item(int n) const {
    return stores::BuildNewsRecord({"9", "ANN", "ITEM " + std::to_string(n)});
  }
};

// A lock the desk takes, held while the object lives: the other engines get
// it around each of their operations, so that they pay for it as the desk
// does.
class HeldLock {
 public:
  explicit HeldLock(std::string guarded) : guarded_(std::move(guarded)) {
    if (sharing::TakeLock(guarded_, sharing::kAcquireAttempts, sharing::LockMode::kExclusive, &lock_) !=
        sharing::AcquireResult::kTaken)
      Fail("lock");
  }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  const std::string& Guarded() const { return guarded_; }

 private:
  std::string guarded_;
  std::unique_ptr<sharing::HeldLock> lock_;
};

// BOB's store resolved beneath the user directory as the desk resolves it,
// and its lock.
struct StoreLock {
  explicit StoreLock(const Work& w)
      : store(stores::OpenStoreDirectory(w.userDir, "B")), lock(stores::StoreDataName(store->Name())) {}
  std::unique_ptr<platform::DirectoryHandle> store;
  HeldLock lock;
};

// What each engine does inside the lock.
class Engine {
 public:
  virtual ~Engine() = default;
  virtual void Create(Work& w) = 0;  // an empty store and an empty station
  virtual void Deliver(Work& w, int n) = 0;
  virtual void Delete(Work& w, int n) = 0;
  virtual int List(Work& w) = 0;
  virtual void Broadcast(Work& w, int n) = 0;
  virtual int Load(Work& w) = 0;
  // The listing kept as the message window keeps it: every record with its
  // number copied into a flat array of items that stays between reloads,
  // as many kept as listed (the window unpacks only what it shows).
  virtual int Reload(Work& w) {
    std::size_t n = 0;
    w.keep = [this, &n](keyfiles::DataRef recNo, const stores::MessageRecord& record) {
      if (n == kept_.size()) kept_.emplace_back();
      std::uint8_t* item = kept_[n].data();
      std::memcpy(item, record.data(), record.size());
      std::memcpy(item + record.size(), &recNo, sizeof recNo);
      ++n;
    };
    List(w);
    w.keep = nullptr;
    keptCount_ = n;
    return static_cast<int>(keptCount_);
  }

 private:
  std::vector<std::array<std::uint8_t, stores::message_record::kSize + sizeof(keyfiles::DataRef)>> kept_;
  std::size_t keptCount_ = 0;
};

// ---------------------------------------------------------------- the desk
class Desk final : public Engine {
 public:
  void Create(Work& w) override {
    keyfiles::DataFile data;
    keyfiles::MakeFile(data, w.storeDir + "/Message.dat", stores::kMessageRecLen);
    keyfiles::CloseFile(data);
    keyfiles::IndexFile index;
    keyfiles::MakeIndex(index, w.storeDir + "/Message.nx1", stores::kMessageKeyLen, stores::kMessageKeyDups);
    keyfiles::CloseIndex(index);
    keyfiles::MakeFile(data, w.station, stores::kStationRecLen);
    keyfiles::CloseFile(data);
  }
  // The desk's own delivery, as the send dialog calls it.
  void Deliver(Work& w, int n) override {
    const auto result = stores::DeliverMessage(platform::FileSystem::Posix(), sharing::SyncPolicy{}, w.userDir, {console::PadRight("BOB", 16), "B"},
                                                  console::PadRight("ALICE", 16), w.lines, kDate, TimeOf(n));
    if (result != stores::DeliveryResult::kDelivered) Fail("desk delivery failed");
  }
  // The owner's delete as the message center does it, by record number
  // (record n + 1 holds message n) and key: a change under the lock, all or
  // nothing through the journal.
  void Delete(Work& w, int n) override {
    const auto store = stores::OpenStoreDirectory(w.userDir, "B");
    const std::string name = stores::StoreDataName(store->Name());
    sharing::SharedChange change(platform::FileSystem::Posix(), name, stores::StoreFiles(store->Name()),
                                 sharing::Stamping::kKeep, sharing::SyncPolicy{});
    if (!change.Ready()) Fail("lock");
    keyfiles::DataFile data;
    keyfiles::IndexFile index;
    if (stores::OpenStoreFiles(change.Files(), store->Name(), data, index) != stores::StoreOpened::kBoth) {
      Fail("open");
    }
    stores::DeleteMessage(data, index, n + 1, kDate, TimeOf(n));
    stores::CloseStore(data, index);
  }
  int List(Work& w) override {
    const StoreLock held(w);
    keyfiles::DataFile data;
    keyfiles::IndexFile index;
    if (!stores::OpenStore(held.store->Name(), data, index)) Fail("open");
    int count = 0;
    if (w.keep) {
      stores::ListMessageRecords(data, index, [&count, &w](keyfiles::DataRef ref, const stores::MessageRecord& record) {
        w.keep(ref, record);
        ++count;
      });
    } else {
      stores::ListMessages(data, index, [&count](const stores::MessageEntry&) { ++count; });
    }
    stores::CloseStore(data, index);
    return count;
  }
  // The broadcast of the station list without its dialog: a change under
  // the lock, all or nothing through the journal.
  void Broadcast(Work& w, int n) override {
    const stores::NewsRecord record = w.Item(n);
    const auto posted = stores::BroadcastItem(platform::FileSystem::Posix(), sharing::SyncPolicy{}, w.station,
                                              [&record] { return std::optional<stores::NewsRecord>(record); });
    if (posted != stores::PostResult::kPosted) Fail("broadcast");
  }
  // The desk's own station load, as tuning in does it.
  int Load(Work& w) override {
    if (stations_ == nullptr) stations_ = std::make_unique<news::Stations>(w.console, platform::FileSystem::Posix(), sharing::SyncPolicy{});
    stations_->SetUpStation(w.station, "SPORT");
    return stations_->Window().Count;
  }
  // The message center's own reload: the listing kept in its window's items.
  int Reload(Work& w) override {
    if (window_ == nullptr) {
      window_ = std::make_unique<messaging::MessageWindow>(w.console);
      window_->UserDir = w.userDir;
      window_->MessageDir = w.storeDir;
    }
    if (window_->ReloadMessages() != messaging::MessageWindow::ReloadResult::kLoaded) Fail("reload");
    return window_->Count;
  }

 private:
  std::unique_ptr<news::Stations> stations_;
  std::unique_ptr<messaging::MessageWindow> window_;
};

// ---------------------------------------------------------------- SQLite
class Sqlite final : public Engine {
 public:
  void Create(Work& w) override {
    sqlite3* db = Open(w.storeDir + "/Message.db");
    Exec(db, "CREATE TABLE m(id INTEGER PRIMARY KEY, k BLOB, rec BLOB); CREATE INDEX mk ON m(k)");
    sqlite3_close(db);
    db = Open(w.userDir + "/SPORT.db");
    Exec(db, "CREATE TABLE s(id INTEGER PRIMARY KEY, rec BLOB)");
    sqlite3_close(db);
  }
  void Deliver(Work& w, int n) override {
    const StoreLock held(w);
    sqlite3* db = Open(w.storeDir + "/Message.db");
    sqlite3_stmt* st = Prepare(db, "INSERT INTO m(id, k, rec) VALUES(?, ?, ?)");
    const std::string key = stores::MessageKey(kDate, TimeOf(n));
    const auto record = w.Record(n);
    sqlite3_bind_int(st, 1, n + 1);
    sqlite3_bind_blob(st, 2, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    sqlite3_bind_blob(st, 3, record.data(), static_cast<int>(record.size()), SQLITE_STATIC);
    if (sqlite3_step(st) != SQLITE_DONE) Fail("sqlite insert");
    sqlite3_finalize(st);
    sqlite3_close(db);
    (void)sharing::RenewStamp(platform::FileSystem::Posix(), held.lock.Guarded(), false);
  }
  void Delete(Work& w, int n) override {
    const StoreLock held(w);
    sqlite3* db = Open(w.storeDir + "/Message.db");
    sqlite3_stmt* st = Prepare(db, "DELETE FROM m WHERE id = ?");
    sqlite3_bind_int(st, 1, n + 1);
    if (sqlite3_step(st) != SQLITE_DONE) Fail("sqlite delete");
    sqlite3_finalize(st);
    sqlite3_close(db);
  }
  int List(Work& w) override {
    const StoreLock held(w);
    sqlite3* db = Open(w.storeDir + "/Message.db");
    sqlite3_stmt* st = Prepare(db, "SELECT id, rec FROM m ORDER BY k DESC, id DESC");
    int count = 0;
    stores::MessageEntry entry;  // reused, as the desk's listing reuses its own
    while (sqlite3_step(st) == SQLITE_ROW) {
      stores::MessageRecord record{};
      std::memcpy(record.data(), sqlite3_column_blob(st, 1), record.size());
      if (w.keep) {
        w.keep(sqlite3_column_int(st, 0), record);
        ++count;
        continue;
      }
      stores::ReadMessageRecord(record, sqlite3_column_int(st, 0), entry);
      count += entry.RecNo > 0;
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return count;
  }
  void Broadcast(Work& w, int n) override {
    const HeldLock held(w.station);
    sqlite3* db = Open(w.userDir + "/SPORT.db");
    sqlite3_stmt* st = Prepare(db, "INSERT INTO s(rec) VALUES(?)");
    const auto item = w.Item(n);
    sqlite3_bind_blob(st, 1, item.data(), static_cast<int>(item.size()), SQLITE_STATIC);
    if (sqlite3_step(st) != SQLITE_DONE) Fail("sqlite insert");
    sqlite3_finalize(st);
    sqlite3_close(db);
    (void)sharing::RenewStamp(platform::FileSystem::Posix(), w.station, false);
  }
  int Load(Work& w) override {
    (void)sharing::ReadStamp(w.station);
    const HeldLock held(w.station);
    sqlite3* db = Open(w.userDir + "/SPORT.db");
    sqlite3_stmt* st = Prepare(db, "SELECT rec FROM s ORDER BY id");
    int count = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
      stores::NewsRecord record{};
      std::memcpy(record.data(), sqlite3_column_blob(st, 0), record.size());
      count += stores::NewsRecordStatus(record) == 0;
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return count;
  }

 private:
  static sqlite3* Open(const std::string& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
      Fail("sqlite open");
    Exec(db, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=OFF");
    return db;
  }
  static void Exec(sqlite3* db, const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail(sqlite3_errmsg(db));
  }
  static sqlite3_stmt* Prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) Fail(sqlite3_errmsg(db));
    return st;
  }
};

// ---------------------------------------------------------------- Berkeley DB
class BerkeleyDb final : public Engine {
 public:
  void Create(Work& w) override {
    Close(Open(w.storeDir + "/Message.bdb", DB_BTREE));
    Close(Open(w.userDir + "/SPORT.bdb", DB_RECNO));
  }
  void Deliver(Work& w, int n) override {
    const StoreLock held(w);
    DB* db = Open(w.storeDir + "/Message.bdb", DB_BTREE);
    std::string key = UniqueKey(n);
    auto record = w.Record(n);
    DBT k = Dbt(key.data(), key.size());
    DBT v = Dbt(record.data(), record.size());
    if (db->put(db, nullptr, &k, &v, 0) != 0) Fail("bdb put");
    Close(db);
    (void)sharing::RenewStamp(platform::FileSystem::Posix(), held.lock.Guarded(), false);
  }
  void Delete(Work& w, int n) override {
    const StoreLock held(w);
    DB* db = Open(w.storeDir + "/Message.bdb", DB_BTREE);
    std::string key = UniqueKey(n);
    DBT k = Dbt(key.data(), key.size());
    if (db->del(db, nullptr, &k, 0) != 0) Fail("bdb del");
    Close(db);
  }
  int List(Work& w) override {
    const StoreLock held(w);
    DB* db = Open(w.storeDir + "/Message.bdb", DB_BTREE);
    DBC* cursor = nullptr;
    if (db->cursor(db, nullptr, &cursor, 0) != 0) Fail("bdb cursor");
    DBT k{};
    DBT v{};
    int count = 0;
    stores::MessageEntry entry;
    while (cursor->get(cursor, &k, &v, DB_PREV) == 0) {
      stores::MessageRecord record{};
      std::memcpy(record.data(), v.data, record.size());
      if (w.keep) {
        w.keep(count + 1, record);
        ++count;
        continue;
      }
      stores::ReadMessageRecord(record, count + 1, entry);
      count += entry.RecNo > 0;
    }
    cursor->close(cursor);
    Close(db);
    return count;
  }
  void Broadcast(Work& w, int n) override {
    const HeldLock held(w.station);
    DB* db = Open(w.userDir + "/SPORT.bdb", DB_RECNO);
    auto item = w.Item(n);
    db_recno_t recno = 0;
    DBT k = Dbt(&recno, sizeof recno);
    DBT v = Dbt(item.data(), item.size());
    if (db->put(db, nullptr, &k, &v, DB_APPEND) != 0) Fail("bdb append");
    Close(db);
    (void)sharing::RenewStamp(platform::FileSystem::Posix(), w.station, false);
  }
  int Load(Work& w) override {
    (void)sharing::ReadStamp(w.station);
    const HeldLock held(w.station);
    DB* db = Open(w.userDir + "/SPORT.bdb", DB_RECNO);
    DBC* cursor = nullptr;
    if (db->cursor(db, nullptr, &cursor, 0) != 0) Fail("bdb cursor");
    DBT k{};
    DBT v{};
    int count = 0;
    while (cursor->get(cursor, &k, &v, DB_NEXT) == 0) {
      stores::NewsRecord record{};
      std::memcpy(record.data(), v.data, record.size());
      count += stores::NewsRecordStatus(record) == 0;
    }
    cursor->close(cursor);
    Close(db);
    return count;
  }

 private:
  static DBT Dbt(void* data, std::size_t size) {
    DBT t{};
    t.data = data;
    t.size = static_cast<u_int32_t>(size);
    return t;
  }
  static DB* Open(const std::string& path, DBTYPE type) {
    DB* db = nullptr;
    if (db_create(&db, nullptr, 0) != 0) Fail("bdb create");
    if (type == DB_RECNO) db->set_re_len(db, stores::kStationRecLen);
    if (db->open(db, nullptr, path.c_str(), nullptr, type, DB_CREATE, 0664) != 0) Fail("bdb open");
    return db;
  }
  static void Close(DB* db) { db->close(db, DB_NOSYNC); }
  static int NoSync(int) { return 0; }

 public:
  BerkeleyDb() { db_env_set_func_fsync(&BerkeleyDb::NoSync); }
};

// ---------------------------------------------------------------- LMDB
class Lmdb final : public Engine {
 public:
  void Create(Work& w) override {
    Env store(w.storeDir + "/Message.mdb", 0);
    store.Commit();
    Env station(w.userDir + "/SPORT.mdb", MDB_INTEGERKEY);
    station.Commit();
  }
  void Deliver(Work& w, int n) override {
    const StoreLock held(w);
    {
      Env env(w.storeDir + "/Message.mdb", 0);
      std::string key = UniqueKey(n);
      auto record = w.Record(n);
      MDB_val k{key.size(), key.data()};
      MDB_val v{record.size(), record.data()};
      if (mdb_put(env.txn, env.dbi, &k, &v, 0) != 0) Fail("lmdb put");
      env.Commit();
    }
    (void)sharing::RenewStamp(platform::FileSystem::Posix(), held.lock.Guarded(), false);
  }
  void Delete(Work& w, int n) override {
    const StoreLock held(w);
    {
      Env env(w.storeDir + "/Message.mdb", 0);
      std::string key = UniqueKey(n);
      MDB_val k{key.size(), key.data()};
      if (mdb_del(env.txn, env.dbi, &k, nullptr) != 0) Fail("lmdb del");
      env.Commit();
    }
  }
  int List(Work& w) override {
    const StoreLock held(w);
    int count = 0;
    {
      Env env(w.storeDir + "/Message.mdb", 0);
      MDB_cursor* cursor = nullptr;
      mdb_cursor_open(env.txn, env.dbi, &cursor);
      MDB_val k{};
      MDB_val v{};
      stores::MessageEntry entry;
      for (int rc = mdb_cursor_get(cursor, &k, &v, MDB_LAST); rc == 0; rc = mdb_cursor_get(cursor, &k, &v, MDB_PREV)) {
        stores::MessageRecord record{};
        std::memcpy(record.data(), v.mv_data, record.size());
        if (w.keep) {
          w.keep(count + 1, record);
          ++count;
          continue;
        }
        stores::ReadMessageRecord(record, count + 1, entry);
        count += entry.RecNo > 0;
      }
      mdb_cursor_close(cursor);
    }
    return count;
  }
  void Broadcast(Work& w, int n) override {
    const HeldLock held(w.station);
    {
      Env env(w.userDir + "/SPORT.mdb", MDB_INTEGERKEY);
      std::size_t id = static_cast<std::size_t>(n) + 1;
      auto item = w.Item(n);
      MDB_val k{sizeof id, &id};
      MDB_val v{item.size(), item.data()};
      if (mdb_put(env.txn, env.dbi, &k, &v, MDB_APPEND) != 0) Fail("lmdb append");
      env.Commit();
    }
    (void)sharing::RenewStamp(platform::FileSystem::Posix(), w.station, false);
  }
  int Load(Work& w) override {
    (void)sharing::ReadStamp(w.station);
    const HeldLock held(w.station);
    int count = 0;
    {
      Env env(w.userDir + "/SPORT.mdb", MDB_INTEGERKEY);
      MDB_cursor* cursor = nullptr;
      mdb_cursor_open(env.txn, env.dbi, &cursor);
      MDB_val k{};
      MDB_val v{};
      for (int rc = mdb_cursor_get(cursor, &k, &v, MDB_FIRST); rc == 0; rc = mdb_cursor_get(cursor, &k, &v, MDB_NEXT)) {
        stores::NewsRecord record{};
        std::memcpy(record.data(), v.mv_data, record.size());
        count += stores::NewsRecordStatus(record) == 0;
      }
      mdb_cursor_close(cursor);
    }
    return count;
  }

 private:
  // An environment opened for one operation, with its write transaction;
  // aborted unless committed.
  struct Env {
    Env(const std::string& path, unsigned dbFlags) {
      if (mdb_env_create(&env) != 0) Fail("lmdb env");
      mdb_env_set_mapsize(env, std::size_t{1} << 30);
      if (mdb_env_open(env, path.c_str(), MDB_NOSUBDIR | MDB_NOSYNC | MDB_NOLOCK, 0664) != 0) Fail("lmdb open");
      if (mdb_txn_begin(env, nullptr, 0, &txn) != 0) Fail("lmdb txn");
      if (mdb_dbi_open(txn, nullptr, dbFlags | MDB_CREATE, &dbi) != 0) Fail("lmdb dbi");
    }
    ~Env() {
      if (txn != nullptr) mdb_txn_abort(txn);
      mdb_env_close(env);
    }
    void Commit() {
      if (mdb_txn_commit(txn) != 0) Fail("lmdb commit");
      txn = nullptr;
    }
    MDB_env* env = nullptr;
    MDB_txn* txn = nullptr;
    MDB_dbi dbi = 0;
  };
};

std::unique_ptr<Engine> MakeEngine(const std::string& name) {
  if (name == "desk") return std::make_unique<Desk>();
  if (name == "sqlite") return std::make_unique<Sqlite>();
  if (name == "bdb") return std::make_unique<BerkeleyDb>();
  if (name == "lmdb") return std::make_unique<Lmdb>();
  Fail("engine: desk | sqlite | bdb | lmdb");
  return nullptr;
}

void Mark(const char* edge, const std::string& operation) {
  const std::string line = std::string("@@ ") + edge + " " + operation + "\n";
  (void)!::write(2, line.data(), line.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) Fail("usage: real_paths_compare <engine> <operation> <count> <directory>");
  const std::string engineName = argv[1];
  const std::string operation = argv[2];
  const int count = std::atoi(argv[3]);
  Work w;
  // The stores live in a short folder beneath the directory given, reached
  // from inside it: a message center's path is at most 40 characters, and
  // the directory given (a TMPDIR of any length) must not count against it.
  std::filesystem::create_directories(argv[4]);
  if (::chdir(argv[4]) != 0) Fail("cannot enter the directory given");
  w.userDir = "U";
  w.storeDir = w.userDir + "/B";
  w.station = w.userDir + "/SPORT.DAT";
  std::filesystem::remove_all(w.userDir);
  std::filesystem::create_directories(w.storeDir);
  keyfiles::KeyFilesInit();
  auto engine = MakeEngine(engineName);
  engine->Create(w);

  // The set-up of each operation, not measured. Deliveries go into a store
  // that already holds kStoreBefore messages (a tree of constant depth for
  // the counts the script runs).
  if (operation == "deliver") {
    for (int n = 0; n < kStoreBefore; ++n) engine->Deliver(w, kFirstDelivered + n);
  } else if (operation == "delete") {
    for (int n = 0; n < std::max(count, StoreSizeGiven()); ++n) engine->Deliver(w, n);
  } else if (operation == "broadcast") {
    // A station holds at most what a desk loads: a larger size given starts
    // the station as full as leaves room for the measured broadcasts.
    const int before = std::min(StoreSizeGiven(), std::max(0, stores::kMaxStationItems - count));
    for (int n = 0; n < before; ++n) engine->Broadcast(w, n);
  } else if (operation == "list" || operation == "reload") {
    for (int n = 0; n < kListedMessages; ++n) engine->Deliver(w, n);
  } else if (operation == "load") {
    for (int n = 0; n < kStationItems; ++n) engine->Broadcast(w, n);
  } else if (operation != "deliver" && operation != "broadcast") {
    Fail("operation: deliver | delete | list | reload | broadcast | load");
  }

  int seen = 0;
  Mark("begin", operation);
  const auto start = std::chrono::steady_clock::now();
  for (int n = 0; n < count; ++n) {
    if (operation == "deliver") engine->Deliver(w, n);
    else if (operation == "delete") engine->Delete(w, n);
    else if (operation == "list") seen = engine->List(w);
    else if (operation == "reload") seen = engine->Reload(w);
    else if (operation == "broadcast") engine->Broadcast(w, StoreSizeGiven() + n);  // after the set-up's items
    else seen = engine->Load(w);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  Mark("end", operation);
  if ((operation == "list" || operation == "reload") && count > 0 && seen != kListedMessages)
    Fail("listing missed messages");
  if (operation == "load" && count > 0 && seen != kStationItems) Fail("station load missed items");
  // The depth of the desk's store index afterwards: the number of pages a
  // delivery reads on its way down.
  int depth = 0;
  if (engineName == "desk" && (operation == "deliver" || operation == "list")) {
    keyfiles::IndexFile index;
    keyfiles::OpenIndex(index, w.storeDir + "/Message.nx1", stores::kMessageKeyLen, stores::kMessageKeyDups);
    keyfiles::ResetKeyPos(index);
    keyfiles::DataRef ref = 0;
    std::string key;
    keyfiles::NextKey(index, ref, key);
    depth = index.PathDepth;
    keyfiles::CloseIndex(index);
  }
  std::printf("%s %s %d %.6f %.1f %d\n", engineName.c_str(), operation.c_str(), count, seconds,
              seconds > 0 ? count / seconds : 0.0, depth);
  std::filesystem::remove_all(w.userDir);
  return 0;
}

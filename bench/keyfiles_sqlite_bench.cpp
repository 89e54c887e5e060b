// A message store's life, once with the keyed-file engine and twice with
// SQLite on the same work: 5000 deliveries (each: open, add the record, add
// the key, close), one listing newest first (each record read), and 5000
// deletions (each: open, delete the key and the record, close).
//
// SQLite runs at its defaults (rollback journal, synchronous=FULL: an fsync
// on every commit) and at the durability our files have
// (synchronous=OFF: no sync on any change; journal left at its default).
//
// Usage: keyfiles_sqlite_bench [engine|sqlite-default|sqlite-nosync|all] [directory]
// (default: a fresh directory under $TMPDIR, removed at the end)
// Prints one line per phase: operations, seconds, operations per second and
// the engine's file calls per operation. Before and after each phase it
// writes a marker line to stderr, so that bench/keyfiles_sqlite_syscalls.sh
// can count the system calls of each phase from an strace log.
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/temp_folder.h"
#include "keyfiles/data_file.h"
#include "keyfiles/engine.h"
#include "keyfiles/index_file.h"
#include "platform/bytes.h"
#include "platform/file_system.h"
#include "platform/program_end.h"

namespace {

constexpr int kMessages = 5000;
// RecordOf fills bytes 0 to 19 with a number and the key, so a record must be at least 20 bytes
// long. The engine's data file is made and opened with this length, and SQLite's body blob has it
// too.
constexpr std::uint16_t kRecLen = 224;
// KeyOf cuts its text to this length: 8 characters of date and 8 of time, with nothing between
// them. A change here has to go with a change of the format there.
constexpr std::uint8_t kKeyLen = 16;

// Counts the engine's calls to the file system (each is one system call,
// opening two: open and fstat).
class CountingFileSystem : public platform::FileSystem {
 public:
  // Only a reference is kept, so the inner file system must outlive this object.
  explicit CountingFileSystem(platform::FileSystem& inner) : inner_(inner) {}
  // One running total for all files opened through this object. It is not reset between phases;
  // RunPhases takes the difference of two readings.
  long calls = 0;
  // The call is counted even when the open fails. The caller's pointer is set only on code 0, and
  // then to a wrapper, so that the file's later calls are counted as well.
  platform::DosCode OpenExisting(const std::string& path, std::unique_ptr<platform::File>* file) override {
    ++calls;
    std::unique_ptr<platform::File> f;
    const auto code = inner_.OpenExisting(path, &f);
    if (code == 0) *file = std::make_unique<CountingFile>(*this, std::move(f));
    return code;
  }
  platform::DosCode CreateTruncate(const std::string& path, std::unique_ptr<platform::File>* file) override {
    ++calls;
    std::unique_ptr<platform::File> f;
    const auto code = inner_.CreateTruncate(path, &f);
    if (code == 0) *file = std::make_unique<CountingFile>(*this, std::move(f));
    return code;
  }

 private:
  // Forwards each call unchanged after adding one to the owner's total. It refers back to the file
  // system that made it, so a file must be gone before that object is.
  class CountingFile : public platform::File {
   public:
    CountingFile(CountingFileSystem& fs, std::unique_ptr<platform::File> f) : fs_(fs), f_(std::move(f)) {}
    platform::DosCode ReadAt(std::uint64_t o, void* b, std::size_t n, std::size_t* t) override {
      ++fs_.calls;
      return f_->ReadAt(o, b, n, t);
    }
    platform::DosCode WriteAt(std::uint64_t o, const void* b, std::size_t n, std::size_t* t) override {
      ++fs_.calls;
      return f_->WriteAt(o, b, n, t);
    }
    platform::DosCode Size(std::uint64_t* s) override {
      ++fs_.calls;
      return f_->Size(s);
    }
    platform::DosCode Commit() override {
      ++fs_.calls;
      return f_->Commit();
    }
    platform::DosCode Close() override {
      ++fs_.calls;
      return f_->Close();
    }

   private:
    CountingFileSystem& fs_;
    std::unique_ptr<platform::File> f_;
  };
  platform::FileSystem& inner_;
};

// The message keys: date and time text, about three messages a second.
std::string KeyOf(int i) {
  // Whole division gives messages 0, 1 and 2 the same second, so keys repeat. Message 4999 falls
  // at second 1666 and gets "91.02.0100:27:46". The fields are zero-padded, so the order of the
  // text is the order of time; the 5000 messages stay within the first day.
  const int s = i / 3;
  char buf[32];
  std::snprintf(buf, sizeof buf, "91.02.%02d%02d:%02d:%02d", 1 + s / 86400 % 28, s / 3600 % 24, s / 60 % 60, s % 60);
  return std::string(buf, kKeyLen);
}

// Layout: a zero 32-bit integer in bytes 0 to 3, the key in bytes 4 to 19, spaces up to the end.
// Both engines store these same bytes.
std::vector<std::uint8_t> RecordOf(int i) {
  std::vector<std::uint8_t> rec(kRecLen, ' ');
  platform::StoreI32(rec.data(), 0);
  const std::string key = KeyOf(i);
  std::memcpy(rec.data() + 4, key.data(), key.size());
  return rec;
}

// `ops` is only the divisor for the printed rates, so `run` must really do that many operations.
// The lambdas capture the caller's locals by reference and must run before the caller returns.
struct Phase {
  const char* name;
  int ops;
  std::function<void()> run;
};

// Runs the phases in the order given, which matters: "delete" works through what "list" collected.
// A null `fileCalls` leaves out the file-call column, as SQLite does not go through the counting
// file system.
void RunPhases(const std::string& label, std::vector<Phase> phases, const long* fileCalls) {
  for (auto& p : phases) {
    // The markers stand outside the two clock readings, so writing them is not timed.
    std::fprintf(stderr, "@@ begin %s %s\n", label.c_str(), p.name);
    const long before = fileCalls ? *fileCalls : 0;
    const auto t0 = std::chrono::steady_clock::now();
    p.run();
    const auto t1 = std::chrono::steady_clock::now();
    std::fprintf(stderr, "@@ end %s %s\n", label.c_str(), p.name);
    const double secs = std::chrono::duration<double>(t1 - t0).count();
    std::printf("%-15s %-9s %6d ops %8.3f s %10.0f ops/s", label.c_str(), p.name, p.ops, secs, p.ops / secs);
    if (fileCalls) std::printf("  %5.1f file calls/op", static_cast<double>(*fileCalls - before) / p.ops);
    std::printf("\n");
  }
}

// Makes an empty store once, outside the phases, then runs the three phases on it. Each opening
// goes through `counting`, or its calls would be missing from the figures.
void RunEngine(const std::string& dir) {
  using namespace keyfiles;
  KeyFilesInit();
  CountingFileSystem counting(platform::FileSystem::Posix());
  const std::string dat = dir + "/Message.dat";
  const std::string nx1 = dir + "/Message.nx1";
  {
    DataFile f;
    IndexFile x;
    MakeFile(f, counting, dat, kRecLen);
    MakeIndex(x, counting, nx1, kKeyLen, 1);
    CloseIndex(x);
    CloseFile(f);
  }
  // Built beforehand, so that the timed deliveries do not include making the records.
  std::vector<std::vector<std::uint8_t>> records;
  for (int i = 0; i < kMessages; ++i) records.push_back(RecordOf(i));
  std::vector<std::pair<std::string, DataRef>> listed;
  listed.reserve(kMessages);
  RunPhases(
      "engine",
      {{"deliver", kMessages,
        [&] {
          for (int i = 0; i < kMessages; ++i) {
            DataFile f;
            IndexFile x;
            OpenFile(f, counting, dat, kRecLen);
            OpenIndex(x, counting, nx1, kKeyLen, 1);
            DataRef ref = 0;
            // AddRec supplies the `ref` that AddKey files under the key, so the record has to come
            // first.
            AddRec(f, ref, records[static_cast<std::size_t>(i)].data());
            std::string key = KeyOf(i);
            AddKey(x, ref, key);
            CloseIndex(x);
            CloseFile(f);
          }
        }},
       {"list", kMessages,
        [&] {
          DataFile f;
          IndexFile x;
          OpenFile(f, counting, dat, kRecLen);
          OpenIndex(x, counting, nx1, kKeyLen, 1);
          std::vector<std::uint8_t> rec(kRecLen);
          std::string key;
          DataRef ref = 0;
          ResetKeyPos(x);
          // CallOK is asked right after each PrevKey, before GetRec makes another engine call, so
          // the loop ends on the result of the key step and not on that of the read.
          for (PrevKey(x, ref, key); CallOK(); PrevKey(x, ref, key)) {
            GetRec(f, ref, rec.data());
            listed.emplace_back(key, ref);
          }
          CloseIndex(x);
          CloseFile(f);
        }},
       {"delete", kMessages,
        [&] {
          for (auto& [k, r] : listed) {
            DataFile f;
            IndexFile x;
            OpenFile(f, counting, dat, kRecLen);
            OpenIndex(x, counting, nx1, kKeyLen, 1);
            std::string key = k;
            DataRef ref = r;
            // Up to three messages share a key, so `ref` goes along to tell which entry is meant.
            // With the key removed first, the index does not point at a deleted record in between.
            DeleteKey(x, ref, key);
            DeleteRec(f, ref);
            CloseIndex(x);
            CloseFile(f);
          }
        }}},
      &counting.calls);
  // After a short listing the delete phase has done fewer operations than its rate was worked out
  // from.
  if (listed.size() != kMessages) std::printf("engine: listed %zu messages, expected %d\n", listed.size(), kMessages);
}

// Accepts the three codes that mean success for the calls here. Anything else ends the program
// with code 1 through std::exit, which skips main's removal of the directory.
void Check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite %s: %s\n", what, db ? sqlite3_errmsg(db) : "?");
    std::exit(1);
  }
}

sqlite3* OpenDb(const std::string& path, bool noSync) {
  sqlite3* db = nullptr;
  Check(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), db, "open");
  // SQLite keeps this setting per connection, not in the database file, so it is repeated at each
  // open and is part of each operation's time.
  if (noSync) Check(sqlite3_exec(db, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr), db, "pragma");
  return db;
}

void RunSqlite(const std::string& dir, bool noSync) {
  const std::string path = dir + (noSync ? "/messages-nosync.db" : "/messages-default.db");
  // A database left in a given directory by an earlier run would make CREATE TABLE fail. A missing
  // file is no error here.
  std::filesystem::remove(path);
  {
    sqlite3* db = OpenDb(path, noSync);
    Check(sqlite3_exec(db,
                       "CREATE TABLE messages(id INTEGER PRIMARY KEY, key BLOB NOT NULL, body BLOB NOT NULL);"
                       "CREATE INDEX messages_key ON messages(key);",
                       nullptr, nullptr, nullptr),
          db, "schema");
    sqlite3_close(db);
  }
  std::vector<std::vector<std::uint8_t>> records;
  for (int i = 0; i < kMessages; ++i) records.push_back(RecordOf(i));
  std::vector<sqlite3_int64> listed;
  listed.reserve(kMessages);
  const std::string label = noSync ? "sqlite-nosync" : "sqlite-default";
  RunPhases(
      label,
      {{"deliver", kMessages,
        [&] {
          for (int i = 0; i < kMessages; ++i) {
            sqlite3* db = OpenDb(path, noSync);
            sqlite3_stmt* st = nullptr;
            // No transaction is opened, so each INSERT commits by itself, and with the default
            // setting each one is synced.
            Check(sqlite3_prepare_v2(db, "INSERT INTO messages(key, body) VALUES(?, ?)", -1, &st, nullptr), db, "prep");
            const std::string key = KeyOf(i);
            // The key is copied by SQLite; the body is only pointed to, which holds because
            // `records` outlives the statement.
            sqlite3_bind_blob(st, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
            sqlite3_bind_blob(st, 2, records[static_cast<std::size_t>(i)].data(), kRecLen, SQLITE_STATIC);
            Check(sqlite3_step(st), db, "insert");
            // The statement goes before the connection: sqlite3_close refuses to close while one
            // is still open.
            sqlite3_finalize(st);
            sqlite3_close(db);
          }
        }},
       {"list", kMessages,
        [&] {
          sqlite3* db = OpenDb(path, noSync);
          sqlite3_stmt* st = nullptr;
          // `id DESC` settles the order among equal keys. Messages 4998 and 4999 share the newest
          // key and have ids 4999 and 5000, so the listing starts with 5000, then 4999.
          Check(sqlite3_prepare_v2(db, "SELECT id, key, body FROM messages ORDER BY key DESC, id DESC", -1, &st, nullptr),
                db, "prep");
          std::vector<std::uint8_t> rec(kRecLen);
          while (sqlite3_step(st) == SQLITE_ROW) {
            listed.push_back(sqlite3_column_int64(st, 0));
            // Copies the body out, to match the engine's GetRec; the column's pointer is valid
            // only until the next step.
            std::memcpy(rec.data(), sqlite3_column_blob(st, 2), kRecLen);
          }
          sqlite3_finalize(st);
          sqlite3_close(db);
        }},
       {"delete", kMessages,
        [&] {
          for (const auto id : listed) {
            sqlite3* db = OpenDb(path, noSync);
            sqlite3_stmt* st = nullptr;
            Check(sqlite3_prepare_v2(db, "DELETE FROM messages WHERE id = ?", -1, &st, nullptr), db, "prep");
            sqlite3_bind_int64(st, 1, id);
            Check(sqlite3_step(st), db, "delete");
            sqlite3_finalize(st);
            sqlite3_close(db);
          }
        }}},
      nullptr);
  if (listed.size() != kMessages) std::printf("%s: listed %zu messages\n", label.c_str(), listed.size());
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "all";
  // Without a directory: a fresh one, removed at the end (kept when the
  // engine ended the program, for the files its report names).
  const bool ownDir = argc <= 2;
  std::string dir = ownDir ? bench::FreshTempFolder("keyfiles-bench") : argv[2];
  std::filesystem::create_directories(dir);
  try {
    // With "all" the three runs follow one another in the same directory, each with its own file
    // names.
    if (mode == "engine" || mode == "all") RunEngine(dir);
    if (mode == "sqlite-default" || mode == "all") RunSqlite(dir, false);
    if (mode == "sqlite-nosync" || mode == "all") RunSqlite(dir, true);
  } catch (const platform::ProgramEnd& end) {
    std::fprintf(stderr, "the engine ended the program; see VIRIDED.ERR\n");
    // An end with code 0 still cut the benchmark short, so it is reported as 1.
    return end.exitCode == 0 ? 1 : end.exitCode;
  }
  if (ownDir) std::filesystem::remove_all(dir);
  return 0;
}

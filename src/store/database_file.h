#pragma once
// One database file as this process uses it: connections kept open for the
// next operation, the lock that queues this process's writers, and whether
// this process has brought the file's schema up to date.
//
// Opening a connection costs a file open, a schema read and, when no other
// connection of the process is open, a read of the whole write-ahead log;
// writers that meet each other in SQLite's busy wait sleep for milliseconds.
// Both are paid once per process instead of once per operation. The state
// follows the file itself: when another file takes its name (a restored
// backup), the kept connections are closed and the schema is checked again.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "store/connection.h"

struct sqlite3;

namespace mirevak::store {

class DatabaseFile final : public ConnectionHome {
 public:
  explicit DatabaseFile(std::string file) : file_(std::move(file)) {}
  ~DatabaseFile() override;

  const std::string& file() const { return file_; }

  bool take_back(sqlite3* db, std::unique_ptr<StatementCache>& statements) override;
  std::timed_mutex& writers() override { return writers_; }

  // A handle kept open, with the statements it prepared.
  struct KeptHandle {
    sqlite3* db = nullptr;
    std::unique_ptr<StatementCache> statements;
  };
  // A kept handle of the file as it is now; its db is null when none is kept.
  KeptHandle take_kept();
  // Counts a freshly opened handle as lent out, so that it may come back.
  void lend(sqlite3* db);

  // The schema's own marks: user_version and schema_version. Another
  // program that changes the schema, or sets the version back, changes them.
  using SchemaMarks = std::pair<std::int64_t, std::int64_t>;

  // Runs `migrate` unless it already succeeded on the file that now bears the
  // name and `marks` still reads what the migration left; one caller at a
  // time.
  template <class Migrate, class Marks>
  Status migrate_once(Migrate&& migrate, Marks&& marks) {
    std::lock_guard lock(migrating_);
    if (migrated_ && identity() == migrated_->file) {
      auto now = marks();
      if (now && *now == migrated_->marks) return {};
    }
    MV_TRY(migrate());
    auto left = marks();
    migrated_ = Migrated{identity(), left ? *left : SchemaMarks{-1, -1}};
    return {};
  }

  // Closes the kept handles; with `for_good`, none is kept afterwards.
  void close_kept(bool for_good = false);
  // Whether the handles were closed for good (the state is no longer the
  // process's own for the file).
  bool retired();

 private:
  struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const Identity&) const = default;
  };
  std::optional<Identity> identity() const;

  static constexpr std::size_t kMaxKept = 8;

  const std::string file_;
  std::timed_mutex writers_;
  struct Migrated {
    std::optional<Identity> file;
    SchemaMarks marks;
  };
  std::mutex migrating_;
  std::optional<Migrated> migrated_;  // guarded by migrating_

  // Handles lent out carry the generation they were lent in; closing the
  // kept handles starts a new one, and older handles are not taken back.
  std::mutex kept_mutex_;
  std::vector<KeptHandle> kept_;
  std::unordered_map<sqlite3*, std::uint64_t> lent_;
  std::uint64_t generation_ = 0;
  std::optional<Identity> kept_identity_;
  bool closed_ = false;
};

// The state of `file` (a resolved path), shared by every handle of it. The
// process keeps the states of the few files it used last; an older one
// closes its kept connections.
std::shared_ptr<DatabaseFile> database_file(const std::string& file);

}  // namespace mirevak::store

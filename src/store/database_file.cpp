/*
 * Pools idle SQLite handles so that operations can reuse them. A new handle is entered with lend,
 * a pooled one goes out through take_kept, and both come back through take_back, which keeps a
 * handle only if its generation is still current. The pool, the lent map and the generation change
 * only under kept_mutex_. Handles to be closed are swapped out under that lock and closed after it
 * is released.
 */
#include "store/database_file.h"

#include <sys/stat.h>

#include <list>

#include <sqlite3.h>

namespace mirevak::store {

namespace {

// How many files keep their state: the application uses one; tests and
// tools that go through many files close the connections of older ones.
constexpr std::size_t kKeptFiles = 4;

// The statements are finalized first: SQLite closes a handle only once its
// statements are gone.
void close_all(std::vector<DatabaseFile::KeptHandle>& handles) {
  for (auto& kept : handles) {
    kept.statements.reset();
    sqlite3_close_v2(kept.db);
  }
  handles.clear();
}

}  // namespace

DatabaseFile::~DatabaseFile() { close_kept(true); }

std::optional<DatabaseFile::Identity> DatabaseFile::identity() const {
  struct stat st {};
  if (::lstat(file_.c_str(), &st) != 0) return std::nullopt;
  return Identity{st.st_dev, st.st_ino};
}

DatabaseFile::KeptHandle DatabaseFile::take_kept() {
  const auto now = identity();
  std::vector<KeptHandle> stale;
  KeptHandle taken;
  {
    std::lock_guard lock(kept_mutex_);
    // A missing file counts as an identity of its own, so removing the file empties the pool just
    // as replacing it does.
    if (now != kept_identity_) {
      stale.swap(kept_);
      ++generation_;
      kept_identity_ = now;
    }
    if (!kept_.empty()) {
      taken = std::move(kept_.back());
      kept_.pop_back();
      lent_[taken.db] = generation_;
    }
  }
  close_all(stale);
  return taken;
}

void DatabaseFile::lend(sqlite3* db) {
  std::lock_guard lock(kept_mutex_);
  lent_[db] = generation_;
}

bool DatabaseFile::take_back(sqlite3* db, std::unique_ptr<StatementCache>& statements) {
  std::lock_guard lock(kept_mutex_);
  auto lent = lent_.find(db);
  // On false the caller still owns the handle and its statements, which are moved only when the
  // handle is kept.
  if (lent == lent_.end()) return false;
  const bool current = lent->second == generation_;
  lent_.erase(lent);
  if (closed_ || !current || kept_.size() >= kMaxKept) return false;
  kept_.push_back(KeptHandle{db, std::move(statements)});
  return true;
}

void DatabaseFile::close_kept(bool for_good) {
  std::vector<KeptHandle> closing;
  {
    std::lock_guard lock(kept_mutex_);
    closing.swap(kept_);
    // A handle lent in generation 3 and returned in generation 4 is refused, so none from before
    // this call rejoins the pool.
    ++generation_;
    if (for_good) closed_ = true;
  }
  close_all(closing);
}

bool DatabaseFile::retired() {
  std::lock_guard lock(kept_mutex_);
  return closed_;
}

std::shared_ptr<DatabaseFile> database_file(const std::string& file) {
  static std::mutex mutex;
  static std::list<std::shared_ptr<DatabaseFile>> recent;  // the last used first
  std::lock_guard lock(mutex);
  for (auto it = recent.begin(); it != recent.end(); ++it) {
    if ((*it)->file() != file) continue;
    recent.splice(recent.begin(), recent, it);
    return recent.front();
  }
  recent.push_front(std::make_shared<DatabaseFile>(file));
  if (recent.size() > kKeptFiles) {
    // A Database may still hold this state; once closed for good it pools nothing more, and
    // retired() makes open_at fetch a new one.
    recent.back()->close_kept(true);
    recent.pop_back();
  }
  return recent.front();
}

}  // namespace mirevak::store

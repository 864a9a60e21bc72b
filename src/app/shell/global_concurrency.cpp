/*
 * Gives this process its own directory on disk and clears agent children's slots out of it. The
 * first get() creates the directory and keeps the outcome, and owner_id() builds on it to hand out
 * a lease holding both paths and a unique owner string. That lease feeds the child's environment
 * and, later, the release, which deletes just the slots whose lease.json carries the same owner.
 * Both deleting paths run the verification first. Creation, verification and removal return their
 * errors, while release only logs.
 */
#include "app/shell/global_concurrency.h"
#include "base/cause.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <system_error>

#include <fmt/format.h>

#include "app/app_refusals.h"
#include "app/configuration/config_dir.h"
#include "app/diagnostics/logging.h"
#include "base/fs.h"
#include "base/ids.h"
#include "base/text.h"
#include "records/lease.h"

namespace mirevak::app {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kInstancePrefix = "instance-";

// Closes a descriptor when it goes out of scope.
struct Fd {
  int fd;
  explicit Fd(int value) : fd(value) {}
  // A copy would close the same descriptor twice, and by then the number could belong to another
  // open file.
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// How a lease could not be read: the slot itself vanished (passed over), or
// anything else (reported).
struct LeaseReadError {
  bool slot_gone = false;
  std::string cause;
};

// Reads "<slot>/lease.json" without following links: the slot folders are
// made by agent children, so a link there must not lead the scan elsewhere,
// and a FIFO must not hang it.
tl::expected<std::string, LeaseReadError> read_lease_text(const fs::path& slot) {
  Fd dir(::open(slot.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  // errno is compared before os_error_text runs, because braced initialisers are evaluated left to
  // right. ENOENT here means the slot folder disappeared after it was seen, which is no error.
  if (dir.fd < 0) return tl::unexpected(LeaseReadError{errno == ENOENT, os_error_text(errno)});
  // Opening relative to dir.fd keeps the read in the folder just opened, even if the slot's name
  // is replaced meanwhile. O_NONBLOCK lets the open of a FIFO return without waiting for a writer.
  Fd file(::openat(dir.fd, "lease.json", O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  // A slot folder without lease.json is reported, even though errno is ENOENT here too: only a
  // missing folder counts as gone.
  if (file.fd < 0) return tl::unexpected(LeaseReadError{false, os_error_text(errno)});
  struct stat info {};
  if (::fstat(file.fd, &info) != 0) return tl::unexpected(LeaseReadError{false, os_error_text(errno)});
  // The check looks at the open descriptor, so it describes the very file that is read below.
  if (!S_ISREG(info.st_mode)) return tl::unexpected(LeaseReadError{false, "not a regular file"});
  std::string text;
  char buffer[4096];
  while (true) {
    const ssize_t n = ::read(file.fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return tl::unexpected(LeaseReadError{false, os_error_text(errno)});
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

// The cause of a failed file operation, without the path our Io errors add.
std::string cause_of(const AppError& error) { return error.source.empty() ? error.display() : error.source; }

}  // namespace

std::string concurrency_random_token() {
  // libsodium's source cannot fail once initialised (it aborts instead), so
  // a token is always made.
  return base::random_hex(8);
}

fs::path concurrency_root(const fs::path& config_dir) { return config_dir / "runtime" / "concurrency"; }

Result<ConcurrencyInstance> create_concurrency_instance_dir(const fs::path& config_dir, const TokenSource& token) {
  const fs::path root = concurrency_root(config_dir);
  std::error_code ec;
  fs::create_directories(root, ec);
  // The return value is no use here: create_directories also returns false when the root already
  // exists, which is fine.
  if (ec)
    return fail(
        AppError::message(fmt::format("{} {}: {}", kCreateSlotRootFailedText, root.string(), os_error_text(ec))));

  for (int attempt = 0; attempt < kInstanceDirAttempts; ++attempt) {
    const fs::path dir = root / fmt::format("{}{}-{}", kInstancePrefix, ::getpid(), token());
    // mkdir fails on an existing name, so success proves that this call made the directory.
    // create_directories would silently accept one that was already there.
    if (::mkdir(dir.c_str(), 0700) == 0) return ConcurrencyInstance{root, dir};
    // Only a taken name is worth another token; any other error, such as a missing permission,
    // ends the loop at once.
    if (errno != EEXIST) {
      return fail(
          AppError::message(fmt::format("{} {}: {}", kCreateSlotFolderFailedText, dir.string(), os_error_text(errno))));
    }
  }
  return fail(AppError::message(
      base::with_cause(kCreateSlotFolderFailedText, kSlotFolderCollisionsText, base::kFullWidthCauseMark)));
}

Status verify_concurrency_instance_dir(const fs::path& root, const fs::path& dir) {
  std::error_code ec;
  const fs::path canonical_root = fs::canonical(root, ec);
  if (ec)
    return fail(
        AppError::message(fmt::format("{} {}: {}", kResolveSlotRootFailedText, root.string(), os_error_text(ec))));
  const fs::path canonical_dir = fs::canonical(dir, ec);
  if (ec)
    return fail(
        AppError::message(fmt::format("{} {}: {}", kResolveSlotFolderFailedText, dir.string(), os_error_text(ec))));

  // A link named like an instance would pass the canonical check while
  // pointing at another process's directory (or anywhere else).
  const fs::path given = dir.has_filename() ? dir : dir.parent_path();
  // The trailing slash was dropped above because "instance-1/" makes the system follow a link of
  // that name, and the check would then see its target.
  if (fs::symlink_status(given, ec).type() != fs::file_type::directory || ec)
    return fail(AppError::message(std::string(kForeignSlotFolderText)));

  const std::string name = canonical_dir.filename().string();
  const bool managed_name = base::is_valid_utf8(name) && name.starts_with(kInstancePrefix);
  // Comparing the parent demands a direct child: root/instance-1/instance-2 has a fitting name but
  // is refused, since its parent is root/instance-1.
  if (!managed_name || canonical_dir.parent_path() != canonical_root) {
    return fail(AppError::message(std::string(kForeignSlotFolderText)));
  }
  return {};
}

Status remove_concurrency_instance_dir(const ConcurrencyInstance& instance) {
  if (auto verified = verify_concurrency_instance_dir(instance.root, instance.dir); !verified) return verified;
  if (auto removed = base::remove_tree(instance.dir); !removed) {
    return fail(AppError::message(
        fmt::format("{} {}: {}", kRemoveSlotFolderFailedText, instance.dir.string(), cause_of(removed.error()))));
  }
  return {};
}

void release_turn_concurrency_slots(const TurnConcurrencyLease& lease) {
  auto log = logger(kConcurrencyLogTarget);
  if (auto verified = verify_concurrency_instance_dir(lease.root, lease.instance_dir); !verified) {
    log->warn("清理 Codex turn 全局并发槽位失败: {}", verified.error().display());
    return;
  }
  // The folder is read once: a turn usually holds no slot, and a look at
  // each possible slot name would cost one call per name.
  std::set<std::string> present;
  std::error_code list_ec;
  for (fs::directory_iterator it(lease.instance_dir, list_ec), end; !list_ec && it != end; it.increment(list_ec)) {
    present.insert(it->path().filename().string());
  }
  // Only slot-0 to slot-49 are considered, so anything else in the folder is left untouched.
  for (int n = 0; n < kConcurrencySlotLimit; ++n) {
    const std::string name = fmt::format("slot-{}", n);
    // After a failed listing the set may be incomplete, so every name is then probed on disk
    // instead of being skipped.
    if (!list_ec && !present.contains(name)) continue;
    const fs::path slot = lease.instance_dir / name;
    std::error_code ec;
    // Covers names probed after a failed listing and slots that vanished since it. A link still
    // passes here, but read_lease_text refuses to open it.
    if (fs::symlink_status(slot, ec).type() == fs::file_type::not_found || ec) continue;

    const fs::path lease_path = slot / "lease.json";
    auto text = read_lease_text(slot);
    if (!text) {
      if (!text.error().slot_gone) log->warn("读取全局并发槽位失败 {}: {}", lease_path.string(), text.error().cause);
      continue;
    }
    auto metadata = records::from_text<records::LeaseMetadata>(*text);
    if (!metadata) {
      log->warn("解析全局并发槽位失败 {}: {}", lease_path.string(), metadata.error().text());
      continue;
    }
    // Turns of this process share the instance directory, so another owner's slot may still be in
    // use.
    if (metadata->owner != lease.owner) continue;
    // A failed removal ends the whole release, unlike an unreadable lease, which costs only its
    // own slot.
    if (auto removed = base::remove_tree(slot); !removed) {
      log->warn("清理 Codex turn 全局并发槽位失败: {}",
                fmt::format("清理全局并发槽位失败 {}: {}", slot.string(), cause_of(removed.error())));
      return;
    }
  }
}

std::vector<std::pair<std::string, std::string>> concurrency_child_environment(const TurnConcurrencyLease& lease) {
  // The limit passed on is the one that bounds the release loop; a child numbering its slots
  // beyond it would leave folders that the loop never visits.
  return {
      {kConcurrencyDirEnv, lease.instance_dir.string()},
      {kConcurrencyLimitEnv, std::to_string(kConcurrencySlotLimit)},
      {kConcurrencyOwnerEnv, lease.owner},
  };
}

ConcurrencyInstanceDir::ConcurrencyInstanceDir(std::function<fs::path()> config_dir, TokenSource token,
                                               const base::Clock& clock)
    : config_dir_(std::move(config_dir)), token_(std::move(token)), clock_(clock) {}

Result<ConcurrencyInstance> ConcurrencyInstanceDir::get() {
  std::lock_guard lock(mutex_);
  // The lock is held during creation, so simultaneous first callers end up with one directory. An
  // empty value_ means nobody has asked yet; a stored error counts as an answer.
  if (!value_) value_ = create_concurrency_instance_dir(config_dir_(), token_);
  return *value_;
}

std::optional<Result<ConcurrencyInstance>> ConcurrencyInstanceDir::requested() const {
  std::lock_guard lock(mutex_);
  return value_;
}

// get() locks and unlocks mutex_ itself, so this must not hold it when calling: the mutex is not
// recursive. With pid 4242 at 1700000000000 ms the owner starts "turn-4242-1700000000000-", and
// the token separates turns begun in the same millisecond.
Result<TurnConcurrencyLease> ConcurrencyInstanceDir::owner_id() {
  auto instance = get();
  if (!instance) return fail(instance.error());
  std::string owner = fmt::format("turn-{}-{}-{}", ::getpid(), base::unix_millis(clock_.now()), token_());
  return TurnConcurrencyLease{instance->root, instance->dir, std::move(owner)};
}

ConcurrencyInstanceDir& concurrency_instance_dir() {
  // The static is initialised once even with concurrent callers. The data directory is resolved
  // only when get() first needs it.
  static ConcurrencyInstanceDir instance([] { return resolve_app_data_dir(); });
  return instance;
}

Result<TurnConcurrencyLease> concurrency_owner_id() { return concurrency_instance_dir().owner_id(); }

}  // namespace mirevak::app

#include "base/replace_if_unchanged.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sodium.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "base/files_within.h"
#include "base/fs.h"
#include "base/unique_fd.h"

namespace mirevak::base {

namespace fs = std::filesystem;

namespace {

// How long a program that keeps the file open for writing is waited for.
constexpr auto kBusyWait = std::chrono::seconds(1);
constexpr auto kBusyPoll = std::chrono::milliseconds(2);
// A writer that looked the name up before the exchange reaches the lease a
// moment later, within its own open: it is given that moment to show up.
// This narrows the window of an in-place writer to its scheduling; no
// rename can close it wholly.
constexpr auto kLateWriterGrace = std::chrono::milliseconds(1);
// Exchanges back while other programs keep renaming over the name.
constexpr int kMaxExchangesBack = 40;

// "<byte count>-<SHA-256 in hex>" of bytes fed in pieces.
class VersionHasher {
 public:
  VersionHasher() { crypto_hash_sha256_init(&state_); }
  void add(const void* bytes, std::size_t size) {
    crypto_hash_sha256_update(&state_, static_cast<const unsigned char*>(bytes), size);
    size_ += size;
  }
  std::string text() {
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256_final(&state_, digest.data());
    std::string version = std::to_string(size_) + "-";
    static constexpr std::string_view kHex = "0123456789abcdef";
    for (const unsigned char byte : digest) {
      version += kHex[byte >> 4];
      version += kHex[byte & 0xf];
    }
    return version;
  }

 private:
  crypto_hash_sha256_state state_{};
  std::uint64_t size_ = 0;
};

struct Identity {
  dev_t dev = 0;
  ino_t ino = 0;
  bool operator==(const Identity&) const = default;
};

// What stands at `name` now (a link as itself).
std::optional<Identity> identity_at(int folder, const std::string& name) {
  struct stat st {};
  if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return Identity{st.st_dev, st.st_ino};
}

int exchange(int folder, const std::string& a, const std::string& b) {
  return ::renameat2(folder, a.c_str(), folder, b.c_str(), RENAME_EXCHANGE) == 0 ? 0 : errno;
}

// A read lease on an open file: while it is held, another program's open of
// the file for writing (or a truncation) waits until it is released, and
// F_GETLEASE shows that one waits. Released, not merely closed: a child
// forked meanwhile shares the open file until it execs.
class ReadLease {
 public:
  explicit ReadLease(int fd) : fd_(fd) {}
  ~ReadLease() {
    if (held_) ::fcntl(fd_, F_SETLEASE, F_UNLCK);
  }
  ReadLease(const ReadLease&) = delete;
  ReadLease& operator=(const ReadLease&) = delete;

  // Takes the lease, waiting while a program has the file open for writing.
  // A file system or file that allows no lease is judged without one.
  Status take() {
    // A waiting writer is announced by a signal, SIGIO unless another is
    // set, which would end the program; SIGURG is ignored where it is not
    // handled, and the program handles it nowhere. F_GETLEASE is asked.
    if (::fcntl(fd_, F_SETSIG, SIGURG) != 0) return {};
    const auto until = std::chrono::steady_clock::now() + kBusyWait;
    for (;;) {
      if (::fcntl(fd_, F_SETLEASE, F_RDLCK) == 0) {
        held_ = true;
        return {};
      }
      if (errno != EAGAIN) return {};
      if (std::chrono::steady_clock::now() >= until) return fail(file_busy_error());
      std::this_thread::sleep_for(kBusyPoll);
    }
  }
  bool held() const { return held_; }
  // No writer has come to wait on the file since the lease was taken.
  bool unbroken() const { return ::fcntl(fd_, F_GETLEASE) == F_RDLCK; }

 private:
  int fd_;
  bool held_ = false;
};

// Undoes the exchange that put `placed` at the name: what came out at
// `temp` goes back. A program that renamed over the name in between has
// already replaced `placed`, and its newer file comes out instead; it goes
// back in turn, until what comes out is what was put there.
void exchange_back(int folder, const std::string& temp, const std::string& name, Identity placed) {
  for (int i = 0; i < kMaxExchangesBack; ++i) {
    const auto back = identity_at(folder, temp);
    if (!back || exchange(folder, temp, name) != 0) return;
    if (identity_at(folder, temp) == placed) return;
    placed = *back;
  }
}

}  // namespace

Result<bool> holds_version(int fd, std::string_view version, const fs::path& shown) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail(io_error_at(shown.string(), errno));
  if (!S_ISREG(st.st_mode) || !version.starts_with(std::to_string(st.st_size) + "-")) return false;
  VersionHasher hasher;
  std::vector<char> buffer(std::size_t{1} << 16);
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(io_error_at(shown.string(), errno));
    if (n == 0) break;
    hasher.add(buffer.data(), static_cast<std::size_t>(n));
    at += n;
  }
  return hasher.text() == version;
}

std::string content_version(std::string_view bytes) {
  VersionHasher hasher;
  hasher.add(bytes.data(), bytes.size());
  return hasher.text();
}

AppError replaced_file_open_error(int errno_value, const fs::path& shown) {
  if (errno_value == ENOENT || errno_value == ELOOP) return file_changed_error();
  if (errno_value == EWOULDBLOCK) return file_busy_error();
  return io_error_at(shown.string(), errno_value);
}

Status replace_if_unchanged(int folder, const std::string& temp, const std::string& name, const fs::path& shown,
                            std::string_view version) {
  // One at a time in this program: an exchange back must never meet
  // another exchange of its own at the same name.
  static std::mutex one_at_a_time;
  const std::lock_guard lock(one_at_a_time);
  // Never waits on a lease another program holds on the file: it is busy.
  auto opened = open_for_reading(folder, name.c_str(), O_NOFOLLOW);
  if (!opened) return fail(replaced_file_open_error(opened.error(), shown));
  const UniqueFd old = std::move(*opened);
  ReadLease lease(old.get());
  MV_TRY(lease.take());
  if (!MV_TRY(holds_version(old.get(), version, shown))) return fail(file_changed_error());
  struct stat st {};
  if (::fstat(old.get(), &st) != 0) return fail(io_error_at(shown.string(), errno));
  const Identity judged{st.st_dev, st.st_ino};
  const auto ours = identity_at(folder, temp);
  if (!ours) return fail(io_error_at(shown.string(), errno));

  if (const int err = exchange(folder, temp, name); err != 0) {
    if (err == ENOENT) return fail(file_changed_error());
    if (err != EINVAL && err != ENOSYS && err != ENOTSUP) return fail(io_error_at(shown.string(), err));
    // A file system without the exchange: renamed over right after the
    // check, while the name still holds the file judged.
    if (identity_at(folder, name) != judged) return fail(file_changed_error());
    if (::renameat(folder, temp.c_str(), folder, name.c_str()) != 0) return fail(io_error_at(shown.string(), errno));
    return {};
  }
  // What came out must be the file judged, unchanged since: nothing renamed
  // over the name, and no writer in place (held by the lease, or seen in
  // the bytes where there is none).
  bool kept = identity_at(folder, temp) == judged;
  if (kept && lease.held()) {
    std::this_thread::sleep_for(kLateWriterGrace);
    kept = lease.unbroken();
  } else if (kept) {
    const auto same = holds_version(old.get(), version, shown);
    kept = same && *same;
  }
  if (!kept) {
    exchange_back(folder, temp, name, *ours);
    return fail(file_changed_error());
  }
  ::unlinkat(folder, temp.c_str(), 0);
  return {};
}

}  // namespace mirevak::base

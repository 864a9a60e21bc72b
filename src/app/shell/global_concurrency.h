#pragma once
// The cross-process concurrency directory. The agent children of every
// running application process share numbered slots on disk; each application
// process owns one instance directory under the user's concurrency root, in
// which its children take a slot by creating "slot-{n}/lease.json" naming
// their turn's owner id. The application releases a turn's slots when the
// turn ends and removes its instance directory when it exits.
//
//   <config dir>/runtime/concurrency/instance-{pid}-{16 hex}/slot-{0..49}/lease.json
//
// Nothing outside a verified instance directory is ever deleted, and
// deleting never follows symbolic links.

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/time.h"

namespace mirevak::app {

inline constexpr const char* kConcurrencyLogTarget = "mirevak_vorn_lib::global_concurrency";
inline constexpr int kConcurrencySlotLimit = 50;
inline constexpr int kInstanceDirAttempts = 4;

// What the agent child is told, by name.
inline constexpr const char* kConcurrencyDirEnv = "MIREVAK_GLOBAL_CONCURRENCY_DIR";
inline constexpr const char* kConcurrencyLimitEnv = "MIREVAK_GLOBAL_CONCURRENCY_LIMIT";
inline constexpr const char* kConcurrencyOwnerEnv = "MIREVAK_GLOBAL_CONCURRENCY_OWNER";

struct ConcurrencyInstance {
  std::filesystem::path root;
  std::filesystem::path dir;
};

// The values of one agent request: its slots are released when it ends.
struct TurnConcurrencyLease {
  std::filesystem::path root;
  std::filesystem::path instance_dir;
  std::string owner;
};

// 8 bytes of the secure random source as 16 lower-case hex digits.
std::string concurrency_random_token();
using TokenSource = std::function<std::string()>;

// "<config dir>/runtime/concurrency".
std::filesystem::path concurrency_root(const std::filesystem::path& config_dir);

// Creates the root and a fresh "instance-{pid}-{token}" in it (up to four
// tokens when the name is taken). Errors are Messages with the texts below.
Result<ConcurrencyInstance> create_concurrency_instance_dir(const std::filesystem::path& config_dir,
                                                            const TokenSource& token = concurrency_random_token);

// Accepts `dir` only when it is a real directory (not a link) named
// "instance-*" directly inside the canonical root; otherwise a Message.
// Deletes nothing.
Status verify_concurrency_instance_dir(const std::filesystem::path& root, const std::filesystem::path& dir);

// Verifies the instance directory, then removes it with its contents (a
// directory already gone is fine).
Status remove_concurrency_instance_dir(const ConcurrencyInstance& instance);

// Removes the slots whose lease names the lease's owner exactly; slots of
// other owners stay. Problems are logged as warnings, never returned.
void release_turn_concurrency_slots(const TurnConcurrencyLease& lease);

// The environment the agent child gets for its turn: the instance
// directory, the slot limit and the owner id.
std::vector<std::pair<std::string, std::string>> concurrency_child_environment(const TurnConcurrencyLease& lease);

// A process's instance directory, created on first use. A failed creation
// is kept and answered to every later use; it is not retried.
class ConcurrencyInstanceDir {
 public:
  explicit ConcurrencyInstanceDir(std::function<std::filesystem::path()> config_dir,
                                  TokenSource token = concurrency_random_token,
                                  const base::Clock& clock = base::system_clock());

  // The instance (creating it on first use) or the creation's message.
  Result<ConcurrencyInstance> get();
  // The value if get() was ever called, for the clean-up at exit.
  std::optional<Result<ConcurrencyInstance>> requested() const;
  // A fresh owner id "turn-{pid}-{ms}-{token}" in this instance.
  Result<TurnConcurrencyLease> owner_id();

 private:
  std::function<std::filesystem::path()> config_dir_;
  TokenSource token_;
  const base::Clock& clock_;
  mutable std::mutex mutex_;
  std::optional<Result<ConcurrencyInstance>> value_;
};

// The process's instance directory, under resolve_app_data_dir().
ConcurrencyInstanceDir& concurrency_instance_dir();
// concurrency_instance_dir().owner_id().
Result<TurnConcurrencyLease> concurrency_owner_id();

}  // namespace mirevak::app

#include "base/ids.h"

#include <atomic>
#include <cstdint>
#include <vector>

#include <fmt/format.h>
#include <sodium.h>

namespace mirevak::base {

namespace {
std::atomic<std::uint64_t> next_id_counter{1};

void ensure_sodium() {
  // sodium_init is idempotent and thread-safe; a static makes it run once.
  static const int init = sodium_init();
  (void)init;
}
}  // namespace

std::string make_id(std::string_view prefix, const Clock& clock) {
  const std::uint64_t counter = next_id_counter.fetch_add(1, std::memory_order_relaxed);
  return fmt::format("{}-{}-{}", prefix, unix_nanos(clock.now()), counter);
}

std::string random_hex(std::size_t n_bytes) {
  // An empty vector's data() may be null, which libsodium must not be given.
  if (n_bytes == 0) return {};
  ensure_sodium();
  std::vector<unsigned char> bytes(n_bytes);
  randombytes_buf(bytes.data(), bytes.size());
  std::string hex(n_bytes * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), bytes.data(), bytes.size());
  hex.pop_back();
  return hex;
}

}  // namespace mirevak::base

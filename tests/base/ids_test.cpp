/*
 * Checks ids made of a prefix, a time in nanoseconds and a counter, and random hex strings. The
 * counter belongs to the process and is shared by its threads, so ids stay distinct even when the
 * clock does not move. Tests that need exact times pass in a fake clock.
 */
#include "base/ids.h"

#include <cstdlib>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace mirevak::base {
namespace {

using namespace std::chrono_literals;

// Searches from the end because the prefix may hold dashes itself:
// "schedule-run-1765688551123456789-7" gives 7.
std::uint64_t counter_of(const std::string& id) { return std::stoull(id.substr(id.rfind('-') + 1)); }

TEST(Ids, HavePrefixNanosecondsAndCounter) {
  // Nineteen digits fit nanoseconds since 1970 for dates from 2001 to 2286.
  const std::regex shape(R"(schedule-run-[1-9][0-9]{18}-[1-9][0-9]*)");
  const std::string id = make_id("schedule-run");
  EXPECT_TRUE(std::regex_match(id, shape)) << id;

  FakeClock clock(from_unix_nanos(1'765'688'551'123'456'789LL));
  const std::string a = make_id("project", clock);
  const std::string b = make_id("project", clock);
  EXPECT_EQ(a.rfind("project-1765688551123456789-", 0), 0u) << a;
  EXPECT_NE(a, b);  // the clock stood still; the counter did not
  EXPECT_EQ(counter_of(b), counter_of(a) + 1);
}

TEST(Ids, FirstIdOfAProcessEndsInOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, fresh counter
  // The child reports through its exit code. Comparing the last two characters with "-1" also
  // rejects a counter such as 11.
  EXPECT_EXIT(
      {
        const std::string id = make_id("message");
        std::exit(id.size() > 2 && id.substr(id.size() - 2) == "-1" ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(Ids, UniqueAcrossThreads) {
  FakeClock clock(from_unix_nanos(1'700'000'000'000'000'000LL));
  constexpr int kThreads = 8;
  constexpr int kPerThread = 2000;
  // One list per thread, sized up front, so the threads share no list and need no lock.
  std::vector<std::vector<std::string>> made(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) made[t].push_back(make_id("conversation", clock));
    });
  }
  for (auto& th : threads) th.join();

  std::set<std::string> ids;
  std::set<std::uint64_t> counters;
  for (const auto& list : made) {
    for (const auto& id : list) {
      ids.insert(id);
      counters.insert(counter_of(id));
    }
  }
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(kThreads * kPerThread));
  // No counter value was handed out twice or skipped.
  EXPECT_EQ(*counters.rbegin() - *counters.begin() + 1, counters.size());
}

TEST(RandomHex, LowercaseHexOfTheAskedLength) {
  const std::regex hex("[0-9a-f]*");
  // The argument counts bytes, each written as two digits; zero gives an empty string.
  for (std::size_t n : {0u, 1u, 6u, 32u}) {
    const std::string s = random_hex(n);
    EXPECT_EQ(s.size(), 2 * n);
    EXPECT_TRUE(std::regex_match(s, hex)) << s;
  }
  EXPECT_NE(random_hex(16), random_hex(16));
}

}  // namespace
}  // namespace mirevak::base

/*
 * Checks how version texts are parsed and ranked, which decides whether an offered version counts
 * as newer.
 */
#include "updater/semver.h"

#include <gtest/gtest.h>

namespace mirevak::updater {
namespace {

TEST(SemVer, OrdersByPrecedence) {
  // Each version ranks strictly below the next one.
  const char* ascending[] = {"0.9.9",      "1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta",
                             "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",
                             "1.0.0",      "1.2.10",       "1.3.4",         "1.3.5-rc.1",
                             "1.3.5",      "1.10.0",       "2.0.0"};
  // Comparing neighbours is enough for a chain. For example, beta.2 before beta.11 shows that
  // numeric parts compare as numbers, not as text.
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    auto lower = parse_semver(ascending[i]);
    auto higher = parse_semver(ascending[i + 1]);
    ASSERT_TRUE(lower && higher) << ascending[i] << " / " << ascending[i + 1];
    EXPECT_LT(*lower, *higher) << ascending[i] << " < " << ascending[i + 1];
  }
}

TEST(SemVer, BuildMetadataDoesNotCount) {
  // The build part is left out of the comparison but is still kept in the parsed value.
  EXPECT_EQ(*parse_semver("1.3.4+build.7"), *parse_semver("1.3.4"));
  EXPECT_EQ(parse_semver("1.3.4+build.7")->build, "build.7");
}

TEST(SemVer, RefusesWhatIsNotAVersion) {
  // The last text has 20 digits and exceeds the largest 64-bit number, so it must be refused and
  // not wrap around.
  for (const char* text : {"", "1", "1.3", "1.3.4.5", "01.3.4", "1.03.4", "1.3.4-", "1.3.4-01", "1.3.4+", "1.3.4-a..b",
                           "v1.3.4", " 1.3.4", "1.3.x", "1.3.4-al_pha", "99999999999999999999.0.0"}) {
    EXPECT_FALSE(parse_semver(text)) << '"' << text << '"';
  }
}

}  // namespace
}  // namespace mirevak::updater

// The stand-in member service that developers and the browser flows start
// on free ports.

#include <gtest/gtest.h>

#include "support/member_stand_in.h"

namespace mirevak::e2e {
namespace {

// A single 0 takes free ports for both services, so two copies run side
// by side.
TEST(DevMemberService, ASingleZeroTakesFreePortsForBoth) {
  testing::MemberStandIn first({"0"}), second({"0"});
  EXPECT_GT(first.port(), 0);
  EXPECT_GT(second.port(), 0);
  EXPECT_GT(first.gateway_port(), 0);
  EXPECT_GT(second.gateway_port(), 0);
  EXPECT_NE(first.gateway_port(), second.gateway_port());
}

}  // namespace
}  // namespace mirevak::e2e

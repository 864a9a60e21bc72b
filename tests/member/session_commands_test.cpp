// The session bodies where timing matters: a logout or a new login while a
// refresh is on its way must stand.
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "fakes/fake_service.h"
#include "member/auth_state.h"
#include "member/session_commands.h"
#include "member_test_support.h"

namespace mirevak::member {
namespace {

using namespace std::chrono_literals;
using mirevak::testing::envelope;
using mirevak::testing::FakeService;

// Races session commands against a refresh whose profile reply is held back for 400 ms.
// refresh_while starts the refresh on a second thread, waits until its request reaches the fake
// service, changes the stored login in that gap and then joins. The ports record stream stops and
// the crash user's name; they can be called from both threads, hence the atomic and the mutex.
// Tests then compare the returned state with the file on disk.
class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.set("MIREVAK_API_BASE_URL", service_.base_url());
    auto slow = envelope(200, "ok", Json{{"nickname", "late"}});
    // The delay has to outlast the change made meanwhile, or the reply could land first and
    // nothing would be raced.
    slow.delay = 400ms;
    service_.reply("GET", "/member/center/profile", slow);
    testing::save_login(config_.path());
  }

  SessionPorts ports() {
    return SessionPorts{config_.path(), [this] { ++stream_stops_; },
                        [this](std::optional<std::string> name) {
                          std::lock_guard lock(crash_user_mutex_);
                          crash_user_ = std::move(name);
                        }};
  }
  std::optional<std::string> crash_user() {
    std::lock_guard lock(crash_user_mutex_);
    return crash_user_;
  }
  // Runs a refresh in the background; `meanwhile` runs once its request is out.
  Result<records::MirevakAuthState> refresh_while(const std::function<void()>& meanwhile) {
    // A placeholder that the thread overwrites. It is read only after the join, which orders that
    // write before the read.
    Result<records::MirevakAuthState> refreshed = fail(AppError::message("not run"));
    std::thread refresh([&] { refreshed = auth_refresh_session(ports()); });
    // A request on its way means the refresh began with the old login. This is an EXPECT because
    // leaving early would destroy a joinable thread and terminate the program.
    EXPECT_TRUE(service_.wait_for_requests(1));
    meanwhile();
    refresh.join();
    return refreshed;
  }

  app::testing::ScopedEnv env_;
  app::testing::TempDir config_;
  FakeService service_;
  std::atomic<int> stream_stops_{0};
  // Named from the refresh's thread and from the test's.
  std::mutex crash_user_mutex_;
  // The starting value tells a name never reported apart from one cleared with nullopt.
  std::optional<std::string> crash_user_ = "unset";
};

TEST_F(SessionTest, ALogoutDuringARefreshStaysALogout) {
  auto refreshed = refresh_while([&] { ASSERT_TRUE(auth_logout(ports())); });
  ASSERT_TRUE(refreshed) << refreshed.error().display();
  // The refresh succeeds but hands back an empty state; the late profile must not bring the login
  // or its file back.
  EXPECT_EQ(*refreshed, records::MirevakAuthState{});
  EXPECT_FALSE(std::filesystem::exists(auth_state_path(config_.path())));
  EXPECT_EQ(crash_user(), std::nullopt);
  EXPECT_EQ(stream_stops_, 1);
}

TEST_F(SessionTest, ANewLoginDuringARefreshIsKept) {
  auto refreshed = refresh_while([&] { testing::save_login(config_.path(), "new.login.token"); });
  ASSERT_TRUE(refreshed) << refreshed.error().display();
  EXPECT_EQ(refreshed->token, "new.login.token");
  EXPECT_EQ(*load_auth_state(config_.path())->token, "new.login.token");
  // The late profile was fetched for the old login, so its nickname must not be merged into the
  // new one.
  EXPECT_EQ(refreshed->userInfo->find("nickname"), refreshed->userInfo->end());
  EXPECT_EQ(crash_user(), "li");
}

TEST_F(SessionTest, AnUndisturbedRefreshMergesAndNamesTheUser) {
  auto refreshed = auth_refresh_session(ports());
  ASSERT_TRUE(refreshed) << refreshed.error().display();
  EXPECT_EQ(json::dump_compact(*refreshed->userInfo), R"({"region":"CN","username":"li","nickname":"late","id":"5"})");
  // The stored state keeps apiKey although the returned user info leaves it out.
  EXPECT_EQ((*load_auth_state(config_.path())->userInfo)["apiKey"], "key-1");
  EXPECT_EQ(crash_user(), "li");
  EXPECT_EQ(stream_stops_, 0);
}

}  // namespace
}  // namespace mirevak::member

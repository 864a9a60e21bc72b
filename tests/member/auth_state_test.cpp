#include "member/auth_state.h"

#include <gtest/gtest.h>

#include "app/temp_home.h"

namespace mirevak::member {
namespace {

using app::testing::TempDir;
using app::testing::write_text;

class AuthState : public ::testing::Test {
 protected:
  void save(const std::string& text) { write_text(auth_state_path(config_.path()), text); }
  std::string load_failure() {
    auto state = load_auth_state(config_.path());
    return state ? "loaded" : state.error().display();
  }
  TempDir config_;
};

TEST_F(AuthState, NoFileIsTheEmptyStateAndNoLogin) {
  EXPECT_EQ(auth_state_path(config_.path()), config_ / "mirevak_auth.json");
  auto state = load_auth_state(config_.path());
  ASSERT_TRUE(state);
  EXPECT_EQ(*state, records::MirevakAuthState{});
  EXPECT_EQ(require_login(config_.path()).error().display(), "当前未登录，请先登录");

  save(R"({"token": null, "userInfo": null})");
  EXPECT_EQ(*load_auth_state(config_.path()), records::MirevakAuthState{});
  EXPECT_EQ(require_login(config_.path()).error().display(), "当前未登录，请先登录");
}

TEST_F(AuthState, TheTokenIsAnsweredAsStored) {
  save(R"({"token": "  abc.def  ", "userInfo": {"region": " CN ", "username": "li"}})");
  EXPECT_EQ(require_login(config_.path()), "  abc.def  ");
  auto state = load_auth_state(config_.path());
  ASSERT_TRUE(state);
  EXPECT_EQ((*state->userInfo)["username"], "li");
}

TEST_F(AuthState, TheRegionIsCheckedOnEveryLoad) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"token": "t"})", "登录状态缺少用户区域信息，请重新登录"},
      {R"({"token": "t", "userInfo": {"region": "EN"}})", "登录状态区域 EN 与当前发行区域 CN 不一致，请重新登录"},
      {R"({"token": "t", "userInfo": {"region": "cn"}})", "登录状态缺少有效区域，请重新登录"},
      {R"({"token": "t", "userInfo": "CN"})", "登录状态缺少有效区域，请重新登录"},
  };
  for (const auto& [text, failure] : cases) {
    save(text);
    EXPECT_EQ(load_failure(), failure) << text;
    EXPECT_EQ(require_login(config_.path()).error().display(), failure) << text;
  }
  save(R"({"userInfo": {"region": "CN"}})");
  EXPECT_EQ(load_failure(), "loaded");
  EXPECT_EQ(require_login(config_.path()).error().display(), "当前未登录，请先登录");
}

TEST_F(AuthState, AnUnreadableFileNamesItsPath) {
  const std::string path = auth_state_path(config_.path()).string();
  save(R"({"token": "a", "token": "b"})");
  EXPECT_EQ(load_failure().rfind("JSON 解析错误: " + path + ": ", 0), 0u) << load_failure();
  save("{\"token\": \"\xff\"}");
  EXPECT_EQ(load_failure().rfind("IO 错误: " + path + ": ", 0), 0u) << load_failure();
}

}  // namespace
}  // namespace mirevak::member

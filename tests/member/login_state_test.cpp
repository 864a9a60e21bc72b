// Saving and taking over a login, the member data the page may see, and the
// token and key other subsystems hand to child processes.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "app/temp_home.h"
#include "base/json.h"
#include "member/auth_state.h"

namespace mirevak::member {
namespace {

using app::testing::read_text;
using app::testing::TempDir;
using app::testing::write_text;

// The result is dereferenced unchecked, so only valid JSON may be passed in.
Json parse(const std::string& text) { return *json::parse(text); }

class LoginState : public ::testing::Test {
 protected:
  std::filesystem::path dir() const { return config_ / "config"; }
  std::string saved_text() const { return read_text(auth_state_path(dir())); }
  bool saved() const { return std::filesystem::exists(auth_state_path(dir())); }
  TempDir config_;
};

TEST_F(LoginState, ALoginIsSavedWholeAndAnsweredInItsPublicForm) {
  // One answer holds several cases together: both spellings of the id and of the key, a negative
  // id, and 18446744073709551615, the largest 64-bit unsigned value, which would lose digits as a
  // double.
  const Json data =
      parse(R"({"token": " tok ", "region": " CN ", "memberId": 7, "member_id": 8, "id": 18446744073709551615,
                              "userId": -3, "apiKey": "k-1", "username": "li", "api_key": "k-2", "last": true})");
  auto result = apply_login_response(dir(), data);
  ASSERT_TRUE(result) << result.error().display();
  // The token is trimmed here and in the file's own field, while the copy within the member data
  // keeps its spaces.
  EXPECT_EQ(result->token, "tok");
  EXPECT_EQ(result->memberId, 7u);
  EXPECT_EQ(result->expiresIn, std::nullopt);
  // Ids as text, negative ones untouched; each removed key's place is taken
  // by the last member.
  EXPECT_EQ(json::dump_compact(result->userInfo),
            R"({"token":" tok ","region":" CN ","memberId":"7","member_id":"8","id":"18446744073709551615",)"
            R"("userId":-3,"last":true,"username":"li"})");

  // The file keeps the answer as received, key included, indented, without a final newline, for the user only.
  const std::string text = saved_text();
  EXPECT_EQ(parse(text), Json({{"token", "tok"}, {"userInfo", data}}));
  EXPECT_NE(text.back(), '\n');
  EXPECT_EQ(text.substr(0, 13), "{\n  \"token\": ");
  struct stat info {};
  ASSERT_EQ(::stat(auth_state_path(dir()).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600);
}

TEST_F(LoginState, ALoginAnswerOfTheWrongRegionOrWithoutTokenSavesNothing) {
  struct Case {
    const char* data;
    const char* failure;
  };
  // A region in lower case counts as missing, while EN is well formed and gets the mismatch text.
  // A token that is blank or a number is treated like an absent one.
  const Case cases[] = {
      {R"({"token": "t"})", "登录失败：响应中缺少有效 region"},
      {R"({"token": "t", "region": "cn"})", "登录失败：响应中缺少有效 region"},
      {R"({"token": "t", "region": "EN"})", "登录账号区域 EN 与当前发行区域 CN 不一致"},
      {R"({"token": "  ", "region": "CN"})", "登录失败：未获取到 token"},
      {R"({"token": 5, "region": "CN"})", "登录失败：未获取到 token"},
      {R"({"region": "CN"})", "登录失败：未获取到 token"},
  };
  for (const auto& c : cases) {
    auto result = apply_login_response(dir(), parse(c.data));
    ASSERT_FALSE(result) << c.data;
    EXPECT_EQ(result.error().display(), c.failure) << c.data;
    EXPECT_FALSE(saved()) << c.data;
  }
}

TEST_F(LoginState, IdAndExpiryComeFromTheFirstKeyPresent) {
  struct Case {
    const char* extra;
    std::optional<std::uint64_t> member_id, expires_in;
  };
  // The first key present decides even when its value is unusable: memberId "7" is text, so there
  // is no id, and member_id 8 is not tried. In the same way expiresIn 1.5 hides expires_in 9.
  const Case cases[] = {
      {R"("memberId": 7, "member_id": 8)", 7, std::nullopt},
      {R"("memberId": "7", "member_id": 8)", std::nullopt, std::nullopt},
      {R"("member_id": 8, "expires_in": 3600)", 8, 3600},
      {R"("memberId": -1, "expiresIn": 1.5, "expires_in": 9)", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    auto result = apply_login_response(dir(), parse(std::string(R"({"token": "t", "region": "CN", )") + c.extra + "}"));
    ASSERT_TRUE(result) << c.extra;
    EXPECT_EQ(result->memberId, c.member_id) << c.extra;
    EXPECT_EQ(result->expiresIn, c.expires_in) << c.extra;
  }
}

TEST_F(LoginState, TheTokenAndKeyForChildProcessesNeedAUsableLogin) {
  // The star opens only the outer result: having no login is an empty optional within a success,
  // not an error.
  EXPECT_EQ(*valid_member_token(dir()), std::nullopt);
  EXPECT_EQ(*stored_api_key(dir()), std::nullopt);

  // The middle part holds no readable expiry, so the token stays usable whatever the clock says.
  // Both values come back trimmed, unlike the token from require_login.
  write_text(auth_state_path(dir()), R"({"token": " a.b.c ", "userInfo": {"region": "CN", "apiKey": " key "}})");
  EXPECT_EQ(*valid_member_token(dir()), "a.b.c");
  EXPECT_EQ(*stored_api_key(dir()), "key");

  // A present apiKey that is not a string hides api_key.
  write_text(auth_state_path(dir()),
             R"({"token": "a.b.c", "userInfo": {"region": "CN", "apiKey": 5, "api_key": "k"}})");
  EXPECT_EQ(*stored_api_key(dir()), std::nullopt);
  write_text(auth_state_path(dir()), R"({"token": "a.b.c", "userInfo": {"region": "CN", "api_key": "k"}})");
  EXPECT_EQ(*stored_api_key(dir()), "k");

  // No key without a usable token; a file that does not load is an error.
  write_text(auth_state_path(dir()), R"({"token": "a.b", "userInfo": {"region": "CN", "apiKey": "k"}})");
  // Two parts make no token, but the region is right and the file loads, so the answers are empty
  // rather than failures.
  EXPECT_EQ(*valid_member_token(dir()), std::nullopt);
  EXPECT_EQ(*stored_api_key(dir()), std::nullopt);
  write_text(auth_state_path(dir()), R"({"token": "a.b.c", "userInfo": {"region": "EN"}})");
  EXPECT_FALSE(valid_member_token(dir()));
  EXPECT_FALSE(stored_api_key(dir()));
}

TEST_F(LoginState, SavingChecksTheRegionAndReplacesTheFileWhole) {
  // A token without member data is refused and leaves no file; the empty state below has no token
  // and passes.
  auto refused = save_auth_state(dir(), {std::string("t"), std::nullopt});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().display(), "登录状态缺少用户区域信息，请重新登录");
  EXPECT_FALSE(saved());

  ASSERT_TRUE(save_auth_state(dir(), {std::nullopt, std::nullopt}));
  EXPECT_EQ(saved_text(), "{\n  \"token\": null,\n  \"userInfo\": null\n}");
  {
    // The lock is held for this block only, and both removals run under it.
    auto lock = auth_state_lock();
    ASSERT_TRUE(remove_auth_state(dir()));
    ASSERT_TRUE(remove_auth_state(dir()));  // nothing there: no error
  }
  EXPECT_FALSE(saved());
}

TEST(MergeUserInfo, FreshMembersOverTheSavedObject) {
  EXPECT_EQ(json::dump_compact(merge_user_info(parse(R"({"a": 1, "b": 2})"), parse(R"({"b": 3, "c": 4})"))),
            R"({"a":1,"b":3,"c":4})");
  EXPECT_EQ(merge_user_info(parse(R"({"a": 1})"), nullptr), parse(R"({"a": 1})"));
  // Fresh data that is not an object replaces the saved data whole, but null leaves a saved object
  // as it was. A saved value that is not an object counts as an empty one, hence {} in the last
  // case.
  EXPECT_EQ(merge_user_info(parse(R"({"a": 1})"), 5), Json(5));
  EXPECT_EQ(merge_user_info(std::nullopt, parse(R"({"c": 4})")), parse(R"({"c": 4})"));
  EXPECT_EQ(merge_user_info(Json("text"), nullptr), Json::object());
}

TEST(PublicAuthState, OnlyTheMemberDataChanges) {
  auto shown = public_auth_state({std::string(" t "), parse(R"({"apiKey": "k", "id": 3})")});
  EXPECT_EQ(shown.token, " t ");
  EXPECT_EQ(json::dump_compact(*shown.userInfo), R"({"id":"3"})");
  // Absent member data stays absent, and data that is not an object passes unchanged.
  EXPECT_EQ(public_auth_state({}).userInfo, std::nullopt);
  EXPECT_EQ(public_user_info(Json::array({1})), Json::array({1}));
}

}  // namespace
}  // namespace mirevak::member

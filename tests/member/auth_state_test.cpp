/*
 * Checks what a saved login answers when it is loaded and when its token is asked for, how a token
 * is judged by time, and which name stands for the user. The fixture tests write raw text where
 * the login file belongs and read it back, so the order of save and load within a test matters.
 * The expiry and name tests take their input as arguments and touch no file.
 */
#include "member/auth_state.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <cstring>

#include "app/temp_home.h"

namespace mirevak::member {
namespace {

using app::testing::TempDir;
using app::testing::write_text;

class AuthState : public ::testing::Test {
 protected:
  void save(const std::string& text) { write_text(auth_state_path(config_.path()), text); }
  // Folds both outcomes into one string, so an unexpected success shows up in a comparison as
  // "loaded". The file is read anew on each call.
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
  // The byte 0xff never occurs in UTF-8, so this fails as a read, not as a parse.
  save("{\"token\": \"\xff\"}");
  EXPECT_EQ(load_failure().rfind("IO 错误: " + path + ": ", 0), 0u) << load_failure();
}

}  // namespace
}  // namespace mirevak::member

namespace mirevak::member {
namespace {

// A token whose middle part is the URL-safe Base64 (no padding) of `claims`.
std::string token_with(const std::string& claims) {
  // The length libsodium gives counts the closing NUL: ten bytes of claims need 14 characters, and
  // 15 are reserved. The NUL must be cut off below, or it would stand inside the token before
  // ".sig".
  std::string encoded(sodium_base64_encoded_len(claims.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
  sodium_bin2base64(encoded.data(), encoded.size(), reinterpret_cast<const unsigned char*>(claims.data()),
                    claims.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  encoded.resize(std::strlen(encoded.c_str()));
  return "head." + encoded + ".sig";
}

TEST(TokenNotExpired, OnlyAMalformedShapeOrAReadablePastExpiryIsExpired) {
  const std::uint64_t now = 1'700'000'000;
  struct Case {
    std::string token;
    bool valid;
  };
  // A token needs three parts, and a readable expiry must lie after `now`: 1700000001 passes,
  // 1700000000 does not. Digits in a string count too, a plus sign included. An expiry that is
  // negative, fractional, too big for 64 bits or absent is not readable, and the token then stays
  // valid.
  const Case cases[] = {
      {"", false},
      {"  ", false},
      {"a.b", false},
      {"a.b.c.d", false},
      {token_with(R"({"exp": 1700000001})"), true},
      {token_with(R"({"exp": 1700000000})"), false},
      {token_with(R"({"exp": 1})"), false},
      {" " + token_with(R"({"exp": "+1700000001"})") + " ", true},
      {token_with(R"({"exp": "1600000000"})"), false},
      {token_with(R"({"exp": -5})"), true},
      {token_with(R"({"exp": 1.5})"), true},
      {token_with(R"({"exp": "12a"})"), true},
      {token_with(R"({"exp": "99999999999999999999999"})"), true},
      {token_with(R"({"sub": "x"})"), true},
      {token_with(R"([1, 2])"), true},
      {"a.!!!.c", true},
  };
  for (const auto& c : cases) EXPECT_EQ(token_not_expired(c.token, now), c.valid) << c.token;
}

TEST(AuthDisplayName, FirstNonBlankNameInOrder) {
  EXPECT_EQ(auth_display_name(Json::parse(R"({"nickName": "  Ann  ", "username": "  "})")), "Ann");
  // The function's order decides, not the object's: userName wins though nickname comes first.
  EXPECT_EQ(auth_display_name(Json::parse(R"({"nickname": "b", "userName": "a"})")), "a");
  EXPECT_EQ(auth_display_name(Json::parse(R"({"username": 5, "nickName": "\u3000"})")), std::nullopt);
  EXPECT_EQ(auth_display_name(Json::parse(R"(["username"])")), std::nullopt);
}

}  // namespace
}  // namespace mirevak::member

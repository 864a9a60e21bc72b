// The member-service commands through the running program, against a fake
// member service and gateway: what the page receives, what the service is
// sent, and what is kept in the login file.
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/temp_home.h"
#include "fakes/fake_service.h"
#include "headless_process.h"

namespace mirevak::e2e {
namespace {

namespace fs = std::filesystem;
using testing::envelope;
using testing::FakeService;
using testing::RecordedRequest;
using testing::ScriptedReply;

// The values are picked so that each change made on the way to the page shows: the token has outer
// spaces to trim, the two ids are numbers that the public form turns into strings, and apiKey must
// stay out of what the page receives.
const Json kLoginData = Json::parse(
    R"({"token": " tok.en.x ", "region": "CN", "memberId": 12, "apiKey": "key-1", "username": "li", "id": 12})");

// Runs one program per test against one fake service. SetUp prepares the addresses but leaves the
// start to the test, because some tests must change a variable or plant a login file first. The
// helpers ok(), error() and sign_in() dereference `process`, so start() has to come before them.
class MemberCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The trailing slash and space are deliberate: the program has to strip them, which the logout
    // test sees when mirevak_get_base_url answers the plain address.
    env.set("MIREVAK_API_BASE_URL", service.base_url() + "/ ");
    env.set("MIREVAK_GATEWAY_MODELS_URL", service.base_url() + "/api/models");
    // The slash at the end is expected to be gone in the baseUrl of the listed models.
    env.set("MIREVAK_GATEWAY_API_BASE_URL", "http://127.0.0.1:9/api/v1/");
    env.set("MIREVAK_LOCAL_DEV", std::nullopt);
  }
  // A test that stopped before start() has no process to check. Closing comes first because it
  // reads the output to its end; foreign lines counted earlier could miss late ones.
  void TearDown() override {
    if (!process) return;
    EXPECT_EQ(process->close_input_and_wait(), 0);
    EXPECT_TRUE(process->foreign_lines().empty());
  }

  // No variables are handed over here, so the addresses must already be in the environment: a
  // change made after this call does not reach the running program.
  HeadlessProcess& start() { return process.emplace(home.path()); }
  fs::path auth_file() const { return home.path() / "mirevakvorn" / "mirevak_auth.json"; }

  // Sends a command that should succeed and returns its value. A refusal marks the test as failed
  // but does not stop it, so the lines after the call still run with whatever value the reply
  // holds.
  Json ok(const std::string& cmd, const Json& args = Json::object()) {
    Reply reply = process->request(cmd, args);
    EXPECT_TRUE(reply.ok) << cmd << " " << args << ": " << reply.error;
    return reply.value;
  }
  // The counterpart of ok(): the command must be refused, and the text of the refusal is returned
  // for comparison.
  std::string error(const std::string& cmd, const Json& args = Json::object()) {
    Reply reply = process->request(cmd, args);
    EXPECT_FALSE(reply.ok) << cmd << " " << args << ": " << reply.value;
    return reply.error;
  }
  // The requests the service received since the last look.
  std::vector<RecordedRequest> new_requests() {
    // The list is fetched once, so the slice and the new position come from the same snapshot. A
    // request that arrives after this call is left for the next look.
    auto all = service.requests();
    std::vector<RecordedRequest> fresh(all.begin() + static_cast<std::ptrdiff_t>(seen), all.end());
    seen = all.size();
    return fresh;
  }
  // Takes the new requests and expects exactly one. With none it returns an empty record instead
  // of reading past the end, and with several it returns the last. Requests a test does not care
  // about must be dropped with new_requests() beforehand.
  RecordedRequest one_request() {
    auto fresh = new_requests();
    EXPECT_EQ(fresh.size(), 1u);
    return fresh.empty() ? RecordedRequest{} : fresh.back();
  }
  // Logs in through the real command, so the login file is written by the program itself. The
  // login request is consumed at the end, which lets a following one_request() count just what the
  // test causes.
  void sign_in() {
    service.set_reply("POST", "/member/auth/login", envelope(200, "ok", kLoginData));
    ok("mirevak_auth_login", {{"payload", {{"username", "li"}, {"password", "pw"}}}});
    new_requests();
  }

  // Members are destroyed in reverse order, so `process` ends before the service it talks to, the
  // home folder it writes in and the environment settings go away.
  app::testing::ScopedEnv env;
  app::testing::TempDir home;
  FakeService service;
  std::optional<HeadlessProcess> process;
  // Position in the service's request list up to which new_requests() has already handed requests
  // out.
  std::size_t seen = 0;
};

TEST_F(MemberCommandsTest, PasswordLoginSavesTheLoginAndAnswersItsPublicForm) {
  start();
  // A name of spaces and an empty email both count as missing. In the next call the email alone is
  // enough to get past this check, and the blank password is what gets refused.
  EXPECT_EQ(error("mirevak_auth_login", {{"payload", {{"username", " "}, {"email", ""}, {"password", ""}}}}),
            "无效输入: 用户名或邮箱不能为空");
  EXPECT_EQ(error("mirevak_auth_login", {{"payload", {{"email", "a@b.c"}, {"password", " \t "}}}}),
            "无效输入: 密码不能为空");
  // Both refusals came from the program's own checks, before anything was sent.
  EXPECT_TRUE(new_requests().empty());

  // The service accepts this login, but its region differs from the program's, so the command
  // fails and nothing may be saved.
  service.set_reply("POST", "/member/auth/login", envelope(200, "ok", Json{{"token", "t"}, {"region", "EN"}}));
  EXPECT_EQ(error("mirevak_auth_login", {{"payload", {{"username", "li"}, {"password", "pw"}}}}),
            "登录账号区域 EN 与当前发行区域 CN 不一致");
  // The code is the string "200" here. It still counts as success, since the complaint is about
  // the missing data and not about the code.
  service.set_reply("POST", "/member/auth/login", envelope("200", std::nullopt, nullptr));
  EXPECT_EQ(error("mirevak_auth_login", {{"payload", {{"username", "li"}, {"password", "pw"}}}}),
            "登录失败：响应中缺少 data");
  EXPECT_FALSE(fs::exists(auth_file()));
  // The two refused logins did reach the service; dropping them keeps one_request() below to the
  // successful one.
  new_requests();

  service.set_reply("POST", "/member/auth/login", envelope(200, "ok", kLoginData));
  const Json answer =
      ok("mirevak_auth_login", {{"payload", {{"username", " li "}, {"email", " a@b.c "}, {"password", " pw "}}}});
  // Compared as text to pin key order and value types too. The outer token is trimmed while the
  // one in userInfo keeps its spaces; memberId is the number 12 outside and the string "12"
  // inside; apiKey is absent.
  EXPECT_EQ(json::dump_compact(answer),
            R"({"token":"tok.en.x","userInfo":{"token":" tok.en.x ","region":"CN","memberId":"12","id":"12",)"
            R"("username":"li"},"memberId":12,"expiresIn":null})");

  const auto request = one_request();
  EXPECT_EQ(request.target, "/member/auth/login");
  // Login trims all three fields, the password included: " pw " is sent as "pw". Registration by
  // email, further down, sends its fields untrimmed.
  EXPECT_EQ(request.body, R"({"username":"li","email":"a@b.c","password":"pw"})");
  EXPECT_FALSE(request.has_header("Authorization"));
  EXPECT_EQ(request.header("Content-Type"), "application/json");
  EXPECT_EQ(request.header("Accept"), "application/json");
  EXPECT_EQ(request.header("User-Agent"), "MirevakVorn/1.0.1");
  EXPECT_EQ(request.header("Mirevak-Client-Version"), "1.3.4");

  // The file keeps the whole answer (API key included) for the user's eyes only.
  const Json saved = Json::parse(app::testing::read_text(auth_file()));
  // Unlike the answer to the page, the saved userInfo is the service's data unchanged, with
  // numeric ids and the key.
  EXPECT_EQ(saved, Json({{"token", "tok.en.x"}, {"userInfo", kLoginData}}));
  struct stat info {};
  ASSERT_EQ(::stat(auth_file().c_str(), &info), 0);
  // The mask drops the file type bits that st_mode also carries.
  EXPECT_EQ(info.st_mode & 0777, 0600);
}

TEST_F(MemberCommandsTest, PhoneLoginSendsItsInputAsGivenAndPassesOnTheServicesMessage) {
  start();
  // The failure is in the envelope's code, so the page gets the service's message alone. A failing
  // HTTP status, as in the next case, is reported with its number and body instead.
  service.set_reply("POST", "/member/auth/login/phone", envelope(500, "验证码错误"));
  EXPECT_EQ(error("mirevak_auth_login_phone", {{"payload", {{"phone", " 138 "}, {"smsCode", ""}}}}), "验证码错误");
  EXPECT_EQ(one_request().body, R"({"phone":" 138 ","smsCode":""})");

  service.set_reply("POST", "/member/auth/login/phone", ScriptedReply{401, "denied", "text/plain"});
  EXPECT_EQ(error("mirevak_auth_login_phone", {{"payload", {{"phone", "1"}, {"smsCode", "2"}}}}), "HTTP 401: denied");
  service.set_reply("POST", "/member/auth/login/phone", ScriptedReply{204, "", "text/plain"});
  // Status 204 is no HTTP error, so the empty body gets as far as the parser and fails there.
  // Searching from position 0 tests just the prefix, leaving the parser's own wording open.
  EXPECT_EQ(
      error("mirevak_auth_login_phone", {{"payload", {{"phone", "1"}, {"smsCode", "2"}}}}).rfind("解析响应失败: ", 0),
      0u);
  // A msg of the wrong type makes the whole answer unreadable although its code is 200, and the
  // error quotes the body.
  service.set_reply("POST", "/member/auth/login/phone", ScriptedReply{200, R"({"code": 200, "msg": 5})"});
  const std::string unreadable = error("mirevak_auth_login_phone", {{"payload", {{"phone", "1"}, {"smsCode", "2"}}}});
  EXPECT_EQ(unreadable.rfind("解析响应失败: ", 0), 0u) << unreadable;
  EXPECT_NE(unreadable.find(R"(; body={"code": 200, "msg": 5})"), std::string::npos) << unreadable;
}

TEST_F(MemberCommandsTest, RefreshKeepsTheLoginCurrentOrRemovesIt) {
  start();
  const std::string empty = R"({"token":null,"userInfo":null})";
  EXPECT_EQ(json::dump_compact(ok("mirevak_auth_refresh_session")), empty);

  // An expired token is dropped without asking the service.
  app::testing::write_text(auth_file(), R"({"token": "h.eyJleHAiOjF9.s", "userInfo": {"region": "CN"}})");
  EXPECT_EQ(json::dump_compact(ok("mirevak_auth_refresh_session")), empty);
  EXPECT_FALSE(fs::exists(auth_file()));
  EXPECT_TRUE(new_requests().empty());

  sign_in();
  service.set_reply("GET", "/member/center/profile", envelope(200, "ok", Json{{"nickname", "n2"}, {"id", 13}}));
  // The profile is merged over the saved login: nickname is added and id goes from 12 to "13",
  // while memberId, region and username, which the profile lacks, stay.
  EXPECT_EQ(json::dump_compact(ok("mirevak_auth_refresh_session")),
            R"({"token":"tok.en.x","userInfo":{"token":" tok.en.x ","region":"CN","memberId":"12","nickname":"n2",)"
            R"("username":"li","id":"13"}})");
  EXPECT_EQ(one_request().header("Authorization"), "Bearer tok.en.x");
  // The profile carries no apiKey, so the merge must keep the saved one; listing gateway models
  // depends on it.
  EXPECT_EQ(Json::parse(app::testing::read_text(auth_file()))["userInfo"]["apiKey"], "key-1");

  // A service failure that says nothing about the login keeps it.
  service.set_reply("GET", "/member/center/profile", ScriptedReply{500, "busy", "text/plain"});
  // The nickname came from the earlier refresh, so finding it here shows that the merged login was
  // saved.
  EXPECT_EQ(ok("mirevak_auth_refresh_session")["userInfo"]["nickname"], "n2");
  EXPECT_TRUE(fs::exists(auth_file()));

  // A refused token ends the login.
  service.set_reply("GET", "/member/center/profile", ScriptedReply{403, "no", "text/plain"});
  EXPECT_EQ(json::dump_compact(ok("mirevak_auth_refresh_session")), empty);
  EXPECT_FALSE(fs::exists(auth_file()));
}

TEST_F(MemberCommandsTest, RefreshWithoutTheServiceAnswersTheSavedLogin) {
  int closed_port = 0;
  {
    // Creating and dropping a service yields a port that was just in use and that nothing listens
    // on now, so connections are refused at once.
    FakeService gone;
    closed_port = gone.port();
  }
  env.set("MIREVAK_API_BASE_URL", "http://127.0.0.1:" + std::to_string(closed_port));
  app::testing::write_text(auth_file(), R"({"token": "a.b.c", "userInfo": {"region": "CN", "apiKey": "k", "id": 1}})");
  start();
  EXPECT_EQ(json::dump_compact(ok("mirevak_auth_refresh_session")),
            R"({"token":"a.b.c","userInfo":{"region":"CN","id":"1"}})");
  // The same outage is an error for a command that needs a live answer, whereas the refresh falls
  // back on the file.
  EXPECT_EQ(error("mirevak_member_get_balance"), "无法连接到服务器，请检查网络连接");
  EXPECT_TRUE(fs::exists(auth_file()));
}

TEST_F(MemberCommandsTest, LogoutRemovesTheLoginAndStopsTheStream) {
  start();
  // A refused start takes no generation: the logout that follows makes the count 1 and the first
  // real start makes it 2.
  EXPECT_EQ(error("mirevak_notification_stream_start"), "当前未登录，请先登录");
  EXPECT_EQ(ok("mirevak_auth_logout"), Json(nullptr));
  sign_in();

  ScriptedReply stream{200, "", "text/event-stream"};
  stream.chunks = {"event: notification\nid: 9\ndata: {\"notificationId\": 77}\n\n"};
  // The connection stays open after its one event, so the later logout has a running stream to
  // stop.
  stream.hold_open = true;
  service.set_reply("GET", "/resource/sse", stream);
  // The logout above stopped the (idle) stream: that was generation 1.
  EXPECT_EQ(ok("mirevak_notification_stream_start"), Json(2));
  // Generation 0 is older than the running 2, so this stop has no effect. It does not advance the
  // count either, or the last start in this test would answer more than 4.
  EXPECT_EQ(ok("mirevak_notification_stream_stop", {{"generation", 0}}), Json(nullptr));
  ASSERT_TRUE(service.wait_for_requests(seen + 1));
  // Events arrive while later requests are answered; other subsystems' events are not looked at.
  auto member_events = [&] {
    std::vector<Json> seen_events;
    for (const auto& event : process->events())
      if (event["event"].get<std::string>().starts_with("mirevak:")) seen_events.push_back(event);
    return seen_events;
  };
  process->wait_for_event([](const Json& event) { return event["event"] == "mirevak:notification"; });
  const auto events = member_events();
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[0],
            Json({{"event", "mirevak:notification-status"}, {"payload", {{"generation", 2}, {"connected", true}}}}));
  // The numeric notificationId becomes a string, and the event's id line is added as eventId.
  EXPECT_EQ(events[1],
            Json({{"event", "mirevak:notification"}, {"payload", {{"notificationId", "77"}, {"eventId", "9"}}}}));
  EXPECT_EQ(new_requests().back().header("Accept"), "text/event-stream");

  EXPECT_EQ(ok("mirevak_auth_logout"), Json(nullptr));
  EXPECT_FALSE(fs::exists(auth_file()));
  EXPECT_EQ(ok("mirevak_get_base_url"), service.base_url());
  // The logout stopped generation 2 (it is 3 now), so the next start is 4.
  sign_in();
  EXPECT_EQ(ok("mirevak_notification_stream_start"), Json(4));
}

TEST_F(MemberCommandsTest, GatewayModelsNeedTheMembersKey) {
  start();
  EXPECT_EQ(error("mirevak_gateway_list_models"), "当前未登录，请先登录");
  sign_in();
  service.set_reply("GET", "/api/models", ScriptedReply{200, R"({"models": [{"id": "m1", "label": "Model One"}]})"});
  EXPECT_EQ(json::dump_compact(ok("mirevak_gateway_list_models")),
            R"([{"id":"m1","displayName":"Model One","provider":"mirevak-gateway",)"
            R"("baseUrl":"http://127.0.0.1:9/api/v1","modelName":"m1"}])");
  // The gateway is given the member's apiKey, not the login token that the member service gets.
  EXPECT_EQ(one_request().header("Authorization"), "Bearer key-1");
  service.set_reply("GET", "/api/models", ScriptedReply{200, "not json"});
  EXPECT_EQ(error("mirevak_gateway_list_models").rfind("解析模型列表失败: ", 0), 0u);
}

TEST_F(MemberCommandsTest, PaymentsCheckTheirInputThenAskTheService) {
  start();
  // This order passes the input checks, so without a login it fails for that reason alone. The bad
  // inputs below are refused with their own texts while still logged out, which shows that input
  // is checked first.
  const Json order = {{"memberId", " 42 "}, {"amountYuan", 10.125}, {"subject", "  "}};
  EXPECT_EQ(error("mirevak_pay_create_wechat_qrcode", order), "当前未登录，请先登录");
  EXPECT_EQ(error("mirevak_pay_create_wechat_qrcode", {{"memberId", "-1"}, {"amountYuan", 50}}),
            "无效输入: memberId 必须是有效的正整数");
  // "+0" parses as a number, and zero is treated as no id at all; "-1" above is refused as not
  // positive.
  EXPECT_EQ(error("mirevak_pay_create_wechat_qrcode", {{"memberId", "+0"}, {"amountYuan", 50}}),
            "无效输入: memberId 不能为空");
  EXPECT_EQ(error("mirevak_pay_create_wechat_qrcode", {{"memberId", "1"}, {"amountYuan", 9.99}}),
            "无效输入: 充值金额不能低于 10 元");
  EXPECT_EQ(error("mirevak_pay_query_wechat_order", {{"orderNo", "  "}}), "无效输入: orderNo 不能为空");
  sign_in();

  service.set_reply("POST", "/pay/wechat/createQrCode",
                    envelope(200, "ok", Json{{"orderNo", "o1"}, {"codeUrl", "weixin://wxpay/bizpayurl?pr=abc"}}));
  const Json created = ok("mirevak_pay_create_wechat_qrcode", order);
  EXPECT_EQ(created["orderNo"], "o1");
  EXPECT_EQ(created["qrSvg"].get<std::string>().rfind("<svg xmlns=\"http://www.w3.org/2000/svg\"", 0), 0u);
  auto request = one_request();
  // The amount is sent in hundredths of a yuan, rounded: 10.125 × 100 = 1012.5 becomes 1013, while
  // the body text keeps 10.125. The blank subject gets the default, and " 42 " becomes the number
  // 42.
  EXPECT_EQ(request.body, R"({"memberId":42,"amount":1013,"subject":"账户充值","body":"充值10.125元"})");
  EXPECT_EQ(request.header("Authorization"), "Bearer tok.en.x");

  // The order number stays one path segment.
  service.set_reply("GET", "/pay/wechat/queryPayOrder/a/../b?c", envelope(200, "ok", "SUCCESS"));
  EXPECT_EQ(json::dump_compact(ok("mirevak_pay_query_wechat_order", {{"orderNo", " a/../b?c "}})),
            R"({"orderNo":"a/../b?c","status":"SUCCESS"})");
  // Unescaped, the "/../" could lead to another path and the "?" would begin a query. The answer
  // to the page still shows the order number unescaped, without its outer spaces.
  EXPECT_EQ(one_request().target, "/pay/wechat/queryPayOrder/a%2F..%2Fb%3Fc");

  service.set_reply("POST", "/member/auth/recharge-handoff", envelope(200, "ok", Json{{"token", "h1"}}));
  EXPECT_EQ(ok("mirevak_auth_create_recharge_handoff"), Json({{"token", "h1"}}));
  service.set_reply("POST", "/member/auth/recharge-handoff", envelope(200, "ok", nullptr));
  EXPECT_EQ(error("mirevak_auth_create_recharge_handoff"), "接口返回成功但缺少 data");
}

TEST_F(MemberCommandsTest, AnnouncementAndNotificationPages) {
  start();
  EXPECT_EQ(error("mirevak_announcement_mark_read", {{"id", "12.0"}, {"lang", "en"}}), "invalid id: 12.0");
  EXPECT_EQ(error("mirevak_notification_list_unread", {{"client", "vorn"}, {"lang", "en"}}), "当前未登录，请先登录");
  sign_in();

  service.set_reply("GET", "/member/announcement/unread",
                    envelope(200, "ok", Json::parse(R"([{"announcementId": 123}])")));
  EXPECT_EQ(json::dump_compact(ok("mirevak_announcement_list_unread", {{"client", "vorn"}, {"lang", "a b&c"}})),
            R"([{"announcementId":"123"}])");
  // In a query the space becomes "+" and "&" becomes %26. Page 1 and size 50 fill in for the
  // values not given.
  EXPECT_EQ(one_request().target, "/member/announcement/unread?client=vorn&lang=a+b%26c&pageNum=1&pageSize=50");

  service.set_reply("GET", "/member/announcement/list",
                    envelope(200, "ok", Json::parse(R"({"rows": [], "total": 0})")));
  ok("mirevak_announcement_list_history", {{"client", ""}, {"lang", "zh"}, {"pageSize", 0}});
  // A given page size of 0 is sent as it is, not replaced by the default 50, and the empty client
  // stays as an empty parameter.
  EXPECT_EQ(one_request().target, "/member/announcement/list?client=&lang=zh&pageNum=1&pageSize=0");

  service.set_reply("GET", "/member/notification/list", envelope(200, "ok", nullptr));
  EXPECT_EQ(error("mirevak_notification_list_history", {{"client", "vorn"}, {"lang", "zh"}, {"pageNum", 3}}),
            "接口返回成功但缺少 data");
  EXPECT_EQ(one_request().target, "/member/notification/list?client=vorn&lang=zh&pageNum=3&pageSize=50");

  service.set_reply("POST", "/member/announcement/42/read", envelope(200, "ok", nullptr));
  // The id is read as an integer and written back, so "+0042" turns into 42 in the path. Null data
  // is fine here, whereas the list commands report it as missing.
  EXPECT_EQ(ok("mirevak_announcement_mark_read", {{"id", "+0042"}, {"client", ""}, {"lang", "en"}}), Json(nullptr));
  EXPECT_EQ(one_request().target, "/member/announcement/42/read?lang=en");
  service.set_reply("POST", "/member/notification/-7/read", envelope(200, "ok"));
  EXPECT_EQ(ok("mirevak_notification_mark_read", {{"id", "-7"}, {"client", ""}, {"lang", "en"}}), Json(nullptr));
  // Negative ids pass. The empty client is kept here, while the announcement command above leaves
  // it out of the query.
  EXPECT_EQ(one_request().target, "/member/notification/-7/read?client=&lang=en");
}

TEST_F(MemberCommandsTest, BalanceTransactionsAndConfiguration) {
  start();
  EXPECT_EQ(error("mirevak_config_get", {{"configKey", "  "}}), "无效输入: configKey 不能为空");
  sign_in();

  service.set_reply("GET", "/member/analytics/balance", envelope(200, "ok", 12.5));
  EXPECT_EQ(ok("mirevak_member_get_balance"), Json(12.5));
  new_requests();
  service.set_reply("POST", "/member/analytics/transactions", envelope(200, "ok", Json{{"rows", Json::array()}}));
  ok("mirevak_member_get_transactions",
     {{"pageSize", 30}, {"keyword", " abc "}, {"includeRecharge", true}, {"aiChatFilter", 2}, {"type", nullptr}});
  // The page number defaults to 1, the keyword is trimmed, and the null type is left out of the
  // body.
  EXPECT_EQ(one_request().body,
            R"({"pageNum":1,"pageSize":30,"keyword":"abc","includeRecharge":true,"aiChatFilter":2})");
  service.set_reply("POST", "/member/analytics/transactions", envelope(200, "ok", nullptr));
  EXPECT_EQ(error("mirevak_member_get_transactions"), "积分明细加载失败：响应中缺少 data");
  new_requests();

  service.set_reply("GET", "/client/config/ui/theme", envelope(200, "ok", Json{{"configValue", R"({"dark": true})"}}));
  // configValue is a string holding JSON, and the page receives it parsed. With useCache set, this
  // first look still asks the service, as the request below shows.
  EXPECT_EQ(ok("mirevak_config_get", {{"configKey", " ui/theme "}, {"useCache", true}}), Json({{"dark", true}}));
  EXPECT_EQ(one_request().target, "/client/config/ui%2Ftheme");
}

TEST_F(MemberCommandsTest, RegistrationForwardsThePagesInputWithoutALogin) {
  start();
  // Signed in on purpose: with a token saved, the missing Authorization headers at the end show
  // that these commands leave it out, not that there was none to send.
  sign_in();
  service.set_reply("POST", "/member/auth/login/sms-code", envelope(200, "ok"));
  service.set_reply("POST", "/member/auth/register/sms-code", envelope(200, "ok", Json{{"ignored", 1}}));
  service.set_reply("POST", "/member/auth/register/phone", envelope(200, "ok"));
  service.set_reply("POST", "/member/auth/register/email", envelope(200, "ok"));
  EXPECT_EQ(ok("mirevak_auth_send_login_sms_code", {{"phone", ""}}), Json(nullptr));
  EXPECT_EQ(ok("mirevak_auth_send_register_sms_code", {{"phone", " 1 "}}), Json(nullptr));
  EXPECT_EQ(ok("mirevak_auth_register_phone", {{"payload",
                                                {{"subjectType", "person"},
                                                 {"username", "u"},
                                                 {"phone", "1"},
                                                 {"smsCode", "2"},
                                                 {"password", "p"},
                                                 {"teamSize", 0}}}}),
            Json(nullptr));
  EXPECT_EQ(ok("mirevak_auth_register_email", {{"email", " a@b.c "}, {"password", " p "}, {"appUrl", "https://x"}}),
            Json(nullptr));
  const auto requests = new_requests();
  // Stops the test here if a request is missing, since the lines below index all four.
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].body, R"({"phone":""})");
  EXPECT_EQ(requests[1].body, R"({"phone":" 1 "})");
  EXPECT_EQ(requests[2].body,
            R"({"subjectType":"person","username":"u","phone":"1","smsCode":"2","password":"p","teamSize":0})");
  EXPECT_EQ(requests[3].body, R"({"email":" a@b.c ","password":" p ","appUrl":"https://x"})");
  for (const auto& request : requests) EXPECT_FALSE(request.has_header("Authorization")) << request.path;
}

}  // namespace
}  // namespace mirevak::e2e

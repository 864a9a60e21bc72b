// A stand-in for the member service and the model gateway, for running the
// application locally without the real services:
//
//   build/tests/mirevak-dev-member-service [member-port [gateway-port]]
//
// listens on 127.0.0.1 (8081 and 8085 by default, the addresses that
// MIREVAK_LOCAL_DEV=1 selects; port 0 takes any free port) and prints
// "listening <member-port> <gateway-port>" on standard output once both are
// bound. Any user name and password signs in, as a member of the "CN" region
// unless the name begins with "global-" (an "EN" member, to try the region
// check); every SMS code is "123456". Announcements, notifications, balance, payments and
// the notification stream answer with small fixed data. The gateway lists one
// model, "dev-model", and streams a fixed Markdown answer from its Responses
// endpoint (a short title when asked for a conversation title). It logs each
// request on standard error.

#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/json.h"
#include "fakes/fake_model_api.h"

namespace {

using mirevak::Json;

// A token whose payload has no readable expiry: it stays valid.
constexpr const char* kToken = "dev.eyJzdWIiOiJkZXYifQ.local";

void answer(httplib::Response& res, const Json& data, int code = 200, const char* msg = "ok") {
  res.set_content(mirevak::json::dump_compact(Json{{"code", code}, {"msg", msg}, {"data", data}}), "application/json");
}

Json member(const std::string& name) {
  const char* region = name.starts_with("global-") ? "EN" : "CN";
  return Json{{"token", kToken},  {"region", region},        {"memberId", 1001},  {"username", name},
              {"nickname", name}, {"apiKey", "dev-api-key"}, {"expiresIn", 86400}};
}

bool signed_in(const httplib::Request& req) {
  return req.get_header_value("Authorization") == std::string("Bearer ") + kToken;
}

void member_routes(httplib::Server& server) {
  server.Post("/member/auth/login", [](const httplib::Request& req, httplib::Response& res) {
    auto body = mirevak::json::parse(req.body);
    std::string name = "dev";
    if (body && body->is_object()) {
      if (auto it = body->find("username"); it != body->end() && it->is_string())
        name = it->get<std::string>();
      else if (auto mail = body->find("email"); mail != body->end() && mail->is_string())
        name = mail->get<std::string>();
    }
    answer(res, member(name));
  });
  server.Post("/member/auth/login/phone", [](const httplib::Request& req, httplib::Response& res) {
    auto body = mirevak::json::parse(req.body);
    if (!body || !body->is_object() || body->value("smsCode", "") != "123456")
      return answer(res, nullptr, 400, "验证码错误");
    answer(res, member(body->value("phone", "dev")));
  });
  for (const char* path : {"/member/auth/login/sms-code", "/member/auth/register/sms-code",
                           "/member/auth/register/phone", "/member/auth/register/email"}) {
    server.Post(path, [](const httplib::Request&, httplib::Response& res) { answer(res, nullptr); });
  }

  // Everything below needs the login.
  server.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
    std::cerr << req.method << " " << req.target << "\n";
    const bool open = req.path.rfind("/member/auth/login", 0) == 0 || req.path.rfind("/member/auth/register", 0) == 0;
    if (open || signed_in(req)) return httplib::Server::HandlerResponse::Unhandled;
    res.status = 401;
    res.set_content("unauthorized", "text/plain");
    return httplib::Server::HandlerResponse::Handled;
  });
  server.Get("/member/center/profile", [](const httplib::Request&, httplib::Response& res) {
    answer(res, Json{{"nickname", "dev"}, {"memberId", 1001}});
  });
  server.Get("/member/analytics/balance", [](const httplib::Request&, httplib::Response& res) {
    answer(res, Json{{"balance", 1280}, {"frozen", 0}});
  });
  server.Post("/member/analytics/transactions", [](const httplib::Request&, httplib::Response& res) {
    answer(res, Json{{"rows", Json::array({Json{{"id", 1},
                                                {"type", "recharge"},
                                                {"amount", 1000},
                                                {"createTime", "2026-01-01 10:00:00"},
                                                {"remark", "充值"}}})},
                     {"total", 1}});
  });
  auto rows = [](const char* title) {
    return Json{{"rows", Json::array({Json{{"announcementId", 1},
                                           {"title", title},
                                           {"content", "本地开发服务"},
                                           {"createTime", "2026-01-01 10:00:00"}}})},
                {"total", 1}};
  };
  server.Get("/member/announcement/unread",
             [rows](const httplib::Request&, httplib::Response& res) { answer(res, rows("欢迎")); });
  server.Get("/member/announcement/list",
             [rows](const httplib::Request&, httplib::Response& res) { answer(res, rows("欢迎")); });
  server.Get("/member/notification/unread",
             [rows](const httplib::Request&, httplib::Response& res) { answer(res, rows("通知")); });
  server.Get("/member/notification/list",
             [rows](const httplib::Request&, httplib::Response& res) { answer(res, rows("通知")); });
  server.Post(R"(/member/(announcement|notification)/(-?\d+)/read)",
              [](const httplib::Request&, httplib::Response& res) { answer(res, nullptr); });
  server.Get(R"(/client/config/(.+))", [](const httplib::Request& req, httplib::Response& res) {
    answer(res, Json{{"configKey", req.matches[1].str()}, {"configValue", "{}"}});
  });
  server.Post("/pay/wechat/createQrCode", [](const httplib::Request& req, httplib::Response& res) {
    auto body = mirevak::json::parse(req.body);
    const Json amount = body && body->is_object() ? body->value("amount", Json(0)) : Json(0);
    answer(res, Json{{"orderNo", "DEV0001"}, {"amount", amount}, {"codeUrl", "weixin://wxpay/bizpayurl?pr=dev0001"}});
  });
  server.Get(R"(/pay/wechat/queryPayOrder/(.+))",
             [](const httplib::Request&, httplib::Response& res) { answer(res, "NOTPAY"); });
  server.Post("/member/auth/recharge-handoff", [](const httplib::Request&, httplib::Response& res) {
    answer(res, Json{{"token", "dev-handoff"}});
  });
  // The notification stream: a comment now and then, and one notification a minute.
  server.Get("/resource/sse", [](const httplib::Request&, httplib::Response& res) {
    auto sent = std::make_shared<int>(0);
    res.set_chunked_content_provider("text/event-stream", [sent](std::size_t, httplib::DataSink& sink) {
      std::this_thread::sleep_for(std::chrono::seconds(*sent == 0 ? 0 : 15));
      std::string frame = ": keep-alive\n\n";
      if (++*sent % 4 == 0) {
        frame = "event: notification\nid: " + std::to_string(*sent) +
                "\ndata: {\"notificationId\": " + std::to_string(*sent) + "}\n\n";
      }
      return sink.write(frame.data(), frame.size());
    });
  });
}

// The gateway takes the member's API key; anything else is refused.
bool gateway_key_accepted(const httplib::Request& req, httplib::Response& res) {
  std::cerr << "gateway " << req.method << " " << req.target << "\n";
  if (req.get_header_value("Authorization") == "Bearer dev-api-key") return true;
  res.status = 401;
  res.set_content("unauthorized", "text/plain");
  return false;
}

// The model's answer: a short title when the request asks for one (in the
// language it asks in), else a small Markdown reply.
bool is_title_request(const std::string& request_body) {
  return request_body.find("会话标题") != std::string::npos ||
         request_body.find("conversation title") != std::string::npos;
}

std::vector<std::string> gateway_answer(const std::string& request_body) {
  if (request_body.find("会话标题") != std::string::npos) return {"港口短片计划"};
  if (request_body.find("conversation title") != std::string::npos) return {"Harbour film plan"};
  return {"Here is a first **plan** ",
          "for the harbour film:\n\n",
          "1. Open on the quiet harbour at dawn.\n",
          "2. Follow the ferry across the water.\n\n",
          "| Shot | Length |\n|---|---:|\n",
          "| Harbour at dawn | 8 s |\n| Ferry crossing | 12 s |\n\n",
          "Tell me which scene to write first."};
}

void gateway_routes(httplib::Server& server) {
  server.Get("/api/models", [](const httplib::Request& req, httplib::Response& res) {
    if (!gateway_key_accepted(req, res)) return;
    res.set_content(R"({"data": [{"id": "dev-model", "displayName": "Dev Model"}]})", "application/json");
  });
  // The model's answer arrives in pieces a little apart, so a client shows it streaming;
  // a conversation that asks to "take your time" gets them seconds apart, long enough to stop.
  // Messages that ask for it meet a gateway in trouble: "too many requests"
  // is refused with 429; an "overloaded gateway" breaks off every answer
  // mid-stream as a failing server does, so the agent retries until it gives up.
  server.Post(R"(/api(/v1)?/responses)", [](const httplib::Request& req, httplib::Response& res) {
    if (!gateway_key_accepted(req, res)) return;
    const bool asked = !is_title_request(req.body);
    if (asked && req.body.find("too many requests") != std::string::npos) {
      res.status = 429;
      res.set_content(R"({"error":{"message":"Too many requests, slow down"}})", "application/json");
      return;
    }
    if (asked && req.body.find("overloaded gateway") != std::string::npos) {
      auto begun = std::make_shared<bool>(false);
      res.set_chunked_content_provider("text/event-stream", [begun](std::size_t, httplib::DataSink& sink) {
        if (*begun) return false;  // the server fails after its first frame
        *begun = true;
        const std::string frame = mirevak::testing::responses_stream_frames({"x"}).front();
        return sink.write(frame.data(), frame.size());
      });
      return;
    }
    const auto pieces = gateway_answer(req.body);
    const auto pause = std::chrono::milliseconds(req.body.find("take your time") != std::string::npos ? 2000 : 150);
    auto frames = std::make_shared<std::vector<std::string>>(mirevak::testing::responses_stream_frames(pieces));
    auto next = std::make_shared<std::size_t>(0);
    res.set_chunked_content_provider("text/event-stream", [frames, next, pause](std::size_t, httplib::DataSink& sink) {
      if (*next == frames->size()) {
        sink.done();
        return true;
      }
      if (*next > 0) std::this_thread::sleep_for(pause);
      const std::string& frame = (*frames)[(*next)++];
      return sink.write(frame.data(), frame.size());
    });
  });
}

}  // namespace

int main(int argc, char** argv) {
  const int member_port = argc > 1 ? std::atoi(argv[1]) : 8081;
  const int gateway_port = argc > 2 ? std::atoi(argv[2]) : 8085;
  httplib::Server members;
  httplib::Server gateway;
  member_routes(members);
  gateway_routes(gateway);
  auto bind = [](httplib::Server& server, int port) {
    if (port == 0) return server.bind_to_any_port("127.0.0.1");
    return server.bind_to_port("127.0.0.1", port) ? port : -1;
  };
  const int bound_member = bind(members, member_port);
  const int bound_gateway = bind(gateway, gateway_port);
  if (bound_member <= 0 || bound_gateway <= 0) {
    std::cerr << "cannot listen on 127.0.0.1:" << member_port << " and :" << gateway_port << "\n";
    return 1;
  }
  std::cout << "listening " << bound_member << " " << bound_gateway << std::endl;
  std::cerr << "member service on http://127.0.0.1:" << bound_member
            << ", gateway on http://127.0.0.1:" << bound_gateway << "\n";
  std::thread gateway_thread([&] { gateway.listen_after_bind(); });
  members.listen_after_bind();
  gateway.stop();
  gateway_thread.join();
  return 0;
}

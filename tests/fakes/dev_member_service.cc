// A stand-in for the member service and the model gateway, for running the
// application locally without the real services:
//
//   build/tests/mirevak-dev-member-service [member-port [gateway-port]]
//
// listens on 127.0.0.1 (8081 and 8085 by default, the addresses that
// MIREVAK_LOCAL_DEV=1 selects; port 0 takes any free port, and a single 0
// free ports for both) and prints
// "listening <member-port> <gateway-port>" on standard output once both are
// bound. Any user name and password signs in, as a member of the "CN" region
// unless the name begins with "global-" (an "EN" member, to try the region
// check); every SMS code is "123456". Announcements and the transactions
// answer with small fixed data; payments, notifications and conversation
// reports keep state that the "/dev/" routes (open without a login) drive
// and read, so browser flows can act as the other side:
//
//   POST /dev/orders/<orderNo>/paid   the order is paid: its next query answers
//                                     "10" and the balance grows by its credits
//   POST /dev/notifications           {"title", "content"}: a new unread
//                                     notification, announced on the live stream
//   GET  /dev/reports                 the conversation reports received: their
//                                     "detail" and "report" (the archive's JSON)
//
// The gateway lists one
// model, "dev-model", and streams a fixed Markdown answer from its Responses
// endpoint (a short title when asked for a conversation title). It logs each
// request on standard error.

#include <archive.h>
#include <archive_entry.h>
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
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

// What payments, notifications and reports change, shared by the handlers.
struct DevState {
  std::mutex mutex;
  long long balance = 1280;
  int orders = 0;
  std::map<std::string, std::pair<long long, bool>> order_fen_paid;
  long long next_notification = 2;
  Json notifications =
      Json::array({Json{{"announcementId", 1}, {"title", "通知"}, {"content", "本地开发服务"}, {"read", false}}});
  std::vector<long long> announced;  // notification ids for the live stream, in order
  Json reports = Json::array();
};

// The JSON entry of a conversation report's ZIP archive, null when missing.
Json report_json_of(const std::string& zip_bytes) {
  std::unique_ptr<archive, int (*)(archive*)> zip(archive_read_new(), archive_read_free);
  archive_read_support_format_zip(zip.get());
  if (archive_read_open_memory(zip.get(), zip_bytes.data(), zip_bytes.size()) != ARCHIVE_OK) return nullptr;
  archive_entry* entry = nullptr;
  while (archive_read_next_header(zip.get(), &entry) == ARCHIVE_OK) {
    if (std::string(archive_entry_pathname(entry)) != "conversation-report.json") continue;
    std::string text;
    char buffer[8192];
    for (la_ssize_t n; (n = archive_read_data(zip.get(), buffer, sizeof buffer)) > 0;)
      text.append(buffer, static_cast<std::size_t>(n));
    auto parsed = mirevak::json::parse(text);
    return parsed ? *parsed : Json(nullptr);
  }
  return nullptr;
}

Json unread_rows(const Json& items) {
  Json rows = Json::array();
  for (const Json& item : items)
    if (!item["read"].get<bool>()) rows.push_back(item);
  return Json{{"rows", rows}, {"total", rows.size()}};
}

void dev_routes(httplib::Server& server, const std::shared_ptr<DevState>& state) {
  server.Post(R"(/dev/orders/([^/]+)/paid)", [state](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(state->mutex);
    auto order = state->order_fen_paid.find(req.matches[1].str());
    if (order == state->order_fen_paid.end()) return answer(res, nullptr, 404, "no such order");
    if (!order->second.second) state->balance += order->second.first * 5 / 2;  // 250 credits a yuan
    order->second.second = true;
    answer(res, nullptr);
  });
  server.Post("/dev/notifications", [state](const httplib::Request& req, httplib::Response& res) {
    auto body = mirevak::json::parse(req.body);
    if (!body || !body->is_object()) return answer(res, nullptr, 400, "a JSON object is needed");
    std::lock_guard lock(state->mutex);
    const long long id = state->next_notification++;
    state->notifications.push_back(Json{{"announcementId", id},
                                        {"title", body->value("title", "")},
                                        {"content", body->value("content", "")},
                                        {"read", false}});
    state->announced.push_back(id);
    answer(res, Json{{"id", id}});
  });
  server.Get("/dev/reports", [state](const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(state->mutex);
    answer(res, state->reports);
  });
}

bool signed_in(const httplib::Request& req) {
  return req.get_header_value("Authorization") == std::string("Bearer ") + kToken;
}

void member_routes(httplib::Server& server, const std::shared_ptr<DevState>& state) {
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
    const bool open = req.path.rfind("/member/auth/login", 0) == 0 || req.path.rfind("/member/auth/register", 0) == 0 ||
                      req.path.rfind("/dev/", 0) == 0 || req.path == "/client/text-contents";
    if (open || signed_in(req)) return httplib::Server::HandlerResponse::Unhandled;
    res.status = 401;
    res.set_content("unauthorized", "text/plain");
    return httplib::Server::HandlerResponse::Handled;
  });
  server.Get("/member/center/profile", [](const httplib::Request&, httplib::Response& res) {
    answer(res, Json{{"nickname", "dev"}, {"memberId", 1001}});
  });
  server.Get("/member/analytics/balance", [state](const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(state->mutex);
    answer(res, Json{{"balance", state->balance}, {"frozen", 0}});
  });
  // Two pages of model use and one of generation use, as the service pages them.
  server.Post("/member/analytics/transactions", [](const httplib::Request& req, httplib::Response& res) {
    auto body = mirevak::json::parse(req.body);
    const bool chat = body && body->is_object() && body->value("aiChatFilter", 1) == 2;
    const int page = body && body->is_object() ? std::max(1, body->value("pageNum", 1)) : 1;
    const int size = body && body->is_object() ? std::max(1, body->value("pageSize", 30)) : 30;
    const int total = chat ? 45 : 3;
    Json rows = Json::array();
    for (int i = (page - 1) * size; i < std::min(total, page * size); ++i) {
      const bool recharge = !chat && i == 0;
      rows.push_back(Json{{"id", (chat ? 2000 : 1000) + i},
                          {"transactionNo", "TX" + std::to_string((chat ? 2000 : 1000) + i)},
                          {"transactionType", recharge ? "RECHARGE" : "CONSUME"},
                          {"amount", recharge ? 5000 : -(12 + i)},
                          {"afterBalance", 1280 - i},
                          {"status", 1},
                          {"createTime", "2026-01-0" + std::to_string(1 + i % 9) + " 10:00:00"},
                          {"remark", recharge ? "" : (chat ? "Dev Model chat" : "Storyboard picture")}});
    }
    answer(res, Json{{"records", rows}, {"total", total}, {"pageNum", page}, {"pageSize", size}});
  });
  auto rows = [](const char* title) {
    return Json{{"rows", Json::array({Json{{"announcementId", 1},
                                           {"title", title},
                                           {"content", "本地开发服务"},
                                           {"createTime", "2026-01-01 10:00:00"}}})},
                {"total", 1}};
  };
  // The page reads the text contents itself, from its own origin.
  server.Options("/client/text-contents", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Access-Control-Allow-Origin", "*");
    res.set_header("Access-Control-Allow-Headers", "Accept, X-Region");
    res.status = 204;
  });
  server.Get("/client/text-contents", [](const httplib::Request& req, httplib::Response& res) {
    const bool en = req.get_param_value("language").starts_with("en");
    const std::string note =
        en ? "Pricing notes:\n1. Pictures cost 10 credits each; 2. Video costs 40 credits a second;"
           : "计费说明：\n1. 每张图片 10 积分；2. 音色自动匹配免费；3. 视频每秒 40 积分；";
    res.set_header("Access-Control-Allow-Origin", "*");
    answer(res, Json::array({Json{{"key", "credit_note"}, {"title", "credit_note"}, {"contentMarkdown", note}}}));
  });
  server.Get("/member/announcement/unread",
             [rows](const httplib::Request&, httplib::Response& res) { answer(res, rows("欢迎")); });
  server.Get("/member/announcement/list",
             [rows](const httplib::Request&, httplib::Response& res) { answer(res, rows("欢迎")); });
  server.Get("/member/notification/unread", [state](const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(state->mutex);
    answer(res, unread_rows(state->notifications));
  });
  server.Get("/member/notification/list", [state](const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(state->mutex);
    answer(res, Json{{"rows", state->notifications}, {"total", state->notifications.size()}});
  });
  server.Post(R"(/member/announcement/(-?\d+)/read)",
              [](const httplib::Request&, httplib::Response& res) { answer(res, nullptr); });
  server.Post(R"(/member/notification/(-?\d+)/read)", [state](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(state->mutex);
    for (Json& item : state->notifications)
      if (std::to_string(item["announcementId"].get<long long>()) == req.matches[1].str()) item["read"] = true;
    answer(res, nullptr);
  });
  server.Post("/member/task/errorLog", [state](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(state->mutex);
    state->reports.push_back(Json{{"detail", req.get_file_value("detail").content},
                                  {"report", report_json_of(req.get_file_value("file").content)}});
    answer(res, nullptr);
  });
  server.Get(R"(/client/config/(.+))", [](const httplib::Request& req, httplib::Response& res) {
    answer(res, Json{{"configKey", req.matches[1].str()}, {"configValue", "{}"}});
  });
  server.Get("/client/config/pay_order_prices", [](const httplib::Request&, httplib::Response& res) {
    answer(res, Json{{"configKey", "pay_order_prices"}, {"configValue", R"({"amounts": [20, 500, 2000]})"}});
  });
  server.Post("/pay/wechat/createQrCode", [state](const httplib::Request& req, httplib::Response& res) {
    auto body = mirevak::json::parse(req.body);
    const Json amount = body && body->is_object() ? body->value("amount", Json(0)) : Json(0);
    std::lock_guard lock(state->mutex);
    char number[16];
    std::snprintf(number, sizeof number, "DEV%04d", ++state->orders);
    state->order_fen_paid[number] = {amount.is_number_integer() ? amount.get<long long>() : 0, false};
    answer(res, Json{{"orderNo", number},
                     {"amount", amount},
                     {"codeUrl", "weixin://wxpay/bizpayurl?pr=" + std::string(number)}});
  });
  server.Get(R"(/pay/wechat/queryPayOrder/(.+))", [state](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(state->mutex);
    auto order = state->order_fen_paid.find(req.matches[1].str());
    answer(res, order != state->order_fen_paid.end() && order->second.second ? "10" : "NOTPAY");
  });
  server.Post("/member/auth/recharge-handoff", [](const httplib::Request&, httplib::Response& res) {
    answer(res, Json{{"token", "dev-handoff"}});
  });
  // The notification stream: the notifications added from now on, and a
  // comment every 15 s to keep the connection open.
  server.Get("/resource/sse", [state](const httplib::Request&, httplib::Response& res) {
    std::size_t next;
    {
      std::lock_guard lock(state->mutex);
      next = state->announced.size();
    }
    auto cursor = std::make_shared<std::size_t>(next);
    auto quiet_since = std::make_shared<std::chrono::steady_clock::time_point>();
    res.set_chunked_content_provider(
        "text/event-stream", [state, cursor, quiet_since](std::size_t, httplib::DataSink& sink) {
          std::string frame;
          while (frame.empty()) {
            {
              std::lock_guard lock(state->mutex);
              if (*cursor < state->announced.size()) {
                const std::string id = std::to_string(state->announced[(*cursor)++]);
                frame = "event: notification\nid: " + id + "\ndata: {\"notificationId\": " + id + "}\n\n";
                break;
              }
            }
            if (std::chrono::steady_clock::now() - *quiet_since >= std::chrono::seconds(15)) {
              frame = ": keep-alive\n\n";
              break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
          }
          *quiet_since = std::chrono::steady_clock::now();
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
  // A single 0 asks for free ports for both: copies then run side by side.
  const int gateway_port = argc > 2 ? std::atoi(argv[2]) : member_port == 0 ? 0 : 8085;
  httplib::Server members;
  httplib::Server gateway;
  auto state = std::make_shared<DevState>();
  member_routes(members, state);
  dev_routes(members, state);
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

/*
 * Builds the table that ties each page command's name to the function behind it and to the names
 * of its arguments. Small adapters turn ordinary functions into command bodies: in_config_dir puts
 * the configuration directory in front of the arguments, with_session puts a SessionPorts there,
 * and plain adds nothing. The directory is asked for when a command runs, not while the table is
 * built. One NotificationStream is shared by the start and stop commands and the session commands.
 */
#include "member/member_command_table.h"

#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

#include "commands/binding.h"
#include "member/announcement_commands.h"
#include "member/balance_commands.h"
#include "member/gateway_models.h"
#include "member/notification_stream.h"
#include "member/payment_commands.h"
#include "member/registration_commands.h"
#include "member/service_url.h"
#include "member/session_commands.h"
#include "records/login_inputs.h"

namespace mirevak::member {

namespace {

using commands::arg;
using commands::Call;
using commands::main_command;
using commands::network_command;
using Text = std::string;
using OptText = std::optional<std::string>;
using OptBool = std::optional<bool>;
using OptCount = std::optional<std::uint32_t>;
using ConfigDir = std::function<Result<std::filesystem::path>()>;
namespace fs = std::filesystem;

// body(config_dir, T...) -> Result<R> as a command body that finds the
// configuration directory at call time.
template <class F>
auto in_config_dir(ConfigDir dir, F body) {
  // The returned body owns its copies of `dir` and `body`, since it is kept in the table after
  // this call has ended. The return type is that of `body`, spelled out so that a failed directory
  // lookup and the body's own answer leave as the same type.
  return [dir = std::move(dir), body](const Call&,
                                      auto... args) -> std::invoke_result_t<F, const fs::path&, decltype(args)...> {
    // When the directory cannot be found, its error becomes the command's answer and `body` is not
    // run.
    return body(MV_TRY(dir()), std::move(args)...);
  };
}

// body(T...) -> Result<R>, for bodies that need nothing of the application.
template <class F>
auto plain(F body) {
  // The Call is dropped, and the arguments, held by value, are moved on to `body`.
  return [body](const Call&, auto... args) { return body(std::move(args)...); };
}

// The body of a page of a list, with the page's defaults.
auto row_page(ConfigDir dir, RowList list) {
  // Used by the history and unread commands of both announcements and notifications, which differ
  // only in `list`. Their table entries must name the arguments in this order: client, lang,
  // pageNum, pageSize.
  return in_config_dir(std::move(dir), [list](const fs::path& config_dir, Text client, Text lang, OptCount num,
                                              OptCount size) {
    // The default size depends on the list, while a missing page number is 1 for all of them.
    // Given numbers are passed on as they are.
    const std::uint32_t page_size = size.value_or(default_page_size(list));
    return fetch_row_page(config_dir, list, PageQuery{std::move(client), std::move(lang), num.value_or(1), page_size});
  });
}

// Packs the page's separate arguments into one TransactionFilters. The braces fill its fields in
// declaration order, and neighbours share a type, so swapping keyword with type, or start with
// end, would still compile and send the wrong filter. A change to the struct's field order must be
// followed here and in the table entry.
Result<Json> transactions(const fs::path& dir, OptCount num, OptCount size, OptText keyword, OptText type,
                          OptText start, OptText end, OptBool recharge, std::optional<std::uint8_t> filter) {
  return member_transactions(dir, TransactionFilters{num, size, std::move(keyword), std::move(type), std::move(start),
                                                     std::move(end), recharge, filter});
}

// useCache and forceRefresh are accepted and change nothing: every call asks the service.
Result<Json> config_value(const fs::path& dir, const Text& key, OptBool, OptBool) { return config_get(dir, key); }

}  // namespace

commands::CommandTable member_command_table(MemberCommandPorts ports) {
  // Held by shared_ptr because several entries capture it: each copy keeps the stream alive, so
  // none of them can be left with a dangling one.
  auto stream = std::make_shared<NotificationStream>(NotificationStreamPorts{ports.runtime, ports.sleeper, ports.emit});
  // The session commands' collaborators: the login file's folder, the stream
  // a logout stops and the crash reporter's user.
  auto with_session = [&ports, stream](auto body) {
    // The outer lambda may hold `ports` by reference because it runs only while the table is being
    // built. The inner one outlives this function, so it copies the directory lookup, the stream
    // and the crash reporter's callback.
    return [dir = ports.config_dir, stop = [stream] { stream->stop(); }, user = ports.set_crash_user, body](
               const Call&, auto... args) -> decltype(body(std::declval<const SessionPorts&>(), args...)) {
      // A fresh SessionPorts is made for every call, once the directory is known; if the lookup
      // fails, the session function is not run.
      return body(SessionPorts{MV_TRY(dir()), stop, user}, std::move(args)...);
    };
  };
  // Shorthands for the entries below. `dir` refers into `ports`, which ends with this function,
  // but the adapters take it by value, so each stored body has its own copy.
  auto& runtime = ports.runtime;
  const ConfigDir& dir = ports.config_dir;

  // In each entry the arg<> items follow the order of the body's parameters after those an adapter
  // supplies; for example id, client, lang for mark_notification_read. The quoted names are what
  // the page sends, so renaming one breaks its callers. Functions that call the service go through
  // network_command, which is given the runtime; reading the base URL and starting or stopping the
  // stream use main_command, which is not.
  return {
      network_command(runtime, "mirevak_announcement_list_history", row_page(dir, RowList::AnnouncementHistory),
                      arg<Text>("client"), arg<Text>("lang"), arg<OptCount>("pageNum"), arg<OptCount>("pageSize")),
      network_command(runtime, "mirevak_announcement_list_unread", row_page(dir, RowList::UnreadAnnouncements),
                      arg<Text>("client"), arg<Text>("lang"), arg<OptCount>("pageNum"), arg<OptCount>("pageSize")),
      network_command(runtime, "mirevak_announcement_mark_read", in_config_dir(dir, mark_announcement_read),
                      arg<Text>("id"), arg<OptText>("client"), arg<Text>("lang")),
      network_command(runtime, "mirevak_auth_create_recharge_handoff", in_config_dir(dir, create_recharge_handoff)),
      network_command(runtime, "mirevak_auth_login", with_session(auth_login),
                      arg<records::MirevakPasswordLoginRequest>("payload")),
      network_command(runtime, "mirevak_auth_login_phone", with_session(auth_login_phone),
                      arg<records::MirevakPhoneLoginRequest>("payload")),
      network_command(runtime, "mirevak_auth_logout", with_session(auth_logout)),
      network_command(runtime, "mirevak_auth_refresh_session", with_session(auth_refresh_session)),
      network_command(runtime, "mirevak_auth_register_email", plain(register_email), arg<Text>("email"),
                      arg<Text>("password"), arg<Text>("appUrl")),
      network_command(runtime, "mirevak_auth_register_phone", plain(register_phone),
                      arg<records::MirevakPhoneRegisterRequest>("payload")),
      network_command(runtime, "mirevak_auth_send_login_sms_code", plain(send_login_sms_code), arg<Text>("phone")),
      network_command(runtime, "mirevak_auth_send_register_sms_code", plain(send_register_sms_code),
                      arg<Text>("phone")),
      network_command(runtime, "mirevak_config_get", in_config_dir(dir, config_value), arg<Text>("configKey"),
                      arg<OptBool>("useCache"), arg<OptBool>("forceRefresh")),
      network_command(runtime, "mirevak_gateway_list_models", in_config_dir(dir, fetch_gateway_models)),
      main_command("mirevak_get_base_url", [](const Call&) -> Result<std::string> { return api_base_url(); }),
      network_command(runtime, "mirevak_member_get_balance", in_config_dir(dir, member_balance)),
      network_command(runtime, "mirevak_member_get_transactions", in_config_dir(dir, transactions),
                      arg<OptCount>("pageNum"), arg<OptCount>("pageSize"), arg<OptText>("keyword"),
                      arg<OptText>("type"), arg<OptText>("startTime"), arg<OptText>("endTime"),
                      arg<OptBool>("includeRecharge"), arg<std::optional<std::uint8_t>>("aiChatFilter")),
      network_command(runtime, "mirevak_notification_list_history", row_page(dir, RowList::NotificationHistory),
                      arg<Text>("client"), arg<Text>("lang"), arg<OptCount>("pageNum"), arg<OptCount>("pageSize")),
      network_command(runtime, "mirevak_notification_list_unread", row_page(dir, RowList::UnreadNotifications),
                      arg<Text>("client"), arg<Text>("lang"), arg<OptCount>("pageNum"), arg<OptCount>("pageSize")),
      network_command(runtime, "mirevak_notification_mark_read", in_config_dir(dir, mark_notification_read),
                      arg<Text>("id"), arg<Text>("client"), arg<Text>("lang")),
      main_command("mirevak_notification_stream_start",
                   in_config_dir(dir, [stream](const fs::path& config_dir) { return stream->start(config_dir); })),
      main_command(
          "mirevak_notification_stream_stop",
          [stream](const Call&, std::uint64_t generation) -> Status {
            // The page names the generation it wants stopped, unlike the session commands' stop,
            // which names none. The command answers success whatever this call finds.
            stream->stop_if_current(generation);
            return {};
          },
          arg<std::uint64_t>("generation")),
      network_command(runtime, "mirevak_pay_create_wechat_qrcode", in_config_dir(dir, create_wechat_qrcode),
                      arg<Text>("memberId"), arg<double>("amountYuan"), arg<OptText>("subject"), arg<OptText>("body")),
      network_command(runtime, "mirevak_pay_query_wechat_order", in_config_dir(dir, query_wechat_order),
                      arg<Text>("orderNo")),
  };
}

}  // namespace mirevak::member

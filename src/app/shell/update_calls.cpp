/*
 * Runs the updater commands in a spawned task and replies when they finish. A key is matched to a
 * body with a common signature, and the task runs that body through spawn_network and passes its
 * result to the reply. The services are held by reference and must outlive the task.
 */
#include "app/shell/update_calls.h"

#include <exception>
#include <optional>
#include <string>

#include "updater/updater.h"

namespace mirevak::app {

namespace {

AppError invalid_arg(std::string_view key, std::string_view command, std::string_view expected) {
  return AppError::message("invalid args `" + std::string(key) + "` for command `" + std::string(command) +
                           "`: expected " + std::string(expected));
}

// An optional whole number argument; a value of another kind is an error.
Result<std::optional<std::int64_t>> integer_arg(const Json& args, const char* key, std::string_view command) {
  auto it = args.find(key);
  if (it == args.end() || it->is_null()) return std::optional<std::int64_t>{};
  // An unsigned value above INT64_MAX, such as 9223372036854775808, would turn negative in the
  // conversion below, so it is refused. So is 5.0, which is not stored as an integer.
  if (!it->is_number_integer() || (it->is_number_unsigned() && it->get<std::uint64_t>() > INT64_MAX))
    return fail(invalid_arg(key, command, "an integer"));
  return std::optional<std::int64_t>{it->get<std::int64_t>()};
}

Result<Json> check(AppServices& s, const Json& args) {
  auto timeout = MV_TRY(integer_arg(args, "timeout", "check"));
  // An absent timeout means the default, while 0 or -1 is an error.
  if (timeout && *timeout <= 0) return fail(invalid_arg("timeout", "check", "a positive number of milliseconds"));
  return s.updater->check(timeout ? std::chrono::milliseconds(*timeout) : kDefaultUpdateTimeout);
}

Result<Json> download_and_install(AppServices& s, const Json& args) {
  auto rid = MV_TRY(integer_arg(args, "rid", "download_and_install"));
  if (!rid)
    return fail(AppError::message("invalid args `rid` for command `download_and_install`: missing field `rid`"));
  auto channel = MV_TRY(integer_arg(args, "onEvent", "download_and_install"));
  updater::ProgressSink progress;
  // Without `onEvent` the sink stays empty. With 7, each progress message goes out as event
  // "channel:7".
  if (channel) {
    progress = [&host = s.host, event = "channel:" + std::to_string(*channel)](const Json& message) {
      host.emit(event, message);
    };
  }
  MV_TRY(s.updater->download_and_install(*rid, progress));
  return Json(nullptr);
}

}  // namespace

bool is_updater_call(std::string_view key) { return key.starts_with("plugin:updater|"); }

void handle_updater_call(AppServices& services, std::string_view key, const Json& args, platform::Reply reply) {
  using Body = Result<Json> (*)(AppServices&, const Json&);
  Body body = nullptr;
  if (key == "plugin:updater|check") body = &check;
  if (key == "plugin:updater|download_and_install") body = &download_and_install;
  // Both cases answer at once and start no task.
  if (body == nullptr || services.updater == nullptr) {
    reply(fail(AppError::message("Command " + std::string(key) + " is not available yet")));
    return;
  }
  // The arguments are copied and the reply moved in, because the task can outlast this call.
  auto task = [&services, body, args, reply = std::move(reply)]() -> asio::awaitable<void> {
    auto work = [&services, body, &args]() -> Result<Json> {
      // An exception becomes an ordinary error answer; otherwise it would skip the reply and the
      // page would get none.
      try {
        return body(services, args);
      } catch (const std::exception& error) {
        return fail(AppError::message(error.what()));
      }
    };
    reply(co_await services.runtime.spawn_network(work));
  };
  services.runtime.spawn(std::move(task));
}

}  // namespace mirevak::app

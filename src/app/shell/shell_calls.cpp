/*
 * Answers the "plugin:" commands that pages send. The entry point checks the calling window's
 * grant, hands updater commands to their own handler, and answers the others directly from a chain
 * of exact key comparisons, most of which call the host. A key that passes the grant check but
 * matches no comparison gets an error.
 */
#include "app/shell/shell_calls.h"

#include "app/shell/application.h"
#include "app/shell/generated_context.h"
#include "app/shell/permissions.h"
#include "app/shell/update_calls.h"
#include "app/shell/version.h"
#include "platform/user_folders.h"

namespace mirevak::app {

namespace {

// A value of another type counts as missing: a label sent as 5 yields the fallback, not an error.
std::string text_arg(const Json& args, const char* key, std::string fallback) {
  auto it = args.find(key);
  if (it != args.end() && it->is_string()) return it->get<std::string>();
  return fallback;
}

Result<Json> ok_null(Status status) {
  if (!status) return fail(status.error());
  return Json(nullptr);
}

Result<Json> create_webview_window(platform::Host& host, const Json& args) {
  auto options = args.find("options");
  if (options == args.end() || !options->is_object())
    return fail(AppError::message("invalid args `options` for command `create_webview_window`"));
  platform::WindowConfig w;
  w.label = text_arg(*options, "label", "");
  // The label is the one option without a usable default, so it is checked before the rest is
  // read.
  if (w.label.empty()) return fail(AppError::message("a window needs a label"));
  w.url = text_arg(*options, "url", "index.html");
  w.title = text_arg(*options, "title", "");
  // Any JSON number is accepted and its fraction cut off, so 799.9 becomes 799.
  auto number = [&](const char* key, int fallback) {
    auto it = options->find(key);
    return it != options->end() && it->is_number() ? static_cast<int>(it->get<double>()) : fallback;
  };
  auto flag = [&](const char* key, bool fallback) {
    auto it = options->find(key);
    return it != options->end() && it->is_boolean() ? it->get<bool>() : fallback;
  };
  // With only a label given, the window is 800 by 600, resizable and not centred, with both
  // minimum sizes 0.
  w.width = number("width", 800);
  w.height = number("height", 600);
  w.min_width = number("minWidth", 0);
  w.min_height = number("minHeight", 0);
  w.center = flag("center", false);
  w.resizable = flag("resizable", true);
  return ok_null(host.create_window(w));
}

// The page's folder look-ups; only the home folder is asked for (the page
// removes it from texts it sends away).
constexpr int kHomeDirectory = 21;

Result<Json> resolve_directory(const Json& args) {
  auto directory = args.find("directory");
  // The integer test comes before the read because reading a string as int would throw. It also
  // refuses 21.0, which is stored as a floating-point number.
  if (directory == args.end() || !directory->is_number_integer() || directory->get<int>() != kHomeDirectory)
    return fail(AppError::message("unsupported directory for command `resolve_directory`"));
  auto home = platform::user_home_dir();
  if (!home) return fail(AppError::message("the home folder is unknown"));
  return Json(home->string());
}

Result<Json> run_shell_call(AppServices& s, std::string_view key, const Json& args, const std::string& caller) {
  platform::Host& host = s.host;
  // Without a `label` argument the command acts on the window that sent it; with one, on the
  // window named.
  std::string label = text_arg(args, "label", caller);
  if (key == "plugin:app|version") return Json(kAppVersion);
  if (key == "plugin:app|name") return Json(kProductName);
  if (key == "plugin:app|identifier") return Json(kIdentifier);
  if (key == "plugin:event|emit" || key == "plugin:event|emit_to") {
    // Indexing a const Json needs the key to be present, so `contains` is asked first; an event
    // without a payload carries null.
    host.emit(text_arg(args, "event", ""), args.contains("payload") ? args["payload"] : Json(nullptr));
    return Json(nullptr);
  }
  if (key == "plugin:event|listen") return Json(0);
  if (key == "plugin:event|unlisten") return Json(nullptr);
  if (key == "plugin:window|get_all_windows") {
    Json labels = Json::array();
    for (const auto& l : host.window_labels()) labels.push_back(l);
    return labels;
  }
  if (key == "plugin:window|minimize") return ok_null(host.minimize_window(label));
  if (key == "plugin:window|unminimize") return ok_null(host.unminimize_window(label));
  if (key == "plugin:window|toggle_maximize" || key == "plugin:window|internal_toggle_maximize")
    return ok_null(host.toggle_maximize(label));
  if (key == "plugin:window|start_dragging") return ok_null(host.start_dragging(label));
  if (key == "plugin:window|close") return ok_null(host.close_window(label));
  if (key == "plugin:window|show") return ok_null(host.show_window(label));
  if (key == "plugin:window|set_focus") return ok_null(host.focus_window(label));
  if (key == "plugin:window|is_maximized") return Json(host.is_maximized(label));
  if (key == "plugin:window|is_minimized") return Json(host.is_minimized(label));
  if (key == "plugin:window|is_visible") return Json(host.is_visible(label));
  // For this and the next two setters, a missing `value` is passed on as false.
  if (key == "plugin:window|set_decorations") return ok_null(host.set_decorations(label, args.value("value", false)));
  if (key == "plugin:window|set_skip_taskbar") return ok_null(host.set_skip_taskbar(label, args.value("value", false)));
  if (key == "plugin:window|set_always_on_top")
    return ok_null(host.set_always_on_top(label, args.value("value", false)));
  if (key == "plugin:webview|create_webview_window") return create_webview_window(host, args);
  if (key == "plugin:path|resolve_directory") return resolve_directory(args);
  if (key == "plugin:opener|open_url") {
    std::string url = text_arg(args, "url", "");
    // The grant covers the command, not the address, so the address is checked separately before
    // the host opens it.
    if (!opener_url_allowed(url)) return fail(AppError::message("Not allowed to open url " + url));
    return ok_null(host.open_url(url));
  }
  if (key == "plugin:process|restart") {
    // The answer is queued by now; it must go out before the process is replaced.
    host.post_to_main([&host] {
      host.flush_output();
      restart_now();
    });
    return Json(nullptr);
  }
  return fail(AppError::message("Command " + std::string(key) + " is not available yet"));
}

}  // namespace

bool is_shell_call(std::string_view cmd) { return cmd.starts_with("plugin:"); }

// For "plugin:window|minimize" and "recharge" the text is: plugin:window|minimize not allowed on
// window "recharge"
std::string shell_call_refused_text(std::string_view key, std::string_view label) {
  return std::string(key) + " not allowed on window \"" + std::string(label) + "\"";
}

// The grant check must stay ahead of the updater branch, because handle_updater_call makes no such
// check itself. Each path uses the reply once: directly here, or moved into the updater's handler,
// which may answer later.
void handle_shell_call(AppServices& services, const platform::Request& request, platform::Reply reply) {
  if (!shell_call_allowed(request.cmd, request.window)) {
    reply(fail(AppError::message(shell_call_refused_text(request.cmd, request.window))));
    return;
  }
  if (is_updater_call(request.cmd)) {
    handle_updater_call(services, request.cmd, request.args, std::move(reply));
    return;
  }
  reply(run_shell_call(services, request.cmd, request.args, request.window));
}

}  // namespace mirevak::app

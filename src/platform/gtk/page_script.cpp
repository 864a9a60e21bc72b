/*
 * Runs a script body as an async function in a web view and hands the result to a callback, as
 * JSON or as an error. The callback crosses WebKit's C interface as a heap-allocated copy, which
 * the completion function takes back and frees.
 */
#include "platform/gtk/page_script.h"

#include <memory>

namespace mirevak::platform {

namespace {

using Done = std::function<void(Result<Json>)>;

Result<Json> value_as_json(JSCValue* value) {
  // JSON has no undefined, so a script that returns nothing answers null instead of an error.
  if (jsc_value_is_undefined(value)) return Json(nullptr);
  g_autofree char* text = jsc_value_to_json(value, 0);
  if (!text) return fail(AppError::message("the script's result is not JSON"));
  Json parsed = Json::parse(text, nullptr, false);
  if (parsed.is_discarded()) return fail(AppError::message("the script's result is not JSON"));
  return parsed;
}

void on_finished(GObject* source, GAsyncResult* result, gpointer data) {
  // Ownership is taken first, so the callback is freed on both paths out, after it has been
  // called.
  std::unique_ptr<Done> done(static_cast<Done*>(data));
  g_autoptr(GError) error = nullptr;
  g_autoptr(JSCValue) value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (!value) return (*done)(fail(AppError::message(error ? error->message : "the script failed")));
  (*done)(value_as_json(value));
}

}  // namespace

void run_page_script(WebKitWebView* view, const std::string& body, std::function<void(Result<Json>)> done) {
  // The call holds the view until it finishes, also when its window goes.
  webkit_web_view_call_async_javascript_function(view, body.c_str(), static_cast<gssize>(body.size()), nullptr, nullptr,
                                                 nullptr, nullptr, on_finished, new Done(std::move(done)));
}

}  // namespace mirevak::platform

/*
 * Opens URIs and local paths through GIO's default handlers. A path is turned into a file URI and
 * then takes the same route as an address, so both report a failed launch alike.
 */
#include "platform/gtk/system_opener.h"

#include <gio/gio.h>

namespace mirevak::platform {

Status open_uri_with_system(const std::string& uri) {
  if (!g_uri_peek_scheme(uri.c_str())) return fail(AppError::message("not an absolute URI: " + uri));
  g_autoptr(GError) error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
    const std::string why = error ? error->message : "no handler";
    return fail(AppError::message("cannot open " + uri + ": " + why));
  }
  return {};
}

Status open_path_with_system(const std::string& path) {
  if (!g_path_is_absolute(path.c_str())) return fail(AppError::message("not an absolute path: " + path));
  g_autoptr(GFile) file = g_file_new_for_path(path.c_str());
  g_autofree char* uri = g_file_get_uri(file);
  return open_uri_with_system(uri);
}

}  // namespace mirevak::platform

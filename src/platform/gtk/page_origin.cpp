/*
 * Decides which addresses belong to the page and what becomes of a navigation. is_page_url is the
 * one test of the origin, used for window addresses, navigations and top-level responses alike.
 */
#include "platform/gtk/page_origin.h"

#include <glib.h>

namespace mirevak::platform {

namespace {

std::string lower_scheme(std::string_view url) {
  // An interned, lower-case string owned by GLib.
  const char* scheme = g_uri_peek_scheme(std::string(url).c_str());
  return scheme ? scheme : "";
}

bool is_in_memory_scheme(std::string_view scheme) { return scheme == "about" || scheme == "data" || scheme == "blob"; }

bool is_external_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel";
}

}  // namespace

// Compares parsed parts, not a text prefix, so a longer host that merely begins with the page's is
// not taken for it. Port -1 means none was written: an address with a port or user info is not the
// page's.
bool is_page_url(std::string_view url) {
  g_autoptr(GUri) uri = g_uri_parse(std::string(url).c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (!uri) return false;
  const char* host = g_uri_get_host(uri);
  return g_ascii_strcasecmp(g_uri_get_scheme(uri), std::string(kPageScheme).c_str()) == 0 && host &&
         g_ascii_strcasecmp(host, std::string(kPageHost).c_str()) == 0 && g_uri_get_port(uri) == -1 &&
         g_uri_get_userinfo(uri) == nullptr;
}

Result<std::string> page_url_for(std::string_view address) {
  const std::string base = std::string(kPageOrigin) + "/";
  g_autoptr(GError) error = nullptr;
  g_autofree char* resolved =
      g_uri_resolve_relative(base.c_str(), std::string(address).c_str(), G_URI_FLAGS_ENCODED, &error);
  if (!resolved) {
    const std::string why = error ? error->message : "invalid address";
    return fail(AppError::message("invalid window address `" + std::string(address) + "`: " + why));
  }
  std::string url = resolved;
  if (!is_page_url(url)) {
    return fail(AppError::message("window address `" + std::string(address) + "` is not on the page's origin"));
  }
  return url;
}

// The order matters: a gesture is looked at before new_window, so a clicked web link meant for a
// new window still opens in the system's handler. Without a gesture, mailto and tel are refused.
NavigationVerdict navigation_verdict(const NavigationAttempt& attempt) {
  const std::string scheme = lower_scheme(attempt.url);
  if (is_external_scheme(scheme)) {
    if (attempt.user_gesture) return NavigationVerdict::OpenExternally;
    // A frame may load web content by itself; a new window never opens.
    const bool web = scheme == "http" || scheme == "https";
    return web && !attempt.new_window ? NavigationVerdict::Allow : NavigationVerdict::Refuse;
  }
  if (attempt.new_window) return NavigationVerdict::Refuse;
  if (is_page_url(attempt.url) || is_in_memory_scheme(scheme) || scheme == "asset") return NavigationVerdict::Allow;
  return NavigationVerdict::Refuse;
}

// An empty or unparsable address counts as foreign and is refused too.
bool refuse_top_level_response(std::string_view url) { return !is_page_url(url); }

}  // namespace mirevak::platform

#pragma once
// The origin the page is served from, and which navigations a window allows.
// The page lives at "mirevak://app/"; anything else is foreign to it.

#include <string>
#include <string_view>

#include "base/error.h"

namespace mirevak::platform {

inline constexpr std::string_view kPageScheme = "mirevak";
inline constexpr std::string_view kPageHost = "app";
inline constexpr std::string_view kPageOrigin = "mirevak://app";

// Whether an absolute URL is on the page's origin (scheme, host, no port or
// user information).
bool is_page_url(std::string_view url);

// A window's address ("index.html?view=recharge", "/index.html") resolved
// against the page's origin. Addresses that resolve elsewhere are refused.
Result<std::string> page_url_for(std::string_view address);

enum class NavigationVerdict { Allow, Refuse, OpenExternally };

struct NavigationAttempt {
  std::string_view url;
  bool user_gesture = false;  // a click or a key press started it
  bool new_window = false;    // target="_blank", window.open
};

// What a window does with a navigation it is asked to make. Only our origin
// loads as a document of its own; links to the web, mail and telephone open
// in the system's handler when the user asked for them; frames may still load
// web and in-memory content (the top-level document is checked again when its
// response arrives, see refuse_top_level_response).
NavigationVerdict navigation_verdict(const NavigationAttempt& attempt);

// Whether the response for the window's own document must be refused: the
// top-level document is only ever our page.
bool refuse_top_level_response(std::string_view url);

}  // namespace mirevak::platform

#pragma once
// A window's own light or dark theme. GTK marks every top-level window from
// one setting of the whole process (the dark preference); a window whose page
// chose a theme keeps its own mark on its X11 window (the theme variant the
// window manager draws its frame by), put back whenever GTK sets it again,
// while other windows and the setting itself stay as they are.

#include "platform/gtk/web_window.h"

namespace mirevak::platform {

// Marks the window light or dark by its theme, the system's choice for
// Theme::System; again after GTK's own marking (on realize, and when the
// system's choice changes) for as long as the window's signals last.
void install_window_theme(WebWindow& window);

// Sets the window's theme and marks its X11 window by it.
void set_window_theme(WebWindow& window, Theme theme);

}  // namespace mirevak::platform

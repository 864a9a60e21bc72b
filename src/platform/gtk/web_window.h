#pragma once
// One window of the GTK host: a GtkWindow holding one WebKitWebView, with the
// state GTK only reports asynchronously kept next to it.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/gtk/file_drops.h"
#include "platform/host.h"

namespace mirevak::platform {

struct GtkHostCore;

struct WebWindow {
  std::string label;
  GtkHostCore* host = nullptr;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* content = nullptr;  // owned by the view
  // Counts the documents the view committed; an answer to a request from an
  // earlier document is not delivered to a later one.
  std::uint64_t page_generation = 0;
  bool load_committed = false;  // the current load got as far as a document
  bool minimized = false;
  bool maximized = false;
  bool fullscreen = false;
  Theme theme = Theme::System;
  // The last button press on the view: a drag the page asks for continues it.
  guint press_button = 0;
  guint32 press_time = GDK_CURRENT_TIME;
  double press_root_x = 0, press_root_y = 0;
  // Windows that take files from the desktop keep their drag state here.
  std::unique_ptr<FileDropState> drops;
};

// Builds the window and its view from a configuration (not shown yet, nothing
// loaded). The view gets its own content manager with the page bridge.
std::unique_ptr<WebWindow> build_web_window(const WindowConfig& config, WebKitWebContext* context, GtkHostCore* host);

// Lets a window go: its signals are disconnected at once, the widgets are
// hidden and destroyed from the main loop (the call may come from one of the
// view's own signals).
void release_web_window(std::unique_ptr<WebWindow> window);

// Destroys a window's widgets now (the host is being torn down).
void destroy_web_window_now(std::unique_ptr<WebWindow> window);

// Starts moving the window with the pointer, when a button is still held.
void begin_window_drag(WebWindow& window);

}  // namespace mirevak::platform

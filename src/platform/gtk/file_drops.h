#pragma once
// Files dragged from the desktop's file manager onto a window reach its page
// as local paths, through the event below. Every other drop (text, web
// links, a drag that starts inside the page) stays WebKit's own.

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace mirevak::platform {

struct WebWindow;

// The page's event for a drop of local files:
// {"paths": [...], "position": {"x": ..., "y": ...}}, the position in the
// view's device pixels.
inline constexpr const char* kFileDropEvent = "native-file-drop";

// Where dropped paths go: the paths and the drop's place in device pixels.
using FileDropHandler = std::function<void(const std::vector<std::string>& paths, int x, int y)>;

// The page reads this flag to know that drops reach it as paths.
inline constexpr const char* kFileDropFlag = "__MIREVAK_NATIVE_FILE_DROPS__";

// The local paths a "text/uri-list" names, in order: "file:" URIs without a
// host, or on "localhost" or this machine, decoded. Other URIs are left out,
// and so are paths that are not UTF-8 (a page text cannot name them).
std::vector<std::string> local_paths_of_uri_list(std::string_view uri_list);

// What one window keeps between the signals of a drag.
struct FileDropState {
  FileDropHandler deliver;
  // The drag whose URI list WebKit asked for while it moved over the view,
  // and the paths it named.
  GdkDragContext* seen = nullptr;
  std::vector<std::string> seen_paths;
  // A drop whose URI list was asked for at the drop itself, and where it landed.
  GdkDragContext* awaiting = nullptr;
  int drop_x = 0;
  int drop_y = 0;

  FileDropState() = default;
  FileDropState(const FileDropState&) = delete;
  FileDropState& operator=(const FileDropState&) = delete;
  ~FileDropState();
};

// Makes the window's view hand file drops to `deliver` (on the main thread),
// and tells its page so through the flag above.
void install_file_drops(WebWindow& window, FileDropHandler deliver);

}  // namespace mirevak::platform

#include "platform/gtk/file_drops.h"

#include <memory>

#include "platform/gtk/web_window.h"

namespace mirevak::platform {

namespace {

GdkAtom uri_list_atom() { return gdk_atom_intern_static_string("text/uri-list"); }

bool offers_uri_list(GdkDragContext* drag) {
  return g_list_find(gdk_drag_context_list_targets(drag), uri_list_atom()) != nullptr;
}

bool on_this_machine(const char* host) {
  return host == nullptr || *host == '\0' || g_ascii_strcasecmp(host, "localhost") == 0 ||
         g_ascii_strcasecmp(host, g_get_host_name()) == 0;
}

std::vector<std::string> paths_of(GtkSelectionData* data) {
  if (gtk_selection_data_get_target(data) != uri_list_atom()) return {};
  gint length = 0;
  const guchar* bytes = gtk_selection_data_get_data_with_length(data, &length);
  if (!bytes || length <= 0) return {};
  return local_paths_of_uri_list(std::string_view(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length)));
}

void deliver_drop(WebWindow& w, const std::vector<std::string>& paths, int x, int y) {
  // The page divides by its device pixel ratio, which follows the view's scale.
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w.view));
  w.drops->deliver(paths, x * scale, y * scale);
}

// Runs before WebKit's own handler. The list WebKit asked for while the drag
// moved over the view is noted; the list asked for at a drop is ours alone.
void on_data_received(GtkWidget* widget, GdkDragContext* drag, gint, gint, GtkSelectionData* data, guint, guint time,
                      gpointer user) {
  auto* w = static_cast<WebWindow*>(user);
  FileDropState& state = *w->drops;
  if (state.awaiting == drag) {
    g_signal_stop_emission_by_name(widget, "drag-data-received");
    g_clear_object(&state.awaiting);
    const auto paths = paths_of(data);
    if (!paths.empty()) deliver_drop(*w, paths, state.drop_x, state.drop_y);
    gtk_drag_finish(drag, !paths.empty(), FALSE, time);
    return;
  }
  if (gtk_selection_data_get_target(data) == uri_list_atom()) {
    g_set_object(&state.seen, drag);
    state.seen_paths = paths_of(data);
  }
}

// A drop of local files is taken here, before WebKit's handler would hand the
// page File objects without their paths.
gboolean on_drop(GtkWidget* widget, GdkDragContext* drag, gint x, gint y, guint time, gpointer user) {
  auto* w = static_cast<WebWindow*>(user);
  FileDropState& state = *w->drops;
  if (!offers_uri_list(drag)) return FALSE;
  if (state.seen == drag) {
    const auto paths = std::move(state.seen_paths);
    state.seen_paths.clear();
    g_clear_object(&state.seen);
    if (paths.empty()) return FALSE;  // web links, not files
    deliver_drop(*w, paths, x, y);
    gtk_drag_finish(drag, TRUE, FALSE, time);
    return TRUE;
  }
  g_set_object(&state.awaiting, drag);
  state.drop_x = x;
  state.drop_y = y;
  gtk_drag_get_data(widget, drag, uri_list_atom(), time);
  return TRUE;
}

}  // namespace

std::vector<std::string> local_paths_of_uri_list(std::string_view uri_list) {
  const std::string text(uri_list);  // the parser reads up to a NUL
  g_auto(GStrv) uris = g_uri_list_extract_uris(text.c_str());
  std::vector<std::string> paths;
  for (char** uri = uris; uri && *uri; ++uri) {
    g_autofree char* host = nullptr;
    g_autofree char* path = g_filename_from_uri(*uri, &host, nullptr);
    if (!path || !on_this_machine(host) || !g_utf8_validate(path, -1, nullptr)) continue;
    paths.emplace_back(path);
  }
  return paths;
}

FileDropState::~FileDropState() {
  g_clear_object(&seen);
  g_clear_object(&awaiting);
}

void install_file_drops(WebWindow& w, FileDropHandler deliver) {
  w.drops = std::make_unique<FileDropState>();
  w.drops->deliver = std::move(deliver);
  const std::string flag = std::string("Object.defineProperty(window, \"") + kFileDropFlag + "\", { value: true });";
  g_autoptr(WebKitUserScript) script =
      webkit_user_script_new(flag.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(w.content, script);
  g_signal_connect(w.view, "drag-data-received", G_CALLBACK(on_data_received), &w);
  g_signal_connect(w.view, "drag-drop", G_CALLBACK(on_drop), &w);
}

}  // namespace mirevak::platform

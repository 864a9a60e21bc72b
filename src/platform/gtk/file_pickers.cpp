/*
 * Shows the desktop's own file and folder choosers and hands the chosen paths to a callback. Both
 * public pickers go through show(), which builds the chooser, ties a heap-allocated PendingPick to
 * its "response" signal and returns at once. When the user answers, on_response() collects the
 * paths, frees the chooser and the PendingPick, and only then runs the callback.
 */
#include "platform/gtk/file_pickers.h"

namespace mirevak::platform {

namespace {

// Lives from show() to the one response; holds the reference that keeps the chooser alive while it
// is on screen.
struct PendingPick {
  GtkFileChooserNative* chooser;
  PickedPaths done;
};

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* pending = static_cast<PendingPick*>(data);
  std::optional<std::vector<std::string>> paths;
  if (response == GTK_RESPONSE_ACCEPT) {
    std::vector<std::string> picked;
    GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    for (GSList* n = names; n; n = n->next) picked.emplace_back(static_cast<char*>(n->data));
    g_slist_free_full(names, g_free);
    // An accept that yields no filename leaves paths empty, so the caller sees it as a cancel.
    if (!picked.empty()) paths = std::move(picked);
  }
  // The callback is moved out and everything freed before it runs, so it can open another picker
  // without meeting this one's state.
  PickedPaths done = std::move(pending->done);
  g_object_unref(pending->chooser);
  delete pending;
  if (done) done(std::move(paths));
}

void show(GtkWindow* parent, const std::string& title, GtkFileChooserAction action, bool multiple,
          const std::vector<FileFilter>& filters, PickedPaths done) {
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(title.c_str(), parent, action, nullptr, nullptr);
  GtkFileChooser* as_chooser = GTK_FILE_CHOOSER(chooser);
  gtk_file_chooser_set_local_only(as_chooser, TRUE);
  gtk_file_chooser_set_select_multiple(as_chooser, multiple);
  for (const auto& filter : filters) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
    for (const auto& extension : filter.extensions)
      gtk_file_filter_add_pattern(gtk_filter, extension_pattern(extension).c_str());
    gtk_file_chooser_add_filter(as_chooser, gtk_filter);  // takes the filter
  }
  auto* pending = new PendingPick{chooser, std::move(done)};
  g_signal_connect(chooser, "response", G_CALLBACK(on_response), pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

}  // namespace

// Each ASCII letter becomes a two-letter class: "mp3" gives "*.[mM][pP]3". Glob characters are
// bracketed to match themselves, so "a*" gives "*.[aA][*]".
std::string extension_pattern(const std::string& extension) {
  std::string pattern = "*.";
  for (unsigned char c : extension) {
    if (g_ascii_isalpha(c)) {
      pattern += '[';
      pattern += static_cast<char>(g_ascii_tolower(c));
      pattern += static_cast<char>(g_ascii_toupper(c));
      pattern += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']') {
      pattern += '[';
      pattern += static_cast<char>(c);
      pattern += ']';
    } else {
      pattern += static_cast<char>(c);
    }
  }
  return pattern;
}

void show_folder_picker(GtkWindow* parent, const std::string& title, PickedPaths done) {
  show(parent, title, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, false, {}, std::move(done));
}

void show_file_picker(GtkWindow* parent, const std::string& title, const std::vector<FileFilter>& filters,
                      bool multiple, PickedPaths done) {
  show(parent, title, GTK_FILE_CHOOSER_ACTION_OPEN, multiple, filters, std::move(done));
}

}  // namespace mirevak::platform

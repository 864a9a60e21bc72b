#pragma once
// The desktop's own file and folder choosers, shown without blocking: the
// answer comes later on the main thread (none when the user cancelled).

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/host.h"

namespace mirevak::platform {

using PickedPaths = std::function<void(std::optional<std::vector<std::string>>)>;

// parent may be null.
void show_folder_picker(GtkWindow* parent, const std::string& title, PickedPaths done);
void show_file_picker(GtkWindow* parent, const std::string& title, const std::vector<FileFilter>& filters,
                      bool multiple, PickedPaths done);

// "*.png" as a pattern that also matches "A.PNG" (GTK 3 patterns are
// case-sensitive).
std::string extension_pattern(const std::string& extension);

}  // namespace mirevak::platform

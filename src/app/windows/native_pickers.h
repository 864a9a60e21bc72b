#pragma once
// The page's folder and file pickers: the desktop's own dialogs, shown by
// the host on the main thread; the command waits for the user's choice.

#include <optional>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>

#include "base/error.h"
#include "platform/host.h"

namespace mirevak::app {

// The filter's display name, whatever its extensions.
inline constexpr const char* kPickerFilterName = "Images";

// The title trimmed; none when it is missing or blank.
std::optional<std::string> normalize_dialog_text(const std::optional<std::string>& title);

// The extensions of the one filter: each type trimmed, stripped of leading
// dots, ASCII lower-cased, blanks and repeats left out, in first-seen order.
std::vector<std::string> dialog_filters(const std::optional<std::vector<std::string>>& file_types);

// Each answers the chosen path(s) as display_path gives them; a cancelled
// dialog answers null, or [] for several files.
asio::awaitable<Result<std::optional<std::string>>> pick_native_project_directory(platform::Host& host,
                                                                                  std::optional<std::string> title);
asio::awaitable<Result<std::optional<std::string>>> pick_native_file(
    platform::Host& host, std::optional<std::string> title, std::optional<std::vector<std::string>> file_types);
asio::awaitable<Result<std::vector<std::string>>> pick_native_files(platform::Host& host,
                                                                    std::optional<std::string> title,
                                                                    std::optional<std::vector<std::string>> file_types);

}  // namespace mirevak::app

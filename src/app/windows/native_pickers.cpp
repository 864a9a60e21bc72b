/*
 * Runs the native folder and file dialogs and converts what the user chose into display paths.
 * Each picker posts a closure to the main thread and suspends until the dialog's callback delivers
 * a choice, where an absent value means no selection. The folder dialog's single result is wrapped
 * in a list so that it shares the conversion used for a single file. Exceptions are turned into
 * error results inside each picker.
 */
#include "app/windows/native_pickers.h"

#include <algorithm>
#include <exception>
#include <functional>

#include "app/shell/main_thread.h"
#include "app/windows/display_path.h"
#include "base/text.h"

namespace mirevak::app {

namespace {

using Chosen = std::optional<std::vector<std::string>>;

asio::awaitable<Chosen> show_file_dialog(platform::Host& host, std::optional<std::string> title,
                                         std::optional<std::vector<std::string>> file_types, bool multiple) {
  std::vector<platform::FileFilter> filters;
  // When no usable extension remains, no filter is added at all, rather than one with an empty
  // extension list.
  if (auto extensions = dialog_filters(file_types); !extensions.empty())
    filters.push_back(platform::FileFilter{kPickerFilterName, std::move(extensions)});
  // The closure owns the title and filters because it runs later on the main thread; a missing or
  // blank title is passed as an empty string.
  auto show = [&host, title = normalize_dialog_text(title).value_or(""), filters = std::move(filters), multiple](
                  std::function<void(Chosen)> done) { host.pick_files(title, filters, multiple, std::move(done)); };
  co_return co_await await_on_main<Chosen>(post_to_main_of(host), std::move(show));
}

// No choice and an empty list both become a null answer; otherwise only the first entry is
// converted.
Result<std::optional<std::string>> first_display_path(const Chosen& chosen) {
  if (!chosen || chosen->empty()) return std::optional<std::string>();
  return std::optional<std::string>(MV_TRY(display_path(chosen->front())));
}

AppError task_failure(const std::exception& e) { return AppError::message(e.what()); }

}  // namespace

// A blank title is treated like a missing one, so callers need just one fallback.
std::optional<std::string> normalize_dialog_text(const std::optional<std::string>& title) {
  if (!title) return std::nullopt;
  const std::string_view trimmed = base::trim_unicode(*title);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

// Example: " .PNG", "png" and "." give just "png": the first is trimmed, stripped and lower-cased,
// the second repeats it, and the third is empty once its dot is gone.
std::vector<std::string> dialog_filters(const std::optional<std::vector<std::string>>& file_types) {
  std::vector<std::string> out;
  if (!file_types) return out;
  for (const auto& type : *file_types) {
    std::string_view text = base::trim_unicode(type);
    while (!text.empty() && text.front() == '.') text.remove_prefix(1);
    if (text.empty()) continue;
    std::string extension = base::ascii_lowercase(text);
    // The linear search keeps first-seen order, which sorting or a set would lose.
    if (std::find(out.begin(), out.end(), extension) == out.end()) out.push_back(std::move(extension));
  }
  return out;
}

asio::awaitable<Result<std::optional<std::string>>> pick_native_project_directory(platform::Host& host,
                                                                                  std::optional<std::string> title) {
  try {
    auto show = [&host, title = normalize_dialog_text(title).value_or("")](std::function<void(Chosen)> done) {
      host.pick_folder(title, [done = std::move(done)](std::optional<std::string> folder) {
        // A chosen folder becomes a one-element list and a cancelled dialog an empty optional, the
        // form the awaiting side expects.
        done(folder ? Chosen(std::vector<std::string>{std::move(*folder)}) : Chosen());
      });
    };
    Chosen chosen = co_await await_on_main<Chosen>(post_to_main_of(host), std::move(show));
    co_return first_display_path(chosen);
  } catch (const std::exception& e) {
    co_return fail(task_failure(e));
  }
}

asio::awaitable<Result<std::optional<std::string>>> pick_native_file(
    platform::Host& host, std::optional<std::string> title, std::optional<std::vector<std::string>> file_types) {
  try {
    Chosen chosen = co_await show_file_dialog(host, std::move(title), std::move(file_types), false);
    co_return first_display_path(chosen);
  } catch (const std::exception& e) {
    co_return fail(task_failure(e));
  }
}

asio::awaitable<Result<std::vector<std::string>>> pick_native_files(
    platform::Host& host, std::optional<std::string> title, std::optional<std::vector<std::string>> file_types) {
  try {
    Chosen chosen = co_await show_file_dialog(host, std::move(title), std::move(file_types), true);
    std::vector<std::string> paths;
    // Cancelling is a successful answer with an empty list, not an error.
    if (!chosen) co_return paths;
    for (const auto& entry : *chosen) {
      auto text = display_path(entry);
      // One entry that cannot be converted fails the whole selection, so the page never gets a
      // partial list.
      if (!text) co_return fail(std::move(text.error()));
      paths.push_back(std::move(*text));
    }
    co_return paths;
  } catch (const std::exception& e) {
    co_return fail(task_failure(e));
  }
}

}  // namespace mirevak::app

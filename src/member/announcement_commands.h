#pragma once
// The member service's announcements and notifications: pages of rows and
// marking one read. Every command needs a login. Blocking: run on the
// blocking pool.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/json.h"

namespace mirevak::member {

// Which list a page comes from.
enum class RowList { UnreadAnnouncements, AnnouncementHistory, UnreadNotifications, NotificationHistory };

// The page's arguments of a list command; page numbers after their defaults.
struct PageQuery {
  std::string client;
  std::string lang;
  std::uint32_t page_num = 1;
  std::uint32_t page_size = 50;
};

// The default page size of a list when the page gives none.
std::uint32_t default_page_size(RowList list);

// The list's data with every row's integer "announcementId" as text;
// "接口返回成功但缺少 data" when the service sent none.
Result<Json> fetch_row_page(const std::filesystem::path& config_dir, RowList list, const PageQuery& query);

// In `data` (an array of rows, or an object whose "rows" is one), a row's
// "announcementId" that is a 64-bit integer becomes its decimal text in
// place; everything else is left as it is.
Json normalize_announcement_ids(Json data);

// A signed 64-bit decimal id: an optional "+" or "-", digits, nothing else;
// "invalid id: {text}" otherwise.
Result<std::int64_t> parse_row_id(std::string_view text);

// Marks an announcement read; `client` is sent only when given and not empty.
Status mark_announcement_read(const std::filesystem::path& config_dir, std::string_view id,
                              const std::optional<std::string>& client, const std::string& lang);
// Marks a notification read; `client` is always sent.
Status mark_notification_read(const std::filesystem::path& config_dir, std::string_view id, const std::string& client,
                              const std::string& lang);

}  // namespace mirevak::member

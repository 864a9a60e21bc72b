/*
 * Fetches pages of the member service's rows and marks single rows read. A call takes the saved
 * login token, builds a target with an encoded query and sends it through mirevak_request. Fetched
 * rows leave with their integer ids as text, and such text comes back through parse_row_id when a
 * row is marked. No state is held between calls.
 */
#include "member/announcement_commands.h"

#include <charconv>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/url.h"
#include "member/auth_state.h"
#include "member/member_request.h"

namespace mirevak::member {

namespace {

using QueryPairs = std::vector<std::pair<std::string_view, std::string>>;

// The first pair is joined with "?" and later ones with "&": "/a" with client=x and lang=en gives
// "/a?client=x&lang=en". No pairs leave the path unchanged. The path must not already hold a
// query.
std::string with_query(std::string path, const QueryPairs& pairs) {
  char separator = '?';
  for (const auto& [key, value] : pairs) {
    path += separator;
    path += base::form_urlencode(key);
    path += '=';
    path += base::form_urlencode(value);
    separator = '&';
  }
  return path;
}

const char* list_path(RowList list) {
  switch (list) {
    case RowList::UnreadAnnouncements: return "/member/announcement/unread";
    case RowList::AnnouncementHistory: return "/member/announcement/list";
    case RowList::UnreadNotifications: return "/member/notification/unread";
    case RowList::NotificationHistory: return "/member/notification/list";
  }
  return "";
}

// Checks the id before the login, then posts "{base}/{id}/read?{query}".
Status mark_read(const std::filesystem::path& config_dir, std::string_view base, std::string_view id,
                 const QueryPairs& query) {
  // The target is built from the parsed number, not the text, so "+007" is posted as 7.
  const std::int64_t parsed = MV_TRY(parse_row_id(id));
  const std::string token = MV_TRY(require_login(config_dir));
  // One format call: GCC 12 warns falsely (array-bounds) on a chain of string additions here.
  const std::string target = with_query(fmt::format("{}/{}/read", base, parsed), query);
  MV_TRY(mirevak_request("POST", target, std::nullopt, token));
  return {};
}

}  // namespace

// fetch_row_page sends page_size as given and PageQuery starts at 50, so a caller has to apply the
// 20 of the announcement history itself.
std::uint32_t default_page_size(RowList list) { return list == RowList::AnnouncementHistory ? 20 : 50; }

Result<Json> fetch_row_page(const std::filesystem::path& config_dir, RowList list, const PageQuery& query) {
  const std::string token = MV_TRY(require_login(config_dir));
  const std::string target = with_query(list_path(list), {{"client", query.client},
                                                          {"lang", query.lang},
                                                          {"pageNum", std::to_string(query.page_num)},
                                                          {"pageSize", std::to_string(query.page_size)}});
  auto envelope = MV_TRY(mirevak_request("GET", target, std::nullopt, token));
  return normalize_announcement_ids(MV_TRY(envelope_data(std::move(envelope), kMissingDataText)));
}

Json normalize_announcement_ids(Json data) {
  // Points into `data`, so the rows are edited in place and both shapes share one loop.
  Json* rows = nullptr;
  if (data.is_array()) {
    rows = &data;
  } else if (data.is_object()) {
    auto it = data.find("rows");
    if (it != data.end() && it->is_array()) rows = &*it;
  }
  if (!rows) return data;
  for (Json& row : *rows) {
    if (!row.is_object()) continue;
    auto id = row.find("announcementId");
    if (id == row.end()) continue;
    // Unsigned is tested first because an id above the signed 64-bit maximum would not survive the
    // signed read below.
    if (id->is_number_unsigned()) {
      *id = std::to_string(id->get<std::uint64_t>());
    } else if (id->is_number_integer()) {
      *id = std::to_string(id->get<std::int64_t>());
    }
  }
  return data;
}

Result<std::int64_t> parse_row_id(std::string_view text) {
  std::string_view digits = text;
  // from_chars accepts a leading "-" but no "+", so the plus is taken off by hand: "+5" gives 5,
  // "-5" gives -5.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // After a "+" only digits may follow (from_chars would take a "-").
  const bool signed_twice = digits.size() != text.size() && digits.starts_with('-');
  // The end test refuses "12a", where parsing stops after 12; the error test refuses
  // 9223372036854775808, one past the largest value.
  if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size() || signed_twice)
    return fail(AppError::message("invalid id: " + std::string(text)));
  return value;
}

Status mark_announcement_read(const std::filesystem::path& config_dir, std::string_view id,
                              const std::optional<std::string>& client, const std::string& lang) {
  QueryPairs query;
  if (client && !client->empty()) query.emplace_back("client", *client);
  query.emplace_back("lang", lang);
  return mark_read(config_dir, "/member/announcement", id, query);
}

Status mark_notification_read(const std::filesystem::path& config_dir, std::string_view id, const std::string& client,
                              const std::string& lang) {
  // Both pairs go out even when the client is empty, unlike the announcement form above.
  return mark_read(config_dir, "/member/notification", id, {{"client", client}, {"lang", lang}});
}

}  // namespace mirevak::member

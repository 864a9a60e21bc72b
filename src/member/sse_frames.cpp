/*
 * Turns raw stream text into notification events in two steps that share no state. The buffer
 * keeps the unfinished tail between pushes and hands out what a blank line closes; the reader then
 * gathers one frame's fields and checks its JSON. A frame of another type yields neither event nor
 * warning, a malformed notification only a warning.
 */
#include "member/sse_frames.h"

#include "base/text.h"

namespace mirevak::member {

SseFrameBuffer::Pushed SseFrameBuffer::push(std::string_view chunk) {
  Pushed pushed;
  for (char c : base::lossy_utf8(chunk))
    if (c != '\r') buffer_.push_back(c);
  if (buffer_.size() > kMaxBytes) {
    buffer_.clear();
    pushed.dropped = true;
    return pushed;
  }
  std::size_t start = 0;
  std::size_t end = 0;
  while ((end = buffer_.find("\n\n", start)) != std::string::npos) {
    pushed.frames.push_back(buffer_.substr(start, end - start));
    start = end + 2;
  }
  // Keeps the unfinished tail, a lone final line feed included, so a blank line split between
  // chunks is still found: "a\n\nb" gives frame "a", start 3, and leaves "b".
  buffer_.erase(0, start);
  return pushed;
}

namespace {

// The rest of a line after its field name, when the line is that field.
std::optional<std::string_view> field(std::string_view line, std::string_view name) {
  if (!line.starts_with(name)) return std::nullopt;
  return line.substr(name.size());
}

std::string_view trim_start(std::string_view text) {
  const std::string_view trimmed = base::trim_unicode(text);
  // The pointer difference counts the leading blanks, so the trimmed view must point into text;
  // trailing blanks stay.
  return text.substr(trimmed.empty() ? text.size() : static_cast<std::size_t>(trimmed.data() - text.data()));
}

}  // namespace

NotificationFrame read_notification_frame(std::string_view frame) {
  std::string type = "message";
  std::optional<std::string> id;
  std::string data;
  bool has_data = false;
  std::size_t start = 0;
  while (start <= frame.size()) {
    std::size_t end = frame.find('\n', start);
    if (end == std::string_view::npos) end = frame.size();
    const std::string_view line = frame.substr(start, end - start);
    if (auto event = field(line, "event:")) {
      type = std::string(base::trim_unicode(*event));
    } else if (auto event_id = field(line, "id:")) {
      id = std::string(base::trim_unicode(*event_id));
    } else if (auto data_line = field(line, "data:")) {
      // The flag, not data's length, decides: an empty first data line followed by "x" gives
      // "\nx".
      if (has_data) data += '\n';
      data += trim_start(*data_line);
      has_data = true;
    }
    start = end + 1;
  }

  NotificationFrame read;
  if (type != "notification") return read;
  auto payload = json::parse(data);
  if (!payload) {
    read.warning = "Ignoring malformed Mirevak notification SSE payload";
    return read;
  }
  std::optional<std::string> notification_id;
  if (payload->is_object()) {
    auto it = payload->find("notificationId");
    if (it != payload->end()) {
      // Tested before the signed case, which also matches unsigned numbers and would turn those
      // above the int64 maximum negative.
      if (it->is_number_unsigned()) {
        notification_id = std::to_string(it->get<std::uint64_t>());
      } else if (it->is_number_integer() && it->get<std::int64_t>() >= 0) {
        notification_id = std::to_string(it->get<std::int64_t>());
      } else if (it->is_string()) {
        notification_id = it->get<std::string>();
      }
    }
  }
  if (!notification_id) {
    read.warning = "Ignoring Mirevak notification SSE payload without notificationId";
    return read;
  }
  // Numeric ids become text, so 42 and "42" give the same event; without an id line eventId is
  // null.
  read.event = Json{{"notificationId", *notification_id}, {"eventId", id ? Json(*id) : Json(nullptr)}};
  return read;
}

}  // namespace mirevak::member

#pragma once
// The notification stream's framing: chunks of the event stream become
// frames (text between blank lines), and a frame of the type "notification"
// becomes the page's notification event.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace mirevak::member {

// The text received since the last complete frame, bounded so that a
// stream that never sends a blank line cannot grow memory.
class SseFrameBuffer {
 public:
  static constexpr std::size_t kMaxBytes = 16384;

  struct Pushed {
    std::vector<std::string> frames;  // complete frames, in order
    bool dropped = false;             // the buffer grew past kMaxBytes and was emptied unread
  };

  // Adds a chunk: decoded as UTF-8 on its own (a character split between
  // chunks is replaced on both sides), carriage returns removed. Over
  // kMaxBytes the whole buffer is dropped, complete frames included.
  Pushed push(std::string_view chunk);
  void clear() { buffer_.clear(); }
  std::size_t size() const { return buffer_.size(); }

 private:
  std::string buffer_;
};

// What became of one frame.
struct NotificationFrame {
  // The payload of "mirevak:notification" ({notificationId, eventId}).
  std::optional<Json> event;
  // The warning to log when a notification frame is dropped.
  std::optional<std::string> warning;
};

// Reads the "event:", "id:" and "data:" lines of a frame (later ones
// replace earlier ones; data lines are joined with line feeds). Only the
// type "notification" counts; its data must be a JSON object whose
// notificationId is a non-negative integer or a string.
NotificationFrame read_notification_frame(std::string_view frame);

}  // namespace mirevak::member

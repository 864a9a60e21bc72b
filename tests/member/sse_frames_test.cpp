// The notification stream's framing and its notification frames.
#include <gtest/gtest.h>

#include "member/sse_frames.h"

namespace mirevak::member {
namespace {

using Frames = std::vector<std::string>;

// Covers the two steps from raw stream bytes to a notification. SseFrameBuffer collects chunks,
// drops carriage returns and hands out each frame once its blank line has arrived, keeping the
// unfinished rest for the next push. read_notification_frame then turns one frame into an event, a
// warning or nothing. Results must not depend on where chunks are cut, so the pushes here split
// line ends and even a character.
TEST(SseFrameBuffer, FramesEndAtABlankLineWhateverTheChunking) {
  SseFrameBuffer buffer;
  EXPECT_EQ(buffer.push("event: a\r\ndata: 1").frames, Frames{});
  EXPECT_EQ(buffer.push("\r\n\r").frames, Frames{});
  // CR LF CR LF ends a frame like LF LF; the rest waits for the next chunk.
  EXPECT_EQ(buffer.push("\nid: 2\n\n: comment\n\nda").frames, (Frames{"event: a\ndata: 1", "id: 2", ": comment"}));
  EXPECT_EQ(buffer.size(), 2u);
  EXPECT_EQ(buffer.push("ta: x\n\n").frames, Frames{"data: x"});
  EXPECT_EQ(buffer.size(), 0u);

  // A character split between chunks is replaced on both sides.
  auto split = buffer.push("data: \xe4\xb8");
  split = buffer.push("\xad\n\n");
  EXPECT_EQ(split.frames, Frames{"data: \xef\xbf\xbd\xef\xbf\xbd"});
}

TEST(SseFrameBuffer, MoreThanTheLimitDropsTheWholeBuffer) {
  SseFrameBuffer buffer;
  // The 6 leaves room for what surrounds the filler: 3 bytes of "a" and its line ends, 2 line ends
  // after it, and the final "b" add up to exactly the limit.
  const std::string filler(SseFrameBuffer::kMaxBytes - 6, 'x');
  // Exactly at the limit: handled.
  auto at_limit = buffer.push("a\n\n" + filler + "\n\nb");
  EXPECT_FALSE(at_limit.dropped);
  EXPECT_EQ(at_limit.frames, (Frames{"a", filler}));
  // Removes the leftover "b", which would otherwise count towards the next push.
  buffer.clear();
  // One byte over (carriage returns do not count): dropped, complete frames included.
  auto over = buffer.push("a\r\n\n" + filler + "\n\nbc");
  // This push counts 3 + (limit - 6) + 2 + 2, one over the limit. Its extra carriage return would
  // make it two over if it counted.
  EXPECT_TRUE(over.dropped);
  EXPECT_EQ(over.frames, Frames{});
  EXPECT_EQ(buffer.size(), 0u);
  // A drop leaves no trace: the next frame is read normally.
  EXPECT_EQ(buffer.push("ok\n\n").frames, Frames{"ok"});
}

TEST(NotificationFrame, OnlyNotificationFramesWithAnIdBecomeEvents) {
  // Data that is missing or not JSON counts as malformed. Valid JSON without a usable
  // notificationId is merely ignored, under its own warning.
  const std::string ignored = "Ignoring Mirevak notification SSE payload without notificationId";
  const std::string malformed = "Ignoring malformed Mirevak notification SSE payload";
  struct Case {
    std::string frame;
    std::optional<std::string> event;  // compact JSON
    std::optional<std::string> warning;
  };
  // Several data lines are joined before parsing, and a repeated id or event line replaces the
  // earlier one. Event names are case-sensitive, and frames of another kind or with no event name
  // pass without a warning. An empty string is an acceptable id; negative, fractional and null
  // ones are not.
  const Case cases[] = {
      {"event: notification\nid: 42\ndata: {\"notificationId\": 7}", R"({"notificationId":"7","eventId":"42"})", {}},
      {"event:notification\ndata:{\"notificationId\":\"n-1\"}", R"({"notificationId":"n-1","eventId":null})", {}},
      {"event: notification\ndata: {\"notificationId\":\ndata:   \"\"}", R"({"notificationId":"","eventId":null})", {}},
      {"id: 1\nevent: other\nid: 2\nevent: notification\ndata: {\"notificationId\": 3}",
       R"({"notificationId":"3","eventId":"2"})",
       {}},
      {"event: Notification\ndata: {\"notificationId\": 7}", {}, {}},
      {"data: {\"notificationId\": 7}", {}, {}},
      {"event: notification", {}, malformed},
      {"event: notification\ndata: {oops", {}, malformed},
      {"event: notification\ndata: [1]", {}, ignored},
      {"event: notification\ndata: {\"notificationId\": -1}", {}, ignored},
      {"event: notification\ndata: {\"notificationId\": 1.5}", {}, ignored},
      {"event: notification\ndata: {\"notificationId\": null}", {}, ignored},
  };
  for (const auto& c : cases) {
    auto read = read_notification_frame(c.frame);
    // Both sides are optionals, so an event where none is expected fails just as a wrong one does.
    EXPECT_EQ(read.event ? std::optional(json::dump_compact(*read.event)) : std::nullopt, c.event) << c.frame;
    EXPECT_EQ(read.warning, c.warning) << c.frame;
  }
}

}  // namespace
}  // namespace mirevak::member

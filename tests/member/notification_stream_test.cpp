// The live notification stream against a fake service: generations, the
// page's events, reconnect delays in virtual time, and stopping.
#include <gtest/gtest.h>

#include "base/async/runtime.h"
#include "base/async/timer.h"
#include "fakes/fake_service.h"
#include "member/notification_stream.h"
#include "member_test_support.h"

namespace mirevak::member {
namespace {

using namespace std::chrono_literals;
using mirevak::testing::FakeService;
using mirevak::testing::ScriptedReply;
using testing::CapturedWarnings;
using testing::RecordedEvents;

// Runs a NotificationStream against a fake HTTP service and checks the events it emits, the
// requests it sends and the delays it asks for. A test saves a login and queues replies before
// calling start, since the run connects in the background. Events arrive from that run, so tests
// wait for a count before comparing. Reconnect delays pass only when the test advances the manual
// sleeper, while the short real sleeps leave time for something unwanted to show up. The replies
// built here stay open after their chunks until the test ends the streams.
ScriptedReply open_stream(std::vector<std::string> chunks) {
  ScriptedReply reply{200, "", "text/event-stream"};
  reply.chunks = std::move(chunks);
  reply.hold_open = true;
  return reply;
}

Json status(std::uint64_t generation, bool connected) {
  return Json{{"generation", generation}, {"connected", connected}};
}

class NotificationStreamTest : public ::testing::Test {
 protected:
  void SetUp() override { env_.set("MIREVAK_API_BASE_URL", service_.base_url()); }
  void TearDown() override {
    // The stream is dropped before the runtime is stopped, because it was built on the runtime,
    // the sleeper and the event port.
    stream_.reset();
    runtime_.stop();
  }

  NotificationStream& stream() {
    // Built on first use, after SetUp has pointed the environment at the fake service, and then
    // kept, so generations go on counting within a test.
    if (!stream_) stream_.emplace(NotificationStreamPorts{runtime_, sleeper_, events_.port()});
    return *stream_;
  }
  // Events from `from` on.
  std::vector<std::pair<std::string, Json>> events_from(std::size_t from) const {
    auto all = events_.all();
    return {all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end()};
  }

  // Members are destroyed in reverse order, so the stream and the runtime go before the events,
  // sleeper, service and folder they work with. Keep them last.
  app::testing::ScopedEnv env_;
  app::testing::TempDir config_;
  FakeService service_;
  base::ManualSleeper sleeper_;
  RecordedEvents events_;
  base::Runtime runtime_;
  std::optional<NotificationStream> stream_;
};

TEST_F(NotificationStreamTest, StartAndStopNumberTheRuns) {
  // No login has been saved yet. A refused start uses up no generation, so the count stays at 0.
  auto refused = stream().start(config_.path());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().display(), "当前未登录，请先登录");
  EXPECT_EQ(stream().generation(), 0u);

  testing::save_login(config_.path());
  service_.reply("GET", "/resource/sse", open_stream({}));
  EXPECT_EQ(stream().start(config_.path()), 1u);
  EXPECT_EQ(stream().start(config_.path()), 2u);
  // Generation 1 was already replaced by 2, so this stop does nothing. Stopping the current run,
  // 2, moves the count to 3, and the next start therefore returns 4.
  stream().stop_if_current(1);
  EXPECT_EQ(stream().generation(), 2u);
  stream().stop_if_current(2);
  EXPECT_EQ(stream().generation(), 3u);
  EXPECT_EQ(stream().start(config_.path()), 4u);

  ASSERT_TRUE(events_.wait_for(1));
  // Only the current run may speak: the replaced ones end without a word
  // once they see their generation is gone.
  std::this_thread::sleep_for(200ms);
  for (const auto& [name, payload] : events_.all()) {
    EXPECT_EQ(name, kNotificationStatusEvent);
    // An older run may have connected before it was replaced, so its connected event is allowed. A
    // disconnected event from it would tell the page that the live stream is down.
    if (payload["generation"] != 4) {
      EXPECT_EQ(payload["connected"], true) << payload;
    }
  }
  EXPECT_EQ(events_.all().back().second, status(4, true));
}

TEST_F(NotificationStreamTest, FramesBecomeNotificationsAndALostStreamReconnects) {
  testing::save_login(config_.path());
  // The first chunk is only a comment and yields no event. The second ends after one line break
  // and the third supplies the blank line, so the frame with id 42 is complete only across both.
  // The numeric id 7 comes out as text, and a frame without an id line has a null eventId.
  service_.reply("GET", "/resource/sse",
                 open_stream({": hello\r\n\r\n", "event: notification\r\nid: 42\r\ndata: {\"notificationId\": 7}\r\n",
                              "\r\nevent: notification\ndata: {\"notificationId\": \"a\"}\n\n"}));
  ASSERT_EQ(stream().start(config_.path()), 1u);
  ASSERT_TRUE(events_.wait_for(3));
  EXPECT_EQ(events_.all(), (std::vector<std::pair<std::string, Json>>{
                               {kNotificationStatusEvent, status(1, true)},
                               {kNotificationEvent, Json{{"notificationId", "7"}, {"eventId", "42"}}},
                               {kNotificationEvent, Json{{"notificationId", "a"}, {"eventId", nullptr}}},
                           }));
  const auto request = service_.requests().at(0);
  EXPECT_EQ(request.header("Accept"), "text/event-stream");
  EXPECT_EQ(request.header("Authorization"), std::string("Bearer ") + testing::kToken);
  EXPECT_EQ(request.header("Mirevak-Client-Version"), "1.3.4");

  // The service ends the stream: disconnected, then a new attempt after 1 s.
  service_.end_streams();
  ASSERT_TRUE(events_.wait_for(4));
  EXPECT_EQ(events_.all().back().second, status(1, false));
  // The run must already be waiting before time moves: an advance made earlier would not count
  // towards its delay and the reconnect would never come.
  sleeper_.wait_for_sleepers(1);
  EXPECT_EQ(sleeper_.requested(), std::vector<std::chrono::milliseconds>{1s});
  sleeper_.advance(1s);
  ASSERT_TRUE(service_.wait_for_requests(2));
  ASSERT_TRUE(events_.wait_for(5));
  // A reconnect belongs to the same run, so the generation is still 1.
  EXPECT_EQ(events_.all()[4].second, status(1, true));
}

TEST_F(NotificationStreamTest, RefusedStreamsAreRetriedWithGrowingDelays) {
  CapturedWarnings warnings;
  testing::save_login(config_.path());
  // Three refusals are answered in turn before the stream that opens.
  for (int i = 0; i < 3; ++i) service_.reply("GET", "/resource/sse", ScriptedReply{401, "expired", "text/plain"});
  service_.reply("GET", "/resource/sse", open_stream({}));
  ASSERT_EQ(stream().start(config_.path()), 1u);

  // Each round waits until the run is asleep, then advances by exactly the delay it last asked
  // for: 1 s, 2 s, then 4 s.
  for (int attempt = 1; attempt <= 3; ++attempt) {
    sleeper_.wait_for_sleepers(1);
    sleeper_.advance(sleeper_.requested().back());
  }
  // The fourth attempt connects; when that stream ends the delay is 1 s again.
  ASSERT_TRUE(events_.wait_for(4));
  service_.end_streams();
  sleeper_.wait_for_sleepers(1);
  EXPECT_EQ(sleeper_.requested(), (std::vector<std::chrono::milliseconds>{1s, 2s, 4s, 1s}));
  // Each failed attempt reports disconnected, even though no connection had been made before it.
  EXPECT_EQ(events_.all(), (std::vector<std::pair<std::string, Json>>{
                               {kNotificationStatusEvent, status(1, false)},
                               {kNotificationStatusEvent, status(1, false)},
                               {kNotificationStatusEvent, status(1, false)},
                               {kNotificationStatusEvent, status(1, true)},
                               {kNotificationStatusEvent, status(1, false)},
                           }));
  // Only the refusals are counted, so a further warning about the ended fourth stream does not
  // matter.
  const auto logged = warnings.messages();
  EXPECT_EQ(std::count(logged.begin(), logged.end(),
                       "Mirevak notification SSE disconnected: 通知 SSE 连接失败: 401 Unauthorized"),
            3);
}

TEST_F(NotificationStreamTest, StoppingDuringAWaitEndsTheRunSilently) {
  testing::save_login(config_.path());
  service_.reply("GET", "/resource/sse", ScriptedReply{503, "", "text/plain"});
  ASSERT_EQ(stream().start(config_.path()), 1u);
  // Once the run sleeps, the 503 has been dealt with, so the event count taken next is settled.
  sleeper_.wait_for_sleepers(1);
  const auto seen = events_.all().size();
  stream().stop();
  // The wait ends at once and nothing more is said or sent.
  for (int i = 0; i < 200 && sleeper_.sleeping() > 0; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(sleeper_.sleeping(), 0u);
  // 10 s is far beyond the first delay of 1 s, so a wait that had survived the stop would now fall
  // due and send a second request.
  sleeper_.advance(10s);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(events_.all().size(), seen);
  EXPECT_EQ(service_.requests().size(), 1u);
}

// The runtime's stop waits for its blocking threads; one holding the open
// connection must end although the stream, owned elsewhere, is still there.
TEST_F(NotificationStreamTest, StoppingTheRuntimeEndsAnOpenConnection) {
  testing::save_login(config_.path());
  service_.reply("GET", "/resource/sse", open_stream({}));
  ASSERT_EQ(stream().start(config_.path()), 1u);
  ASSERT_TRUE(events_.wait_for(1));
  ASSERT_EQ(events_.all().back().second, status(1, true));
  // That this call returns is the main check: a thread still reading the open connection would
  // block it. TearDown stops the runtime a second time, so stop must bear being repeated.
  runtime_.stop();
  // Shutting down adds no disconnected event.
  EXPECT_EQ(events_.all().size(), 1u);
}

TEST_F(NotificationStreamTest, ARunEndsWhenTheLoginIsGoneAtAReconnect) {
  testing::save_login(config_.path());
  service_.reply("GET", "/resource/sse", ScriptedReply{500, "", "text/plain"});
  ASSERT_EQ(stream().start(config_.path()), 1u);
  sleeper_.wait_for_sleepers(1);
  // The login is read again at each reconnect, so removing its file during the delay leaves the
  // next attempt without one.
  std::filesystem::remove(auth_state_path(config_.path()));
  sleeper_.advance(1s);
  std::this_thread::sleep_for(100ms);
  // The run has ended and is not retrying: no new delay was asked for, and the only request is
  // still the first.
  EXPECT_EQ(sleeper_.sleeping(), 0u);
  EXPECT_EQ(service_.requests().size(), 1u);
}

}  // namespace
}  // namespace mirevak::member

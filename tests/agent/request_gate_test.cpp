// The gate: 8 places, strict arrival order, cancellation while waiting.
#include <chrono>
#include <future>
#include <thread>

#include <gmock/gmock.h>

#include "agent_test_support.h"

namespace mirevak::agent::testing {
namespace {

using namespace std::chrono_literals;

// Children that answer the handshake and then wait for input that never comes.
constexpr const char* kBlockingTurn = "expect never/arrives\n";
// A turn that streams a word and completes.
constexpr const char* kSucceedingTurn =
    "send {\"method\":\"item/agentMessage/delta\",\"params\":{\"threadId\":\"thread-1\",\"turnId\":\"turn-1\","
    "\"itemId\":\"m1\",\"delta\":\"Hello\"}}\n"
    "send {\"method\":\"turn/completed\",\"params\":{\"threadId\":\"thread-1\",\"turn\":{\"id\":\"turn-1\","
    "\"status\":\"completed\"}}}\n";

struct Submitted {
  Submitted() = default;
  Submitted(Submitted&&) = default;
  Submitted& operator=(Submitted&&) = default;
  // A failed assertion leaves requests running: cancel them, or the future's
  // destructor would wait for them forever.
  ~Submitted() {
    if (cancel) cancel->send(true);
  }

  std::shared_ptr<CancelSignal> cancel = std::make_shared<CancelSignal>(false);
  std::shared_ptr<std::atomic<bool>> started = std::make_shared<std::atomic<bool>>(false);
  std::future<Result<AgentTurnOutcome>> result;
};

bool all_started(std::vector<Submitted>& running) {
  return eventually([&] {
    for (auto& r : running) {
      if (!r.started->load()) return false;
    }
    return true;
  });
}

std::string ended_early(std::vector<Submitted>& running) {
  std::string text;
  for (auto& r : running) {
    if (r.result.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
      text += r.result.get().error().display() + "; ";
  }
  return text;
}

Submitted submit(AgentBench& bench, const std::optional<std::string>& conversation = std::nullopt) {
  Submitted s;
  auto request = bench.request();
  request.conversationId = conversation.value_or("");
  auto started = s.started;
  ChildStartedCallback on_start = [started](std::uint32_t) { started->store(true); };
  auto receiver = s.cancel->subscribe();
  // The client is built here, never by several threads at once.
  AgentClient& client = bench.client();
  s.result = std::async(std::launch::async, [&bench, &client, request, on_start, receiver] {
    return bench.runtime().block_on(client.submit(request, {}, on_start, receiver));
  });
  return s;
}

TEST(RequestGate, EightRunAtOnceAndWaitersGoInArrivalOrder) {
  AgentBench bench;
  bench.scenario(new_thread_scenario(kBlockingTurn));
  std::vector<Submitted> running;
  for (int i = 0; i < 8; ++i) running.push_back(submit(bench));
  ASSERT_TRUE(all_started(running)) << ended_early(running);
  EXPECT_EQ(bench.client().free_places(), 0u);
  // Each waiter is in the queue before the next is submitted: the order of
  // arrival is the test's, not the threads'.
  Submitted first = submit(bench);
  ASSERT_TRUE(eventually([&] { return bench.client().waiting_at_gate() == 1; }));
  Submitted second = submit(bench);
  ASSERT_TRUE(eventually([&] { return bench.client().waiting_at_gate() == 2; }));
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(first.started->load());
  EXPECT_FALSE(second.started->load());

  running[0].cancel->send(true);
  EXPECT_EQ(running[0].result.get().error().display(), "Codex 请求已取消");
  ASSERT_TRUE(eventually([&] { return first.started->load(); }));
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(second.started->load());

  running[1].cancel->send(true);
  ASSERT_TRUE(eventually([&] { return second.started->load(); }));
  for (auto* s : {&first, &second}) s->cancel->send(true);
  for (std::size_t i = 1; i < running.size(); ++i) running[i].cancel->send(true);
  for (std::size_t i = 1; i < running.size(); ++i) running[i].result.get();
  first.result.get();
  second.result.get();
  EXPECT_EQ(bench.client().free_places(), 8u);
}

TEST(RequestGate, CancelledWhileWaiting) {
  AgentBench bench;
  bench.scenario(new_thread_scenario(kBlockingTurn));
  std::vector<Submitted> running;
  for (int i = 0; i < 8; ++i) running.push_back(submit(bench));
  ASSERT_TRUE(all_started(running)) << ended_early(running);

  // Set false again: keeps waiting. Set true: leaves at once.
  Submitted waiter = submit(bench);
  ASSERT_TRUE(eventually([&] { return bench.client().waiting_at_gate() == 1; }));
  waiter.cancel->send(false);
  EXPECT_EQ(waiter.result.wait_for(200ms), std::future_status::timeout);
  waiter.cancel->send(true);
  ASSERT_EQ(waiter.result.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(waiter.result.get().error().display(), "Codex 请求已在排队时被取消");

  // A conversation cancelled while two of its requests wait fails both when
  // they reach the gate; a request submitted afterwards is not affected.
  Submitted a = submit(bench, "conv");
  Submitted b = submit(bench, "conv");
  ASSERT_TRUE(eventually([&] { return bench.client().state().requests_in_flight("conv") == 2; }));
  // Nothing of it is active yet, and still the cancel reached it.
  const auto cancelled = bench.client().state().cancel_conversation("conv");
  EXPECT_EQ(cancelled.signalled, 0u);
  EXPECT_TRUE(cancelled.cancelled_any());
  EXPECT_FALSE(bench.client().state().cancel_conversation("other").cancelled_any());
  Submitted later = submit(bench, "conv");
  ASSERT_TRUE(eventually([&] { return bench.client().state().requests_in_flight("conv") == 3; }));
  running[0].cancel->send(true);
  running[1].cancel->send(true);
  EXPECT_EQ(a.result.get().error().display(), "Codex 请求已在排队时被取消");
  EXPECT_EQ(b.result.get().error().display(), "Codex 请求已在排队时被取消");
  // It passed the gate and reached the turn (whose conversation is not in
  // the store).
  EXPECT_EQ(later.result.get().error().display(), "会话不存在");

  for (auto& r : running) r.cancel->send(true);
  for (auto& r : running) r.result.get();
  EXPECT_EQ(bench.client().state().requests_in_flight("conv"), 0u);
}

TEST(RequestGate, AFailedLeaseGivesThePlaceBack) {
  AgentBench bench;
  bench.scenario(new_thread_scenario(kBlockingTurn));
  bench.environment().concurrency.acquire = [] {
    return Result<ConcurrencyLease>(fail(AppError::message("no slots")));
  };
  auto outcome = bench.run(bench.request());
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().display(), "no slots");
  EXPECT_EQ(bench.client().free_places(), 8u);
  EXPECT_FALSE(fs::exists(bench.record_path()));
}

// A run that throws (a port or the event sink failing by exception) still
// gives back its concurrency lease and its place at the gate, also when it
// throws while its agent runs.
TEST(RequestGate, ARunThatThrowsGivesItsLeaseAndPlaceBack) {
  for (const bool while_running : {false, true}) {
    SCOPED_TRACE(while_running ? "while the agent runs" : "before the agent starts");
    AgentBench bench;
    bench.scenario(new_thread_scenario(kSucceedingTurn));
    std::atomic<int> acquired = 0, released = 0;
    bench.environment().concurrency.acquire = [&] {
      ++acquired;
      return Result<ConcurrencyLease>(ConcurrencyLease{bench.config(), "owner"});
    };
    bench.environment().concurrency.release = [&](const ConcurrencyLease&) { ++released; };
    if (!while_running) {
      bench.environment().project_context = [](const ProjectContextInput&) -> std::optional<std::string> {
        throw std::runtime_error("broken port");
      };
    }
    EventSink sink = [](const CodexAppServerEvent&) { throw std::runtime_error("broken sink"); };
    CancelSignal never(false);
    EXPECT_THROW(bench.runtime().block_on(bench.client().submit(bench.request(), sink, {}, never.subscribe())),
                 std::runtime_error);
    EXPECT_EQ(acquired.load(), 1);
    EXPECT_TRUE(eventually([&] { return released.load() == 1; }));
    EXPECT_TRUE(eventually([&] { return bench.client().free_places() == 8u; }));
  }
}

// A turn's outcome comes before its agent has ended; a next turn of the
// same conversation starts only once it has (other conversations do not
// wait for it).
TEST(RequestGate, ATurnWaitsWhileTheConversationsEarlierAgentIsEnded) {
  AgentBench bench;
  auto& state = bench.client().state();
  const std::optional<std::string> conversation = "conv", other = "other";
  auto ending = bench.runtime().block_on(state.use_thread_for_turn(conversation));
  ending.agent_ending();
  std::atomic<bool> next_entered = false, other_entered = false;
  auto enter = [&](const std::optional<std::string>& id, std::atomic<bool>& entered) {
    return std::async(std::launch::async, [&bench, &state, &id, &entered] {
      auto use = bench.runtime().block_on(state.use_thread_for_turn(id));
      entered = true;
    });
  };
  auto next = enter(conversation, next_entered);
  auto elsewhere = enter(other, other_entered);
  EXPECT_TRUE(eventually([&] { return other_entered.load(); }));
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(next_entered.load());
  { auto ended = std::move(ending); }
  EXPECT_TRUE(eventually([&] { return next_entered.load(); }));
}

TEST(RequestGate, AlreadyCancelledNeverStarts) {
  AgentBench bench;
  bench.scenario(new_thread_scenario(kBlockingTurn));
  CancelSignal cancel(true);
  auto outcome = bench.run(bench.request(), nullptr, cancel.subscribe());
  EXPECT_EQ(outcome.error().display(), "Codex 请求已在排队时被取消");
}

}  // namespace
}  // namespace mirevak::agent::testing

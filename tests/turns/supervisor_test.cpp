// The turn supervisor end to end over a real store: admission, activation,
// checkpoints and publication, finalisation, the pending queue and
// cancellation, with scripted agent runs and virtual time.

#include "base/member_count.h"
#include "turns/supervisor_harness.h"

namespace mirevak::turns::testing {
namespace {

using namespace std::chrono_literals;

// Comparing the whole number list with a literal one shows a gap, a repeat or a swap in a single
// expectation.
std::vector<std::uint64_t> sequences(const std::vector<TurnEvent>& events) {
  std::vector<std::uint64_t> out;
  for (const auto& e : events) out.push_back(e.eventSeq);
  return out;
}

// Follows one turn from submission to its stored end. The seven expected numbers are turnStarted
// (1), the four agent events up to item/completed (2 to 5), turn/completed (6) and the final event
// (7). The report of the process id changes the view but takes no number.
TEST_F(SupervisorTest, AcceptedTurnPublishesEveryEventOnceInOrderAndStoresItsEnd) {
  start();
  auto outcome = submit("r1");
  ASSERT_TRUE(outcome) << outcome.error().display();
  EXPECT_EQ(outcome->disposition, "accepted");
  EXPECT_EQ(outcome->task.task_id, "codex-turn-r1");
  EXPECT_EQ(outcome->task.status, "queued");
  auto agent = run(0);
  EXPECT_EQ(agent->request.cwd, "/work/p1");

  // Recorded is not published: turnStarted waits for the first checkpoint.
  EXPECT_TRUE(emitter_->events().empty());
  // tick() moves virtual time only, so the checkpoint task must already be waiting on the timer.
  // An earlier advance could pass before there is a sleeper to wake.
  ASSERT_TRUE(eventually([&] { return debounce_->sleeping() == 1; }));
  tick();
  ASSERT_TRUE(eventually([&] { return emitter_->events().size() == 1; }));
  const auto first = emitter_->events().front();
  EXPECT_EQ(first.message.method, kTurnStartedMethod);
  EXPECT_EQ(first.eventSeq, 1u);
  EXPECT_EQ(json::dump_compact(first.message.params),
            R"({"taskId":"codex-turn-r1","clientRequestId":"r1","userMessageId":"codex-user-c1-r1"})");

  agent->started(4242);
  // The sink's effect is seen from another thread, so the view is polled instead of being read
  // right after the call.
  ASSERT_TRUE(eventually([&] { return supervisor_->view("c1").status == "starting"; }));
  agent->event("turn/started", {{"threadId", "th_1"}, {"turn", {{"id", "tu_1"}}}});
  // No tick follows these deltas. They stay recorded but unpublished until something other than
  // the timer asks for a checkpoint.
  agent->event("item/agentMessage/delta", {{"delta", "Hello"}});
  agent->event("item/agentMessage/delta", {{"delta", " world"}});
  // A priority event is checkpointed (and published) at once.
  agent->event("item/completed", {{"item", {{"type", "agentMessage"}, {"text", "Hello world"}}}});
  // Five is turnStarted plus the four events above. Virtual time has not moved since, so their
  // arrival shows that item/completed forced the checkpoint and took the waiting events along in
  // order.
  ASSERT_TRUE(eventually([&] { return emitter_->events().size() == 5; }));
  EXPECT_EQ(supervisor_->view("c1").status, "running");
  agent->event("turn/completed", {{"turn", {{"id", "tu_1"}, {"status", "completed"}}}});
  agent->succeed("Hello world", "th_1", "tu_1");

  ASSERT_TRUE(eventually([&] { return emitter_->has_method(kTurnFinalizedMethod); }));
  // The final event and the release of the conversation are separate effects. Both are awaited
  // before the records and the view are read.
  ASSERT_TRUE(eventually([&] { return !supervisor_->view("c1").active; }));
  const auto events = emitter_->events();
  EXPECT_EQ(sequences(events), (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(events.back().message.method, kTurnFinalizedMethod);
  EXPECT_EQ(json::dump_compact(events.back().message.params),
            R"({"status":"succeeded","assistantMessageId":"codex-assistant-c1-tu_1","queuePaused":false})");
  EXPECT_EQ(task_status("codex-turn-r1"), "succeeded");
  EXPECT_EQ(text_of("SELECT content FROM messages WHERE id = 'codex-assistant-c1-tu_1'"), "Hello world");
  // The stored number includes the final event itself, so it equals the last published eventSeq.
  EXPECT_EQ(text_of("SELECT last_event_seq FROM conversation_tasks WHERE task_id = 'codex-turn-r1'"), "7");
  EXPECT_FALSE(supervisor_->view("c1").paused);
  EXPECT_EQ(logger_->count_starting("finalize-ok taskId=codex-turn-r1 threadId=th_1 turnId=tu_1 snapshotSeq=7"), 1u);
}

// The second submission arrives while r1 holds the conversation, so it is stored as a pending
// message. Nothing in the test starts it: the success of r1 alone must lead to run 1.
TEST_F(SupervisorTest, QueuedMessageStartsAfterASuccessfulTurn) {
  start();
  ASSERT_EQ(submit("r1")->disposition, "accepted");
  auto queued = submit("r2");
  ASSERT_TRUE(queued);
  EXPECT_EQ(queued->disposition, "queued");
  ASSERT_TRUE(queued->pending_message);
  EXPECT_EQ(queued->task.status, "queued");

  run(0)->succeed("one", "th_1", "tu_1");
  auto second = run(1);
  EXPECT_EQ(second->request.content, "hi");
  EXPECT_EQ(second->request.threadId, "th_1");  // the finished turn's thread continues
  // A launched run does not yet prove that the view has moved on to the new turn, so the view is
  // awaited before the run is ended.
  ASSERT_TRUE(eventually([&] { return supervisor_->view("c1").taskId == "codex-turn-r2"; }));
  second->succeed("two", "th_1", "tu_2");
  // The empty queue is then unpaused and the conversation left free.
  ASSERT_TRUE(eventually([&] {
    // One copy of the view is taken per poll, so active and reserved are judged from the same
    // moment. The stored end is a third condition of its own.
    auto view = supervisor_->view("c1");
    return finalized("codex-turn-r2") && !view.active && !view.reserved;
  }));
  EXPECT_EQ(task_status("codex-turn-r2"), "succeeded");
}

// A new turn option fails here until the tests below set it.
static_assert(base::member_count<records::TurnMessage>() == 6, "set the new turn option in the tests below");

// Sends the same options twice, once straight to a run and once through the queue, and then
// compares the two whole requests. An option lost while the message is stored and read back makes
// them unequal, without a separate expectation for each field.
TEST_F(SupervisorTest, AQueuedMessageRunsWithEveryOptionItWasSentWith) {
  start();
  auto sent = submission("r1");
  sent.cwd = "/work/p1/sub";
  sent.content = "draw it";
  sent.attachments = {{.name = "a.png", .path = "/tmp/a.png", .mode = "external_reference", .isDirectory = false}};
  sent.selectedSkills = {{.name = "draw", .path = "skills/draw/SKILL.md"}};
  sent.modelConfig = records::CodexSelectedModelConfig{"custom", "Mine", "m-1", "https://models.test/v1", "sk-1"};
  sent.model = "m-1";
  sent.workflowSkillPath = "drama/SKILL.md";
  ASSERT_EQ(store::testing::must(block(supervisor_->submit_turn(sent))).disposition, "accepted");
  auto queued = sent;
  // Only the request id differs. With the old id this would be a resubmission of r1 and would not
  // be queued.
  queued.clientRequestId = "r2";
  ASSERT_EQ(store::testing::must(block(supervisor_->submit_turn(queued))).disposition, "queued");

  auto first = run(0);
  first->succeed("one", "th_1", "tu_1");
  auto second = run(1);
  // The queue keeps no API key: it is resolved again when the turn starts.
  auto expected = first->request;
  expected.modelConfig->apiKey.clear();
  // The second turn also continues the thread that the first one reported. Apart from this and the
  // cleared key, the requests must be equal.
  expected.threadId = "th_1";
  EXPECT_EQ(second->request, expected);
  second->succeed("two", "th_1", "tu_2");
  ASSERT_TRUE(eventually([&] { return finalized("codex-turn-r2"); }));
}

// Here r2 is queued with the default options first, and the edit then replaces them all. The run
// must show the edit and no remainder of the first submission.
TEST_F(SupervisorTest, AnEditedQueuedMessageRunsWithEveryOptionOfTheEdit) {
  start();
  ASSERT_EQ(submit("r1")->disposition, "accepted");
  ASSERT_EQ(submit("r2")->disposition, "queued");
  records::TurnMessage edit{
      .content = "draw it",
      .attachments = {{.name = "a.png", .path = "/tmp/a.png", .mode = "external_reference", .isDirectory = false}},
      .selectedSkills = {{.name = "draw", .path = "skills/draw/SKILL.md"}},
      .modelConfig = records::CodexSelectedModelConfig{"custom", "Mine", "m-1", "https://models.test/v1", "sk-1"},
      .model = "m-1",
      .workflowSkillPath = "drama/SKILL.md"};
  // The edit has to come before run 0 ends. A success claims r2 for the next run, and a message
  // that is no longer queued refuses edits.
  ASSERT_TRUE(block(supervisor_->update_queued_message("r2", edit)));

  run(0)->succeed("one", "th_1", "tu_1");
  auto second = run(1);
  // The queue keeps no API key: it is resolved again when the turn starts.
  edit.modelConfig->apiKey.clear();
  // The cast limits the comparison to the part that an edit can change. Fields outside
  // TurnMessage, such as cwd and threadId, are left out.
  EXPECT_EQ(static_cast<const records::TurnMessage&>(second->request), edit);
  second->succeed("two", "th_1", "tu_2");
  ASSERT_TRUE(eventually([&] { return finalized("codex-turn-r2"); }));
}

// Shows both ways a conversation moves on: a failure stops the automatic start of r2, an explicit
// resume starts it, and its success then starts r3 with no second resume.
TEST_F(SupervisorTest, FailedTurnPausesTheQueueUntilItIsResumed) {
  start();
  ASSERT_EQ(submit("r1")->disposition, "accepted");
  ASSERT_EQ(submit("r2")->disposition, "queued");
  // The run returns an outcome that carries an error text, which ends the turn as failed. A run
  // that returns an error in place of an outcome ends as interrupted, as a later test shows.
  run(0)->finish(AgentTurnOutcome{"", std::nullopt, std::nullopt, {}, "model refused"});
  ASSERT_TRUE(eventually([&] { return !supervisor_->view("c1").active && supervisor_->view("c1").paused; }));
  EXPECT_EQ(task_status("codex-turn-r1"), "failed");
  EXPECT_EQ(text_of("SELECT codex_queue_paused FROM conversations WHERE id = 'c1'"), "1");
  // Still one launch: r2 was left in the queue although the conversation is free.
  EXPECT_EQ(launcher_->count(), 1u);

  // A message sent to a paused conversation waits too.
  ASSERT_EQ(submit("r3")->disposition, "queued");
  // The spaces around the id are trimmed before the lookup. The oldest message, r2, is claimed
  // ahead of r3.
  auto resumed = block(supervisor_->resume_queue(" c1 "));
  ASSERT_TRUE(resumed) << resumed.error().display();
  ASSERT_TRUE(*resumed);
  EXPECT_EQ((*resumed)->client_request_id, "r2");
  EXPECT_EQ((*resumed)->status, "claimed");
  run(1)->succeed("done");
  // After that success the next queued message follows by itself.
  run(2)->succeed("done too");
  ASSERT_TRUE(eventually([&] { return finalized("codex-turn-r3") && !supervisor_->view("c1").active; }));
  EXPECT_FALSE(supervisor_->view("c1").paused);

  // Nothing to resume now.
  auto again = block(supervisor_->resume_queue("c1"));
  ASSERT_TRUE(again);
  // An empty queue is a success without a message, not an error. Only an id that is blank after
  // trimming is refused, as the next line shows.
  EXPECT_FALSE(*again);
  EXPECT_EQ(block(supervisor_->resume_queue("  ")).error().display(), "会话 ID 不能为空");
}

TEST_F(SupervisorTest, ResumingAnEmptyPausedQueueUnpausesIt) {
  // The flag is written before start() because the start-up recovery is what brings stored pauses
  // into the view.
  sql("UPDATE conversations SET codex_queue_paused = 1 WHERE id = 'c1'");
  start();
  EXPECT_TRUE(supervisor_->view("c1").paused);
  auto resumed = block(supervisor_->resume_queue("c1"));
  ASSERT_TRUE(resumed);
  EXPECT_FALSE(*resumed);
  // Resuming has to clear the pause both in memory and in the table. If the table kept it, the
  // next start would pause the conversation again.
  EXPECT_FALSE(supervisor_->view("c1").paused);
  // Resuming found nothing to launch, so no reservation may remain to hold the conversation.
  EXPECT_FALSE(supervisor_->view("c1").reserved);
  EXPECT_EQ(text_of("SELECT codex_queue_paused FROM conversations WHERE id = 'c1'"), "0");
}

TEST_F(SupervisorTest, CancellationEndsTheTurnCancelledAndKeepsItsPartialText) {
  start();
  // Without a running turn there is nothing to cancel. The answer is false, also for a blank id,
  // and not an error.
  EXPECT_FALSE(supervisor_->cancel_conversation_turn("c1"));
  EXPECT_FALSE(supervisor_->cancel_conversation_turn("   "));
  ASSERT_EQ(submit("r1")->disposition, "accepted");
  auto agent = run(0);
  agent->event("turn/started", {{"threadId", "th_1"}, {"turn", {{"id", "tu_1"}}}});
  agent->event("item/agentMessage/delta", {{"delta", "partial"}});
  EXPECT_TRUE(supervisor_->cancel_conversation_turn(" c1 "));
  // Read without polling: the signal is already set when the cancel call returns.
  EXPECT_TRUE(agent->cancel->get());
  // The cancellation outweighs this successful result, so the turn must not be stored as
  // succeeded. The result also has no text, thread or turn id, which leaves the events sent above
  // as the source of the stored message.
  agent->succeed();  // the run returns normally after being stopped
  ASSERT_TRUE(eventually([&] { return finalized("codex-turn-r1") && !supervisor_->view("c1").active; }));
  EXPECT_EQ(task_status("codex-turn-r1"), "cancelled");
  // The text comes from the delta and the tu_1 in the message id from the turn/started event.
  EXPECT_EQ(text_of("SELECT content FROM messages WHERE id = 'codex-assistant-c1-tu_1'"), "partial");
  EXPECT_NE(
      text_of("SELECT metadata_json FROM messages WHERE id = 'codex-assistant-c1-tu_1'").find(R"("codexPartial":true)"),
      std::string::npos);
  // A cancelled turn pauses the queue just as a failed one does.
  EXPECT_TRUE(supervisor_->view("c1").paused);
}

TEST_F(SupervisorTest, ARunThatFailsEndsInterrupted) {
  start();
  ASSERT_EQ(submit("r1")->disposition, "accepted");
  // The run gives an error and no outcome at all, so there is no agent result to store and the
  // turn counts as interrupted.
  run(0)->finish(fail(AppError::message("Codex 并发闸门已关闭")));
  ASSERT_TRUE(eventually([&] { return finalized("codex-turn-r1"); }));
  EXPECT_EQ(task_status("codex-turn-r1"), "interrupted");
}

// Sends the same request id at two moments, during the run and after its end. Both times the
// caller gets the existing task, and the launch count stays at one.
TEST_F(SupervisorTest, ResubmissionIsIdempotent) {
  start();
  ASSERT_EQ(submit("r1")->disposition, "accepted");
  auto agent = run(0);
  auto again = submit("r1");
  ASSERT_TRUE(again);
  // A new id would be answered with queued at this point, because the conversation is busy. The
  // known id gets its first answer again.
  EXPECT_EQ(again->disposition, "accepted");
  EXPECT_EQ(again->task.task_id, "codex-turn-r1");
  agent->succeed("ok");
  ASSERT_TRUE(eventually([&] {
    auto view = supervisor_->view("c1");
    // The reservation must be gone as well. Otherwise the check after the last submission could
    // not tell a new reservation from the old one.
    return finalized("codex-turn-r1") && !view.active && !view.reserved;
  }));
  // A finished turn answers its stored records and starts nothing.
  auto after = submit("r1");
  ASSERT_TRUE(after);
  EXPECT_EQ(after->task.status, "succeeded");
  EXPECT_EQ(launcher_->count(), 1u);
  EXPECT_FALSE(supervisor_->view("c1").reserved);
  // The conversation id is checked even for a request id that is already known.
  EXPECT_EQ(submit("r1", "   ").error().display(), "会话 ID 不能为空");
}

TEST_F(SupervisorTest, CheckpointFailuresBackOffAndWarnOnce) {
  start();
  // Five failures are set up before the submission, so they hit the checkpoint that should store
  // turnStarted. The sixth attempt is the first to succeed.
  store_->fail_next("save_turn_snapshot", 5);
  ASSERT_EQ(submit("r1")->disposition, "accepted");
  auto agent = run(0);
  ASSERT_TRUE(eventually([&] { return debounce_->sleeping() == 1; }));
  tick();
  // 250 ms, 1 s, then 5 s per failure.
  for (auto wait : {250ms, 1000ms, 5000ms, 5000ms, 5000ms}) {
    // Each round waits until the retry is asleep again. Advancing too early would leave the next
    // wait without its time and stall the test.
    ASSERT_TRUE(eventually([&] { return backoff_->sleeping() == 1; })) << wait.count();
    backoff_->advance(wait);
  }
  // The stored checkpoint covers turnStarted; the warning recorded meanwhile
  // goes out with the next one.
  ASSERT_TRUE(eventually([&] { return emitter_->events().size() == 1 && debounce_->sleeping() == 1; }));
  tick();
  ASSERT_TRUE(eventually([&] { return emitter_->events().size() == 2; }));
  // The waits grow to 5 s and then stay there. Comparing the whole list also rules out any extra
  // retry.
  EXPECT_EQ(backoff_->requested(), (std::vector<std::chrono::milliseconds>{250ms, 1000ms, 5000ms, 5000ms, 5000ms}));
  const auto events = emitter_->events();
  EXPECT_EQ(events[1].message.method, kPersistenceWarningMethod);
  // The third failure in a row raises the warning, hence retryCount 3. Nothing was stored by then,
  // so snapshotSeq is 0, and turnStarted was the only event, so headEventSeq is 1. The fourth and
  // fifth failures add no further warning.
  EXPECT_EQ(json::dump_compact(events[1].message.params), R"({"retryCount":3,"snapshotSeq":0,"headEventSeq":1})");
  EXPECT_EQ(logger_->count_starting("checkpoint-failed"), 5u);
  // One success stored turnStarted and one stored the warning, which is an event like the others
  // and needs its own checkpoint before it is published.
  EXPECT_EQ(logger_->count_starting("checkpoint-ok"), 2u);
  agent->succeed("ok");
  ASSERT_TRUE(eventually([&] { return finalized("codex-turn-r1"); }));
}

// Between the 80 ms ticks a checkpoint is taken at once when 64 KiB of
// events wait for one; past 8 MiB of unstored events (the store failing) a
// single warning line is logged.
TEST_F(SupervisorTest, CheckpointsAreTakenEarlyForLargeOutputAndALongTailIsLoggedOnce) {
  start();
  ASSERT_EQ(submit("r1")->disposition, "accepted");
  auto agent = run(0);
  ASSERT_TRUE(eventually([&] { return debounce_->sleeping() == 1; }));
  tick();
  ASSERT_TRUE(eventually([&] { return emitter_->events().size() == 1; }));

  // A small event waits for the timer...
  agent->event("item/agentMessage/delta", {{"delta", "small"}});
  // The small event starts a new wait on the timer. No tick follows, so it cannot be published by
  // time.
  ASSERT_TRUE(eventually([&] { return debounce_->sleeping() == 1; }));
  EXPECT_EQ(emitter_->events().size(), 1u);
  // ...64 KiB do not.
  agent->event("item/agentMessage/delta", {{"delta", std::string(64 * 1024, 'x')}});
  // Three is turnStarted, the small event and the large one. The early checkpoint covers
  // everything recorded so far, so the small event goes out too.
  ASSERT_TRUE(eventually([&] { return emitter_->events().size() == 3; }));

  // The store fails from now on; the tail grows past 8 MiB while the retry waits.
  store_->fail_next("save_turn_snapshot", 1000);
  // Another 64 KiB asks for a checkpoint at once. It now meets the failing store and goes into its
  // retry wait, which this test never advances.
  agent->event("item/agentMessage/delta", {{"delta", std::string(64 * 1024, 'y')}});
  ASSERT_TRUE(eventually([&] { return backoff_->sleeping() == 1; }));
  const std::string chunk(512 * 1024, 'z');
  // 17 chunks of 512 KiB are 8.5 MiB, past the 8 MiB limit by text alone. No checkpoint can
  // shorten the tail meanwhile.
  for (int i = 0; i < 17; ++i) agent->event("item/agentMessage/delta", {{"delta", chunk}});
  ASSERT_TRUE(eventually([&] { return logger_->count_starting("tail-soft-limit taskId=codex-turn-r1") == 1; }, 60s));
  // These events find the tail already over the limit. They are sent to show that the line is not
  // logged a second time.
  agent->event("item/agentMessage/delta", {{"delta", chunk}});
  agent->event("item/agentMessage/delta", {{"delta", "more"}});
  agent->succeed("done");
  // Each retry writes the whole 8 MiB projection: slow on a busy machine.
  ASSERT_TRUE(eventually([&] { return finalized("codex-turn-r1") && !supervisor_->view("c1").active; }, 60s));
  EXPECT_EQ(logger_->count_starting("tail-soft-limit"), 1u);
}

// A store that keeps failing does not hold the end of a turn: once the
// warning was sent, finalisation gives up on the checkpoint and goes on.
TEST_F(SupervisorTest, FinalisationGivesUpOnACheckpointTheStoreKeepsRefusing) {
  start();
  store_->fail_next("save_turn_snapshot", 1000);
  ASSERT_EQ(submit("r1")->disposition, "accepted");
  auto agent = run(0);
  ASSERT_TRUE(eventually([&] { return debounce_->sleeping() == 1; }));
  tick();
  // Only the first two waits are let through, which brings the checkpoint to its third failure and
  // so to the warning.
  for (auto wait : {250ms, 1000ms}) {
    ASSERT_TRUE(eventually([&] { return backoff_->sleeping() == 1; })) << wait.count();
    backoff_->advance(wait);
  }
  // The third failure sends the warning; its 5 s wait is cut short by the end.
  ASSERT_TRUE(eventually([&] { return backoff_->sleeping() == 1; }));
  EXPECT_EQ(logger_->count_starting("checkpoint-failed"), 3u);
  // Virtual time stands still from here on. If the end of the run did not wake the 5 s wait, the
  // turn would never be finalised.
  agent->succeed("done");
  ASSERT_TRUE(eventually([&] { return finalized("codex-turn-r1") && !supervisor_->view("c1").active; }));
  // The lost checkpoint does not change the result of the turn.
  EXPECT_EQ(task_status("codex-turn-r1"), "succeeded");
  // Finalisation tries the checkpoint exactly once more, which is the fourth failure, and then
  // goes on without it.
  EXPECT_EQ(logger_->count_starting("checkpoint-failed"), 4u);
  EXPECT_EQ(emitter_->methods().back(), kTurnFinalizedMethod);
}

// The end of a turn uses the same growing waits as a checkpoint, but it is not given up here: the
// third write succeeds. The debounce timer is never advanced, so the turn reaches its end without
// a tick.
TEST_F(SupervisorTest, FinalisationWritesAreRetried) {
  start();
  store_->fail_next("finalize_codex_turn", 2);
  ASSERT_EQ(submit("r1")->disposition, "accepted");
  run(0)->succeed("ok");
  for (auto wait : {250ms, 1000ms}) {
    ASSERT_TRUE(eventually([&] { return backoff_->sleeping() == 1; }));
    backoff_->advance(wait);
  }
  ASSERT_TRUE(eventually([&] { return finalized("codex-turn-r1") && !supervisor_->view("c1").active; }));
  EXPECT_EQ(logger_->count_starting("finalize-failed"), 2u);
  EXPECT_EQ(logger_->count_starting("finalize-ok"), 1u);
  // The final event is the last one published, and the failed writes before it lead to no second
  // finalize-ok line.
  EXPECT_EQ(emitter_->methods().back(), kTurnFinalizedMethod);
}

// With its conversation gone, the turn has no row to be stored under. It must still publish its
// final event and leave memory, or the view would stay active for good.
TEST_F(SupervisorTest, AConversationDeletedMidTurnEndsTheTurnInMemory) {
  start();
  ASSERT_EQ(submit("r1")->disposition, "accepted");
  auto agent = run(0);
  sql("DELETE FROM conversations WHERE id = 'c1'");
  // This is a priority event, so it asks for a checkpoint at once, against a conversation that no
  // longer exists.
  agent->event("item/completed", {{"item", {{"type", "agentMessage"}, {"text", "late"}}}});
  agent->succeed("late");
  ASSERT_TRUE(eventually([&] { return !supervisor_->view("c1").active; }));
  EXPECT_EQ(emitter_->methods().back(), kTurnFinalizedMethod);
  EXPECT_EQ(logger_->count_starting("finalize-abandoned"), 1u);
  // No wait was requested at all: a deleted conversation is not treated as a passing store
  // failure, since no retry could bring it back.
  EXPECT_EQ(backoff_->requested().size(), 0u);
  EXPECT_FALSE(supervisor_->view("c1").paused);
}

// Loads the snapshot in three states: idle, running with a queued message, and finished with a
// damaged stored projection.
TEST_F(SupervisorTest, SnapshotOfRunningAndIdleConversations) {
  start();
  auto idle = block(supervisor_->load_terminal_snapshot("c1"));
  ASSERT_TRUE(idle);
  EXPECT_EQ(records::to_compact(*idle),
            R"({"task":null,"projection":null,"snapshotSeq":0,"eventTail":[],"pendingMessages":[],)"
            R"("headEventSeq":0,"queuePaused":false})");

  ASSERT_EQ(submit("r1")->disposition, "accepted");
  ASSERT_EQ(submit("r2")->disposition, "queued");
  ASSERT_TRUE(eventually([&] { return debounce_->sleeping() == 1; }));
  tick();
  ASSERT_TRUE(eventually([&] { return emitter_->events().size() == 1; }));
  auto live = block(supervisor_->load_terminal_snapshot("c1"));
  ASSERT_TRUE(live);
  ASSERT_TRUE(live->task && live->projection);
  EXPECT_EQ(live->task->task_id, "codex-turn-r1");
  // One checkpoint was taken and it covered the only event, so the stored number and the head
  // number are both 1.
  EXPECT_EQ(live->snapshotSeq, 1u);
  EXPECT_EQ(live->headEventSeq, 1u);
  EXPECT_EQ(live->projection->eventSeq, 1u);
  // Only r2 is listed. The running r1 is reported as the task and not as a pending message.
  ASSERT_EQ(live->pendingMessages.size(), 1u);
  EXPECT_EQ(live->pendingMessages[0].client_request_id, "r2");

  run(0)->finish(AgentTurnOutcome{"", std::nullopt, std::nullopt, {}, "boom"});
  // The stored row is damaged only after the turn has ended, so that no later checkpoint of the
  // turn writes over it.
  ASSERT_TRUE(eventually([&] { return !supervisor_->view("c1").active; }));
  // An unreadable stored projection does not lock the page out.
  sql("UPDATE conversation_turn_snapshots SET projection_json = '{\"broken\":true}' WHERE task_id = 'codex-turn-r1'");
  auto after = block(supervisor_->load_terminal_snapshot("c1"));
  ASSERT_TRUE(after) << after.error().display();
  EXPECT_FALSE(after->task);
  EXPECT_FALSE(after->projection);
  // The number is still reported from the damaged row: turnStarted was 1 and the final event is 2.
  // Only the task and the projection are left empty.
  EXPECT_EQ(after->snapshotSeq, 2u);
  EXPECT_TRUE(after->queuePaused);
  EXPECT_EQ(logger_->count_starting("terminal-snapshot-projection-invalid taskId=codex-turn-r1"), 1u);
}

// r1 is kept running throughout, because r2 can only be edited or withdrawn while it waits.
TEST_F(SupervisorTest, PendingMessagesCanBeEditedAndWithdrawnWhileQueued) {
  start();
  ASSERT_EQ(submit("r1")->disposition, "accepted");
  ASSERT_EQ(submit("r2")->disposition, "queued");
  auto edited = block(supervisor_->update_queued_message("r2", records::TurnMessage{.content = "changed"}));
  ASSERT_TRUE(edited) << edited.error().display();
  EXPECT_EQ(edited->content, "changed");
  auto withdrawn = block(supervisor_->cancel_queued_message("r2"));
  ASSERT_TRUE(withdrawn);
  EXPECT_EQ(withdrawn->status, "cancelled");
  // The first withdrawal changed the status to cancelled, so the second is refused with an error
  // and does not count as a repeated success.
  EXPECT_EQ(block(supervisor_->cancel_queued_message("r2")).error().display(),
            "pending 消息 r2 只有 queued 状态可编辑或取消");
  run(0)->succeed("ok");
  ASSERT_TRUE(eventually([&] { return finalized("codex-turn-r1") && !supervisor_->view("c1").active; }));
  // The success of r1 would start the next queued message. One launch shows that the withdrawn r2
  // was passed over.
  EXPECT_EQ(launcher_->count(), 1u);
}

}  // namespace
}  // namespace mirevak::turns::testing

// The scheduler against a real store and turn supervisor whose agent runs
// the test drives, with virtual time for ticks and the stale limit.
#include <gtest/gtest.h>

#include <mutex>
#include <variant>

#include "schedule/model_choice.h"
#include "schedule/scheduler.h"
#include "store/scheduled_runs.h"
#include "store/scheduled_tasks.h"
#include "turns/supervisor_harness.h"

namespace mirevak::schedule {
namespace {

using store::testing::must;

records::GatewayModel gateway_model(std::string id, std::string model_name,
                                    std::string base_url = "https://gw.test/v1") {
  return records::GatewayModel{std::move(id), std::nullopt, "mirevak-gateway", std::move(base_url),
                               std::move(model_name)};
}

// Wires a Scheduler to the supervisor fixture. Agent runs are reached by index in launch order
// through run(i), so a test that starts one run per case can use the case index.
class SchedulerTest : public turns::testing::SupervisorTest {
 protected:
  void SetUp() override {
    SupervisorTest::SetUp();
    start();
    SchedulerPorts ports;
    // The ports read the fixture when they are called, not when they are built, so a test may
    // replace gateway_ after SetUp and the next run sees the new value.
    ports.database = [this]() -> Result<store::Database> { return database(); };
    ports.turns = supervisor_turns([this] { return supervisor_; });
    ports.gateway_models = [this]() -> asio::awaitable<Result<GatewayModels>> { co_return gateway_; };
    // The composer offers no model here, so the choice rests on the task's model id and the
    // gateway's list.
    ports.composer_model_id = [] { return std::optional<std::string>(); };
    ports.emit = [this](std::string_view event, const Json& payload) -> Status {
      // Pairs with the lock a test takes to read events_, because the scheduler may emit from a
      // runtime thread.
      std::lock_guard lock(mutex_);
      events_.emplace_back(std::string(event), payload);
      return {};
    };
    // Clock and sleeper are handed over as raw pointers, so both must outlive the scheduler.
    ports.clock = &now_;
    ports.sleeper = sleeper_.get();
    scheduler_ = std::make_unique<Scheduler>(std::move(ports));
  }

  void TearDown() override {
    // The scheduler goes first because it points at the sleeper and its ports reach into the base
    // fixture, which is torn down last.
    scheduler_.reset();
    sleeper_.reset();
    SupervisorTest::TearDown();
  }

  // Inserts through the store, not the create command. A past next_run makes the task due at the
  // next tick, and nullopt leaves it to run_now alone.
  store::ScheduledTaskRecord create_task(const std::string& name, std::optional<std::string> next_run,
                                         const std::string& mode = "full-auto", const std::string& model = "m2") {
    records::ScheduledTaskCreateInput input;
    input.projectId = "p1";
    input.name = name;
    input.prompt = "summarise " + name;
    input.scheduleKind = "daily";
    input.scheduleJson = R"({"time":"09:00"})";
    input.permissionMode = mode;
    input.modelId = model;
    input.nextRunAt = std::move(next_run);
    return must(store::create_scheduled_task(database(), input));
  }

  std::vector<store::ScheduledTaskRunRecord> runs_of(const std::string& task_id) {
    return must(store::list_scheduled_runs(database(), task_id, 100));
  }
  store::ScheduledTaskRunRecord only_run(const std::string& task_id) {
    auto runs = runs_of(task_id);
    EXPECT_EQ(runs.size(), 1u);
    // With no run at all, at() throws instead of reading past the end of the vector.
    return runs.at(0);
  }
  Status tick() { return block(scheduler_->tick()); }
  // Waits until the supervisor has closed the turn of a run.
  void await_turn_end(const store::ScheduledTaskRunRecord& run) {
    ASSERT_TRUE(run.codexTaskId);
    // Both conditions are needed: the turn must be finalized, and the supervisor must no longer
    // count the conversation as active. A tick before that could still find the run in progress.
    ASSERT_TRUE(turns::testing::eventually(
        [&] { return finalized(*run.codexTaskId) && !supervisor_->view(run.conversationId.value_or("")).active; }));
  }

  base::FakeClock now_{base::system_clock().now()};
  std::unique_ptr<base::ManualSleeper> sleeper_ = std::make_unique<base::ManualSleeper>();
  // The spaces around model-two and the slashes after v2 are deliberate, as the request of a due
  // run must carry both values trimmed.
  Result<GatewayModels> gateway_ =
      GatewayModels{gateway_model("m1", "model-one"), gateway_model("m2", " model-two ", "https://gw.test/v2//")};
  std::mutex mutex_;
  std::vector<std::pair<std::string, Json>> events_;
  std::unique_ptr<Scheduler> scheduler_;
};

TEST_F(SchedulerTest, ADueTaskRunsAsATurnInAConversationOfItsOwn) {
  const auto task = create_task("daily report", "2020-01-01T00:00:00+00:00");
  // Guards against a tick that starts every task whatever its time.
  const auto later = create_task("later", "2999-01-01T00:00:00+00:00");
  ASSERT_TRUE(tick());

  const auto run = only_run(task.id);
  EXPECT_EQ(run.status, "running");
  EXPECT_EQ(run.scheduledFor, "2020-01-01T00:00:00+00:00");
  // The turn id is derived from the run id, so a run can be matched to its turn without a lookup:
  // run "x" has turn "codex-turn-schedule-x".
  EXPECT_EQ(run.codexTaskId, "codex-turn-schedule-" + run.id);
  ASSERT_TRUE(run.conversationId);
  EXPECT_EQ(text_of("SELECT title FROM conversations WHERE id = '" + *run.conversationId + "'"),
            "定时任务：daily report");
  {
    std::lock_guard lock(mutex_);
    ASSERT_EQ(events_.size(), 1u);
    EXPECT_EQ(events_[0].first, "scheduled-task-conversation-created");
    EXPECT_EQ(events_[0].second.dump(), R"({"projectId":"p1","conversationId":")" + *run.conversationId + "\"}");
  }
  // The local variable run hides the fixture's method of that name, hence this-> here and below.
  const auto request = this->run(0)->request;
  EXPECT_EQ(request.conversationId, *run.conversationId);
  EXPECT_EQ(request.cwd, "/work/p1");
  EXPECT_EQ(request.content, "summarise daily report");
  EXPECT_EQ(request.model, "model-two");
  ASSERT_TRUE(request.modelConfig);
  EXPECT_EQ(request.modelConfig->baseUrl, "https://gw.test/v2");
  EXPECT_EQ(request.modelConfig->apiKey, "");
  EXPECT_EQ(request.access, records::AgentAccess::FullAccess);

  // The task moved on to its next occurrence; the other one is not due.
  const auto moved = must(store::get_scheduled_task(database(), task.id));
  ASSERT_TRUE(moved && moved->nextRunAt && moved->lastRunAt);
  // Both times are in the same UTC text form, so comparing them as text compares the instants. The
  // task was due in 2020, so a next time after now also shows that the missed days are skipped,
  // not run one by one.
  EXPECT_GT(*moved->nextRunAt, base::format_utc_timestamp(now_.now()));
  EXPECT_TRUE(runs_of(later.id).empty());

  // The run follows its turn to the end at the next tick.
  this->run(0)->succeed("done");
  await_turn_end(run);
  // The stored run changes only when a tick looks at its turn, so the end of the turn alone would
  // not show in the row.
  ASSERT_TRUE(tick());
  const auto ended = only_run(task.id);
  EXPECT_EQ(ended.status, "succeeded");
  EXPECT_TRUE(ended.finishedAt);
  EXPECT_FALSE(ended.errorMessage);
}

TEST_F(SchedulerTest, ThePermissionModeNarrowsTheRunsAccess) {
  // Each permission mode maps to one access level, from full access down to read only.
  const std::vector<std::pair<std::string, records::AgentAccess>> modes = {
      {"full-auto", records::AgentAccess::FullAccess},
      {"confirm", records::AgentAccess::WorkspaceWrite},
      {"safe", records::AgentAccess::ReadOnly},
  };
  for (std::size_t i = 0; i < modes.size(); ++i) {
    // Without a next run time only run_now starts these tasks, which keeps launch i in step with
    // mode i.
    const auto task = create_task("task " + modes[i].first, std::nullopt, modes[i].first);
    auto started = block(scheduler_->run_now(task.id));
    ASSERT_TRUE(started) << started.error().display();
    EXPECT_EQ(run(i)->request.access, modes[i].second) << modes[i].first;
  }
}

TEST_F(SchedulerTest, TheRunEndsAsItsTurnEnds) {
  // end_turn brings the turn to its end through the scripted agent, and status and error are what
  // the run's row must then hold.
  struct Case {
    const char* name;
    std::function<void(turns::testing::ScriptedRun&, const std::string& conversation)> end_turn;
    const char* status;
    std::optional<std::string> error;
  };
  // The run records fixed texts, not the agent's own words. A turn that closes with an error
  // outcome or by cancellation is reported as not completed, while an agent that returns an error
  // instead of an outcome is reported as interrupted.
  const std::vector<Case> cases = {
      {"turn failed",
       [](auto& agent, const auto&) {
         agent.finish(turns::AgentTurnOutcome{"", std::nullopt, std::nullopt, {}, std::string("model refused")});
       },
       "failed", "Codex 任务未成功完成"},
      {"turn cancelled",
       [this](auto& agent, const auto& conversation) {
         // The cancel request comes before the agent reports success, and the run still ends as
         // cancelled.
         ASSERT_TRUE(supervisor_->cancel_conversation_turn(conversation));
         agent.succeed();
       },
       "cancelled", "Codex 任务未成功完成"},
      {"turn interrupted", [](auto& agent, const auto&) { agent.finish(fail(AppError::message("agent vanished"))); },
       "failed", "定时任务执行已中断"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    const auto task = create_task(c.name, std::nullopt);
    auto started = block(scheduler_->run_now(task.id));
    ASSERT_TRUE(started) << c.name << ": " << started.error().display();
    c.end_turn(*run(i), *started->conversationId);
    // Ticking before the turn has closed could leave the row at running and make the checks below
    // depend on timing.
    await_turn_end(*started);
    ASSERT_TRUE(tick());
    const auto ended = only_run(task.id);
    EXPECT_EQ(ended.status, c.status) << c.name;
    EXPECT_EQ(ended.errorMessage, c.error) << c.name;
  }
}

TEST_F(SchedulerTest, ARunStuckForThirtyMinutesIsCancelledAndFailed) {
  const auto task = create_task("slow", std::nullopt);
  auto started = block(scheduler_->run_now(task.id));
  ASSERT_TRUE(started);
  // The limit is measured from the stored start, so the times below are set from that value and
  // not from the fixture's clock.
  const auto since = *base::parse_rfc3339(*started->startedAt);

  // Thirty minutes are 30 × 60 = 1800 seconds, so one second less must leave the run alone.
  now_.set(since + std::chrono::seconds(1799));
  ASSERT_TRUE(tick());
  EXPECT_EQ(only_run(task.id).status, "running");
  EXPECT_FALSE(run(0)->cancel->get());

  // The limit is inclusive: a run exactly 1800 seconds old already counts as stale.
  now_.set(since + std::chrono::seconds(1800));
  ASSERT_TRUE(tick());
  const auto stale = only_run(task.id);
  EXPECT_EQ(stale.status, "failed");
  EXPECT_EQ(stale.errorMessage, "定时任务执行超过 30 分钟未完成");
  // The agent has not finished here. The row is failed in the same tick that asks the agent to
  // stop, without waiting for the turn to end.
  EXPECT_TRUE(run(0)->cancel->get());
}

TEST_F(SchedulerTest, RunNowStartsAtOnceAndQueuesBehindARunInProgress) {
  const auto task = create_task("manual", std::nullopt);
  // A disabled task can still be started by hand.
  must(
      store::update_scheduled_task(database(), records::ScheduledTaskUpdateInput{.taskId = task.id, .enabled = false}));

  auto first = block(scheduler_->run_now(task.id));
  ASSERT_TRUE(first) << first.error().display();
  EXPECT_EQ(first->status, "running");
  // A task has one run in progress at a time, so the second request succeeds but only leaves a
  // queued row.
  auto second = block(scheduler_->run_now(task.id));
  ASSERT_TRUE(second) << second.error().display();
  EXPECT_EQ(second->status, "queued");
  // A manual start does not count as the task's last run, unlike a due one, which sets lastRunAt.
  EXPECT_FALSE(must(store::get_scheduled_task(database(), task.id))->lastRunAt);

  // The tick that finds the first run ended starts the queued one.
  run(0)->succeed();
  await_turn_end(*first);
  // This one tick does both steps: it closes the first run and, now that the task is free, starts
  // the queued one.
  ASSERT_TRUE(tick());
  EXPECT_EQ(must(store::get_scheduled_run(database(), first->id))->status, "succeeded");
  EXPECT_EQ(must(store::get_scheduled_run(database(), second->id))->status, "running");
  EXPECT_EQ(run(1)->request.content, "summarise manual");

  // The id is not trimmed, so a leading space makes the task unknown.
  auto missing = block(scheduler_->run_now(" " + task.id));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().display(), "定时任务不存在");
}

TEST_F(SchedulerTest, ARunThatCannotStartFailsWithItsReason) {
  struct Case {
    const char* name;
    Result<GatewayModels> gateway;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"not logged in", fail(AppError::message("当前未登录，请先登录")), "读取默认网关模型失败: 当前未登录，请先登录"},
      {"model not listed", GatewayModels{gateway_model("m1", "model-one")}, "定时任务选择的网关模型不可用"},
      {"blank model name", GatewayModels{gateway_model("m2", "  ")}, "默认网关模型配置不完整"},
  };
  for (const auto& c : cases) {
    // Takes effect at the next run_now, because the port copies gateway_ on each call.
    gateway_ = c.gateway;
    // The task asks for m2 by default. That is why a list holding only m1 fails as unavailable: a
    // run does not fall back to another model.
    const auto task = create_task(c.name, std::nullopt);
    auto answer = block(scheduler_->run_now(task.id));
    ASSERT_FALSE(answer) << c.name;
    // The caller and the run's row get the same text. An error from the gateway port is kept
    // behind a prefix that says what was being read.
    EXPECT_EQ(answer.error().display(), c.error) << c.name;
    const auto failed = only_run(task.id);
    EXPECT_EQ(failed.status, "failed") << c.name;
    EXPECT_EQ(failed.errorMessage, c.error) << c.name;
    // The model is settled before a conversation is created, so a run that fails here leaves no
    // empty conversation behind.
    EXPECT_FALSE(failed.conversationId) << c.name;
  }
  EXPECT_EQ(launcher_->count(), 0u);
}

TEST_F(SchedulerTest, TheLoopTicksAtOnceThenEveryThirtySeconds) {
  const auto task = create_task("looped", "2020-01-01T00:00:00+00:00");
  std::stop_source stop;
  runtime_->spawn(scheduler_->run(stop.get_token()));
  // The loop sleeps only after its tick, so a waiting sleeper means the first tick is over and its
  // run can be read without a race.
  sleeper_->wait_for_sleepers(1);
  EXPECT_EQ(only_run(task.id).status, "running");
  EXPECT_EQ(sleeper_->requested(), std::vector<std::chrono::milliseconds>{std::chrono::seconds(30)});
  // Virtual time moves by exactly one interval. The second sleep request shows that the loop woke
  // and went round again.
  sleeper_->advance(std::chrono::seconds(30));
  sleeper_->wait_for_sleepers(1);
  EXPECT_EQ(sleeper_->requested().size(), 2u);
  stop.request_stop();
  // The stop must end the sleep although no time passes. Waiting for it also gets the loop off the
  // sleeper before TearDown destroys it.
  ASSERT_TRUE(turns::testing::eventually([&] { return sleeper_->sleeping() == 0; }));
}

TEST(ScheduledModelChoice, PicksTheWantedOrFallbackModel) {
  const GatewayModels models = {gateway_model("m1", "one"), gateway_model("m2", "two")};
  struct Case {
    GatewayModels models;
    std::optional<std::string> wanted;
    bool fallback;
    // A std::string holds the expected model name and a const char* the expected error. The
    // std::string(...) around the names below matters, since a bare literal would be taken as an
    // error.
    std::variant<std::string, const char*> model_or_error;
  };
  // A wanted id is trimmed, and a blank one counts as none. With fallback set, an unknown or
  // absent id gives the first listed model: m9 ends at m1, "one". With an empty list the error
  // depends on whether a model was asked for. The base URL " /" has nothing left after trimming,
  // so that model is incomplete.
  const std::vector<Case> cases = {
      {models, " m2 ", false, std::string("two")},
      {models, "m9", false, "定时任务选择的网关模型不可用"},
      {models, "m9", true, std::string("one")},
      {models, std::nullopt, true, std::string("one")},
      {models, "  ", true, std::string("one")},
      {models, std::nullopt, false, "默认网关没有可用模型"},
      {{}, "m1", true, "定时任务选择的网关模型不可用"},
      {{}, std::nullopt, true, "默认网关没有可用模型"},
      {{gateway_model("m1", "one", " /")}, "m1", false, "默认网关模型配置不完整"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    auto chosen = resolve_scheduled_task_model(c.models, c.wanted, c.fallback);
    if (auto* model = std::get_if<std::string>(&c.model_or_error)) {
      ASSERT_TRUE(chosen) << i << ": " << chosen.error().display();
      EXPECT_EQ(chosen->modelName, *model) << i;
      EXPECT_EQ(chosen->provider, "mirevak-gateway") << i;
    } else {
      ASSERT_FALSE(chosen) << i;
      EXPECT_EQ(chosen.error().display(), std::get<const char*>(c.model_or_error)) << i;
    }
  }
}

}  // namespace
}  // namespace mirevak::schedule

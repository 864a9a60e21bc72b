// The turn supervisor's per-event and per-checkpoint work: applying agent
// events to a projection (with the compact-JSON size every recorded event
// costs), and copying and writing a long turn's projection as a checkpoint
// does every 80 ms.

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "records/record.h"
#include "turns/apply_turn_event.h"

namespace {

using mirevak::Json;
using mirevak::records::TurnProjection;
using mirevak::turns::TurnEvent;

TurnEvent make_event(const TurnProjection& p, std::string method, Json params) {
  return TurnEvent{p.taskId, p.conversationId, p.eventSeq + 1, {std::move(method), std::move(params), nullptr, 0}};
}

// A stream of assistant deltas with a command's output in between: the mix
// a busy turn produces.
void BM_ApplyEvents(benchmark::State& state) {
  auto projection = mirevak::records::new_turn_projection("codex-turn-bench", "c1");
  std::uint64_t n = 0;
  for (auto _ : state) {
    TurnEvent event = (n % 10 == 9)
                          ? make_event(projection, "item/commandExecution/outputDelta",
                                       Json{{"itemId", fmt::format("call_{}", n / 100)}, {"delta", "line of output\n"}})
                          : make_event(projection, "item/agentMessage/delta", Json{{"delta", "token "}});
    benchmark::DoNotOptimize(mirevak::turns::apply_turn_event(projection, event));
    benchmark::DoNotOptimize(mirevak::records::to_compact(event).size());
    ++n;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ApplyEvents);

// A checkpoint of a turn whose transcript holds `range(0)` messages.
void BM_CheckpointCopyAndWrite(benchmark::State& state) {
  auto projection = mirevak::records::new_turn_projection("codex-turn-bench", "c1");
  for (std::int64_t i = 0; i < state.range(0); ++i) {
    auto event = make_event(projection, "item/completed",
                            Json{{"item",
                                  {{"type", "commandExecution"},
                                   {"id", fmt::format("call_{}", i)},
                                   {"command", "ls -la"},
                                   {"aggregatedOutput", std::string(200, 'x')}}}});
    mirevak::turns::apply_turn_event(projection, event);
  }
  for (auto _ : state) {
    TurnProjection copy = projection;
    benchmark::DoNotOptimize(mirevak::records::to_compact(copy));
  }
}
BENCHMARK(BM_CheckpointCopyAndWrite)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

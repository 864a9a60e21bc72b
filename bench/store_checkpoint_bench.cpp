// One checkpoint of a running turn: save_turn_snapshot of a 1 MiB projection
// into a real database file (its own connection, a write transaction, the
// task check, the upsert and the read-back), as the turn supervisor writes
// it every few tens of milliseconds while a long answer streams in.
// Target: under 10 ms per checkpoint.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "bench_database.h"
#include "records/record.h"
#include "records/turn_projection.h"
#include "store/database.h"
#include "store/text_fields.h"
#include "store/turn_snapshots.h"

namespace {

using namespace mirevak;

// A projection whose JSON text is about `bytes` long: a long answer, held
// both as the assistant text and in the stream state, as a live turn holds it.
// `grown` more characters of the answer have streamed in.
std::string projection_of_size(std::size_t bytes, std::size_t grown = 0) {
  auto projection = records::new_turn_projection("codex-turn-bench", "bench-conversation");
  const std::string line = "一段很长的回答 with mixed text, \"quotes\" and a \\ backslash.\n";
  // The text is written twice, each time with its escapes.
  const std::size_t written_line = json::dump_compact(Json(line)).size() - 2;
  std::string text;
  for (std::size_t n = bytes / 2 / written_line; n > 0; --n) text += line;
  text.append(grown, '.');
  projection.assistantText = text;
  projection.reducerState.assistantStreamState.text = text;
  projection.status = "running";
  return records::to_compact(projection);
}

// A project, its conversation and the running task the checkpoints belong to.
struct CheckpointDatabase : bench_support::BenchDatabase {
  CheckpointDatabase() {
    seed(
        "INSERT INTO projects (id, name, path, created_at, updated_at) VALUES ('p', 'P', '/p', 't', 't');"
        "INSERT INTO conversations (id, project_id, title, created_at, updated_at)"
        " VALUES ('bench-conversation', 'p', 'Bench', 't', 't');"
        "INSERT INTO conversation_tasks (task_id, conversation_id, status, created_at, updated_at)"
        " VALUES ('codex-turn-bench', 'bench-conversation', 'running', 't', 't');");
  }
};

// With `hold_connection`, another connection stays open meanwhile, so that
// the checkpoint's own connection neither rebuilds the write-ahead log's
// index when it opens nor folds the log into the database file when it
// closes; the ratio of the two shows what those cost.
// Each checkpoint holds a little more of the answer than the one before, as
// while an answer streams in. SQLite overwrites a row that keeps its size in
// place and writes only the pages whose bytes changed, so writing one text
// again and again would measure next to nothing.
void checkpoint_writes(benchmark::State& state, bool hold_connection) {
  CheckpointDatabase bench;
  constexpr std::size_t kVersions = 16;
  std::vector<std::string> projections;
  for (std::size_t i = 0; i < kVersions; ++i)
    projections.push_back(projection_of_size(static_cast<std::size_t>(state.range(0)), i * 64));
  std::optional<store::Connection> held;
  if (hold_connection) held.emplace(*store::open_connection(*bench.database));
  std::int64_t seq = 0;
  for (auto _ : state) {
    const std::string& projection = projections[static_cast<std::size_t>(seq) % kVersions];
    auto saved =
        store::save_turn_snapshot(*bench.database, "codex-turn-bench", "bench-conversation", ++seq, projection);
    if (!saved) {
      state.SkipWithError(saved.error().display().c_str());
      break;
    }
    benchmark::DoNotOptimize(saved->snapshot_seq);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(projections.front().size()));
  state.counters["projection_bytes"] = static_cast<double>(projections.front().size());
}
void BM_CheckpointWrite(benchmark::State& state) { checkpoint_writes(state, false); }
void BM_CheckpointWriteBesideOpenConnection(benchmark::State& state) { checkpoint_writes(state, true); }

// The share of the JSON check of the projection in one checkpoint.
void BM_ProjectionCheck(benchmark::State& state) {
  const std::string projection = projection_of_size(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(store::parse_json_text("turn projection", projection).has_value());
}

BENCHMARK(BM_CheckpointWrite)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckpointWriteBesideOpenConnection)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProjectionCheck)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

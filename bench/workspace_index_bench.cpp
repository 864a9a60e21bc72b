// The workspace index of a generated 50,000-file project against `find`
// walking the same tree, in one run: the figure to read is the ratio of the
// two times (the index stops at 5,000 entries but lists, sorts and ranks
// every folder it enters; find lists names only).

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/child_run.h"
#include "projects/workspace_listing.h"

namespace {

namespace fs = std::filesystem;
using namespace mirevak;

struct GeneratedTree {
  fs::path root;

  GeneratedTree() {
    std::string pattern = (fs::temp_directory_path() / "mv-bench-tree-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    root = pattern;
    // 10 top folders (workflow folders among them) x 10 subfolders x 500 files.
    const char* tops[] = {"资产", "剧本", "分镜", "视频片段", "notes", "raw", "exports", "docs", "misc", ".mirevak"};
    for (const char* top : tops) {
      for (int sub = 0; sub < 10; ++sub) {
        const fs::path folder = root / top / ("part-" + std::to_string(sub));
        fs::create_directories(folder);
        for (int file = 0; file < 500; ++file) std::ofstream(folder / ("file-" + std::to_string(file) + ".txt"));
      }
    }
  }
  ~GeneratedTree() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

GeneratedTree& tree() {
  static GeneratedTree generated;
  return generated;
}

void BM_WorkspaceIndex(benchmark::State& state) {
  const fs::path root = tree().root;
  for (auto _ : state) {
    auto index = projects::collect_workspace_index(root);
    if (!index || index->size() != projects::kWorkspaceIndexLimit) state.SkipWithError("index failed");
    benchmark::DoNotOptimize(index);
  }
}
BENCHMARK(BM_WorkspaceIndex)->Unit(benchmark::kMillisecond);

// Every folder of the tree listed as the page lists one (each entry's
// metadata read, sorted): the whole 50,000 files, for a like-for-like
// comparison with find.
void BM_ListEveryFolder(benchmark::State& state) {
  const fs::path root = tree().root;
  for (auto _ : state) {
    std::size_t entries = 0;
    std::vector<std::optional<std::string>> pending{std::nullopt};
    while (!pending.empty()) {
      auto path = std::move(pending.back());
      pending.pop_back();
      auto listed = projects::list_workspace_entries(root, path);
      if (!listed) {
        state.SkipWithError("listing failed");
        break;
      }
      entries += listed->size();
      for (const auto& entry : *listed) {
        if (entry.isDir) pending.emplace_back(entry.path);
      }
    }
    benchmark::DoNotOptimize(entries);
  }
}
BENCHMARK(BM_ListEveryFolder)->Unit(benchmark::kMillisecond);

void BM_FindSameTree(benchmark::State& state) {
  const auto find = platform::find_program_on_path("find");
  if (!find) {
    state.SkipWithError("find is not installed");
    return;
  }
  platform::ChildRun run;
  run.program = *find;
  run.args = {tree().root.string()};
  for (auto _ : state) {
    auto output = platform::run_to_end(run);
    if (!output || output->exit_code != 0) state.SkipWithError("find failed");
    benchmark::DoNotOptimize(output);
  }
}
BENCHMARK(BM_FindSameTree)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

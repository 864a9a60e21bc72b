// The store as the page meets it: commands through the headless process,
// against raw SQLite in the same run.
//
//   AppendThroughHost     conversation_append_message, 1,000 requests sent at
//                         once and their answers read (target >= 2,000/s and
//                         within 3x of RawOpenInsertClose)
//   RawOpenInsertClose    the same rows by plain SQLite in the same write-
//                         ahead mode, each with its own open, insert, close
//   ListingMemory         the process's resident memory after ten full
//                         listings of a 100,000-message conversation
//                         (target < 300 MB), reported as the counter rss_mb
//                         (rss_before_mb: before the first listing)

#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "headless_process.h"
#include "store/database.h"

namespace {

using mirevak::bench::HeadlessProcess;
using mirevak::bench::make_home;
namespace fs = std::filesystem;

constexpr int kBatch = 1000;

void exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::string text = error ? error : "sqlite error";
    sqlite3_free(error);
    throw std::runtime_error(text);
  }
}

// A process whose database holds project "p" and conversation "c".
struct HostWithConversation {
  fs::path home = make_home();
  std::optional<HeadlessProcess> process;
  fs::path database = home / "mirevakvorn" / "mirevakvorn.sqlite";

  HostWithConversation() {
    process.emplace(home);
    process->write(R"({"id":0,"cmd":"project_list_conversations","args":{"projectId":"p"}})"
                   "\n");
    // Start-up events may come first.
    do process->read_lines(1);
    while (process->last_line().find(R"("id":0)") == std::string::npos);
    sqlite3* db = nullptr;
    sqlite3_open(database.c_str(), &db);
    sqlite3_busy_timeout(db, 5000);
    exec(db,
         "INSERT INTO projects (id, name, path, created_at, updated_at) VALUES ('p', 'P', '/p', 't', 't');"
         "INSERT INTO conversations (id, project_id, title, created_at, updated_at) VALUES ('c', 'p', 'C', 't', 't')");
    sqlite3_close(db);
  }
  ~HostWithConversation() {
    process.reset();
    fs::remove_all(home);
  }
};

std::string append(long id) {
  return R"({"id":)" + std::to_string(id) +
         R"(,"cmd":"conversation_append_message","args":{"conversationId":"c","role":"user","content":"message )" +
         std::to_string(id) +
         R"("}})"
         "\n";
}

void AppendThroughHost(benchmark::State& state) {
  HostWithConversation host;
  long id = 0;
  std::string batch;
  for (auto _ : state) {
    batch.clear();
    for (int i = 0; i < kBatch; ++i) batch += append(++id);
    host.process->write(batch);
    host.process->read_lines(kBatch);
  }
  if (host.process->last_line().find("\"ok\"") == std::string::npos)
    state.SkipWithError(("an append failed: " + host.process->last_line()).c_str());
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(AppendThroughHost)->UseRealTime()->Unit(benchmark::kMillisecond);

void RawOpenInsertClose(benchmark::State& state) {
  const fs::path home = make_home();
  const fs::path file = home / "raw.sqlite";
  if (!mirevak::store::Database::open_at(file)) throw std::runtime_error("no database");
  {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    exec(db,
         "INSERT INTO projects (id, name, path, created_at, updated_at) VALUES ('p', 'P', '/p', 't', 't');"
         "INSERT INTO conversations (id, project_id, title, created_at, updated_at) VALUES ('c', 'p', 'C', 't', 't')");
    sqlite3_close(db);
  }
  long id = 0;
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) {
      sqlite3* db = nullptr;
      sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
      exec(db, "PRAGMA synchronous = NORMAL");
      ++id;
      exec(db, "INSERT INTO messages (id, conversation_id, role, content, metadata_json, created_at) VALUES ('m" +
                   std::to_string(id) + "', 'c', 'user', 'message " + std::to_string(id) + "', '{}', 't')");
      sqlite3_close(db);
    }
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
  fs::remove_all(home);
}
BENCHMARK(RawOpenInsertClose)->UseRealTime()->Unit(benchmark::kMillisecond);

void ListingMemory(benchmark::State& state) {
  for (auto _ : state) {
    HostWithConversation host;
    {
      sqlite3* db = nullptr;
      sqlite3_open(host.database.c_str(), &db);
      sqlite3_busy_timeout(db, 5000);
      exec(db, "BEGIN");
      sqlite3_stmt* insert = nullptr;
      sqlite3_prepare_v2(db,
                         "INSERT INTO messages (id, conversation_id, role, content, metadata_json, created_at)"
                         " VALUES (?1, 'c', 'assistant', ?2, '{\"codexTaskId\":\"task\"}', ?3)",
                         -1, &insert, nullptr);
      const std::string content(160, 'x');
      for (int i = 0; i < 100'000; ++i) {
        const std::string id = "message-" + std::to_string(i);
        sqlite3_bind_text(insert, 1, id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, content.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 3, "2024-01-01T00:00:00Z", -1, SQLITE_STATIC);
        sqlite3_step(insert);
        sqlite3_reset(insert);
      }
      sqlite3_finalize(insert);
      exec(db, "COMMIT");
      sqlite3_close(db);
    }
    auto rss_mb = [&] { return static_cast<double>(mirevak::bench::resident_bytes(host.process->pid())) / 1e6; };
    state.counters["rss_before_mb"] = rss_mb();
    // Each figure is taken once the listing's answer is read and a trivial
    // request after it is answered too: the program writes answers in order,
    // so the listing is then done with, not still under way.
    auto settled_rss_mb = [&] {
      host.process->write(R"({"id":2,"cmd":"renderer_health_ping"})"
                          "\n");
      host.process->read_answer();
      return rss_mb();
    };
    for (int i = 0; i < 10; ++i) {
      host.process->write(R"({"id":1,"cmd":"conversation_list_messages","args":{"conversationId":"c"}})"
                          "\n");
      host.process->read_answer();
      if (i == 0) state.counters["rss_after_one_mb"] = settled_rss_mb();
    }
    state.counters["rss_mb"] = settled_rss_mb();
  }
}
BENCHMARK(ListingMemory)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();

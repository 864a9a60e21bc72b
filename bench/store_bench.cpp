// Message pages and chat submissions on a real database file.
//
// A conversation of 100,000 messages, stored as agent turns store them: each
// turn a user message and four messages of the agent, all carrying the turn's
// task id. Targets: a message page under 5 ms; a chat submission under 2 ms.
//
//   MessagePage_newest        the page the conversation opens with (count included)
//   MessagePage_older         a page in the middle, before a cursor (no count)
//   MessagePage_plain_*       the same with metadata "{}" everywhere (no widening)
//   MessagePageAnswer         the newest page of the plain conversation as the
//                             command answers it: the handle obtained as a
//                             command obtains it, the page read and its JSON
//                             text written (target <= 3x MessagePageRawSqlite)
//   MessagePageRawSqlite      the same queries through the SQLite C API on a
//                             connection of its own, statements prepared
//                             once, the rows written as JSON text
//   SubmitChatMessage/q/h     a new message whose turn starts now (q=0) or waits
//                             (q=1); h=1 while another connection stays open
//   SubmitChatMessage_repeat  the same client request id again
//
// Every store operation opens and closes its own connection. When it is the
// only connection, it first rebuilds the write-ahead log's index from the log,
// and now and then folds the log into the database file as it closes; h=1
// shows the cost without either.

#include <benchmark/benchmark.h>

#include <optional>
#include <stdexcept>
#include <string>

#include <sqlite3.h>

#include <fmt/format.h>

#include "bench_database.h"
#include "records/record.h"
#include "records/turn_inputs.h"
#include "store/chat_submission.h"
#include "store/database.h"
#include "store/message_commands.h"
#include "store/message_pages.h"
#include "store/transaction.h"

namespace {

using namespace mirevak;

constexpr int kMessages = 100'000;
constexpr int kMessagesPerTurn = 5;

std::string stamp(int i) {
  return fmt::format("2025-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}+00:00", 1 + i / 2'000'000 % 12, 1 + i / 80'000 % 28,
                     i / 3600 % 24, i / 60 % 60, i % 60, i % 1000);
}

using bench_support::check;

struct MessagesDatabase : bench_support::BenchDatabase {
  MessagesDatabase() {
    auto seeded = seed(
        "INSERT INTO projects (id, name, path, created_at, updated_at) VALUES ('p', 'P', '/p', 't', 't');"
        "INSERT INTO conversations (id, project_id, title, created_at, updated_at) VALUES ('turns', 'p', 'T', 't', 't');"
        "INSERT INTO conversations (id, project_id, title, created_at, updated_at) VALUES ('plain', 'p', 'P', 't', 't');"
        "INSERT INTO conversations (id, project_id, title, created_at, updated_at) VALUES ('submit', 'p', 'S', 't', 't');");
    fill("turns", true);
    fill("plain", false);
  }

  void fill(const std::string& conversation, bool with_tasks) {
    auto connection = store::open_connection(*database);
    auto tx = store::Transaction::begin(*connection);
    auto insert = connection->prepare(
        "INSERT INTO messages (id, conversation_id, role, content, metadata_json, created_at)"
        " VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    for (int i = 0; i < kMessages; ++i) {
      const int turn = i / kMessagesPerTurn;
      const bool user = i % kMessagesPerTurn == 0;
      std::string metadata = "{}";
      if (with_tasks) {
        metadata = user ? fmt::format(R"({{"codexAppServer":true,"codexTaskId":"codex-turn-req-{0}",)"
                                      R"("codexClientRequestId":"req-{0}","codexQueueStatus":"claimed",)"
                                      R"("attachments":[{{"name":"a.png","path":"/home/u/p/a.png"}}]}})",
                                      turn)
                        : fmt::format(R"({{"codexTaskId":"codex-turn-req-{}","codexItemId":"item-{}"}})", turn, i);
      }
      check(insert->bind_all(fmt::format("{}-{:06}", conversation, i), conversation, user ? "user" : "assistant",
                             "A message of ordinary length, a sentence or two of what was asked or answered.", metadata,
                             stamp(i)));
      check(insert->run());
      check(insert->reset());
    }
    check(tx->commit());
  }
};

MessagesDatabase& bench_database() {
  static MessagesDatabase database;
  return database;
}

void run_page(benchmark::State& state, const char* conversation, std::optional<records::MessageCursorRecord> cursor) {
  auto& db = bench_database();
  std::size_t size = 0;
  for (auto _ : state) {
    auto page = store::list_message_page(*db.database, conversation, cursor, 100);
    if (!page) state.SkipWithError(page.error().display().c_str());
    size = page->messages.size();
    benchmark::DoNotOptimize(page);
  }
  state.counters["messages"] = static_cast<double>(size);
}

void BM_MessagePage_newest(benchmark::State& state) { run_page(state, "turns", std::nullopt); }
void BM_MessagePage_older(benchmark::State& state) {
  // A cursor in the middle of a turn, so that the page is widened.
  const int i = kMessages / 2 + 2;
  run_page(state, "turns", records::MessageCursorRecord{stamp(i), fmt::format("turns-{:06}", i)});
}
void BM_MessagePage_plain_newest(benchmark::State& state) { run_page(state, "plain", std::nullopt); }
void BM_MessagePage_plain_older(benchmark::State& state) {
  const int i = kMessages / 2 + 2;
  run_page(state, "plain", records::MessageCursorRecord{stamp(i), fmt::format("plain-{:06}", i)});
}

void BM_MessagePageAnswer(benchmark::State& state) {
  auto& db = bench_database();
  const std::filesystem::path path = db.database->path();
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto database = store::Database::open_at(path);
    if (!database) state.SkipWithError(database.error().display().c_str());
    auto page = store::conversation_list_message_page(*database, "plain", std::nullopt, std::nullopt);
    if (!page) state.SkipWithError(page.error().display().c_str());
    std::string text = records::to_compact(*page);
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

// JSON text of a string, escaped as JSON needs.
void append_json_string(std::string& out, const unsigned char* text, int size) {
  out.push_back('"');
  for (int i = 0; i < size; ++i) {
    const unsigned char c = text[i];
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c < 0x20) {
      out += fmt::format("\\u{:04x}", c);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  out.push_back('"');
}

void BM_MessagePageRawSqlite(benchmark::State& state) {
  auto& db = bench_database();
  sqlite3* raw = nullptr;
  if (sqlite3_open_v2(db.database->file().c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
    throw std::runtime_error("open failed");
  auto prepare = [&](const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(raw, sql, -1, &stmt, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(raw));
    return stmt;
  };
  sqlite3_stmt* page = prepare(
      "SELECT id, conversation_id, role, content, metadata_json, created_at FROM messages WHERE conversation_id = ?1"
      " ORDER BY created_at DESC, id DESC LIMIT 100");
  sqlite3_stmt* before =
      prepare("SELECT EXISTS (SELECT 1 FROM messages WHERE conversation_id = ?1 AND (created_at, id) < (?2, ?3))");
  sqlite3_stmt* count = prepare("SELECT message_count FROM conversation_message_counts WHERE conversation_id = ?1");
  static constexpr const char* kKeys[] = {"id", "conversationId", "role", "content", "metadataJson", "createdAt"};
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::vector<std::string> rows;
    sqlite3_bind_text(page, 1, "plain", -1, SQLITE_STATIC);
    while (sqlite3_step(page) == SQLITE_ROW) {
      std::string row = "{";
      for (int i = 0; i < 6; ++i) {
        if (i > 0) row.push_back(',');
        row += fmt::format("\"{}\":", kKeys[i]);
        append_json_string(row, sqlite3_column_text(page, i), sqlite3_column_bytes(page, i));
      }
      row.push_back('}');
      rows.push_back(std::move(row));
    }
    sqlite3_reset(page);
    std::string text = "{\"messages\":[";
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
      if (it != rows.rbegin()) text.push_back(',');
      text += *it;
    }
    text += "],\"beforeCursor\":null,\"hasMore\":";
    sqlite3_bind_text(before, 1, "plain", -1, SQLITE_STATIC);
    sqlite3_bind_text(before, 2, "2025-01-01T00:00:00.000+00:00", -1, SQLITE_STATIC);
    sqlite3_bind_text(before, 3, "plain-050000", -1, SQLITE_STATIC);
    sqlite3_step(before);
    text += sqlite3_column_int(before, 0) ? "true" : "false";
    sqlite3_reset(before);
    sqlite3_bind_text(count, 1, "plain", -1, SQLITE_STATIC);
    sqlite3_step(count);
    text += fmt::format(",\"totalCount\":{}}}", sqlite3_column_int64(count, 0));
    sqlite3_reset(count);
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  for (sqlite3_stmt* stmt : {page, before, count}) sqlite3_finalize(stmt);
  sqlite3_close(raw);
}

records::CodexTurnSubmitInput submit_request(std::string client_request_id) {
  records::CodexTurnSubmitInput r;
  r.conversationId = "submit";
  r.content = "Draw the next storyboard frame in the same style as the last one.";
  r.attachments = {{.name = "ref.png", .path = "/home/u/project/ref.png", .mode = "external_reference"}};
  r.selectedSkills = {{.name = "draw", .path = "skills/draw/SKILL.md"}};
  r.clientRequestId = std::move(client_request_id);
  r.model = "gpt-x";
  r.modelConfig = records::CodexSelectedModelConfig{"openai", "GPT", "gpt-x", "https://api.example", "sk-bench"};
  return r;
}

void BM_SubmitChatMessage(benchmark::State& state) {
  auto& db = bench_database();
  const bool queued = state.range(0) != 0;
  std::optional<store::Connection> held;
  if (state.range(1) != 0) held.emplace(*store::open_connection(*db.database));
  static int counter = 0;
  for (auto _ : state) {
    auto outcome =
        store::submit_codex_message(*db.database, submit_request(fmt::format("bench-{}", ++counter)), queued);
    if (!outcome) state.SkipWithError(outcome.error().display().c_str());
    benchmark::DoNotOptimize(outcome);
  }
}

void BM_SubmitChatMessage_repeat(benchmark::State& state) {
  auto& db = bench_database();
  (void)store::submit_codex_message(*db.database, submit_request("bench-repeat"), true);
  for (auto _ : state) {
    auto outcome = store::submit_codex_message(*db.database, submit_request("bench-repeat"), true);
    if (!outcome) state.SkipWithError(outcome.error().display().c_str());
    benchmark::DoNotOptimize(outcome);
  }
}

}  // namespace

BENCHMARK(BM_MessagePage_newest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MessagePage_older)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MessagePage_plain_newest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MessagePage_plain_older)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MessagePageAnswer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MessagePageRawSqlite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SubmitChatMessage)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SubmitChatMessage_repeat)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

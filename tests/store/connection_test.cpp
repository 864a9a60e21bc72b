// The SQLite wrapper: binding, strict column reads, mapping rows, errors.

#include "store/connection.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "store_test_support.h"

namespace mirevak::store {
namespace {

using testing::must;

// Exercises the SQLite wrapper against a real file holding one scratch table whose columns differ
// in declared type. A test writes through execute or a prepared statement, then reads back through
// a mapper that receives a Row, so binding and reading are checked as a pair. Results carry their
// errors as values: must unwraps the ones that have to succeed, while the failing cases inspect
// the error itself. The fixture opens its connection before SetUp creates the table, and the
// temporary directory has to outlive that connection.
class ConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::exec(conn, "CREATE TABLE t (id INTEGER PRIMARY KEY, a, b TEXT, c REAL, d BLOB)"); }
  testing::TempDir dir;
  // Initialised from dir, so it has to stay declared below it. Members are destroyed in reverse
  // order, which also closes the connection before the directory goes.
  Connection conn = testing::raw_connection(dir.path() / "wrapper.sqlite");
};

TEST_F(ConnectionTest, BindsEachKindOfValueAndReadsItBack) {
  const std::optional<std::string> some = "opt";
  const std::optional<std::int64_t> none;
  const std::string owned = "owned";
  const Blob bytes{0, 1, 255};
  // The integer is -(2^53 + 1), which a double cannot hold: a detour through floating point would
  // give back -9007199254740992 and fail the exact comparison further down.
  EXPECT_EQ(must(conn.execute("INSERT INTO t (a, b, c, d) VALUES (?1, ?2, ?3, ?4)", std::int64_t{-9007199254740993},
                              std::string_view("view"), 2.5, bytes)),
            1);
  must(conn.execute("INSERT INTO t (a, b, c, d) VALUES (?1, ?2, ?3, ?4)", true, owned, 7, nullptr));
  // The literal goes into the BLOB column as text, because BLOB affinity converts nothing; the
  // typeof(d) check for row 3 relies on that.
  must(conn.execute("INSERT INTO t (a, b, c, d) VALUES (?1, ?2, ?3, ?4)", none, some, std::nullopt, "literal"));
  // A default string_view has a null data pointer, yet it must arrive as empty text and not as
  // NULL. Columns c and d are not named here and stay NULL.
  must(conn.execute("INSERT INTO t (a, b) VALUES (?1, ?2)", std::string(), std::string_view()));

  struct Read {
    std::string a_type;
    std::optional<std::string> b;
    std::optional<double> c;
  };
  // Column a is declared without a type, so SQLite applies no conversion and typeof reports the
  // kind that was really bound.
  auto rows = must(conn.query_all("SELECT typeof(a), b, c FROM t ORDER BY id", [](Row& r) {
    return Read{r.text(0), r.optional_text(1), r.optional_real(2)};
  }));
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].a_type, "integer");
  EXPECT_EQ(rows[0].b, "view");
  EXPECT_EQ(rows[0].c, 2.5);
  EXPECT_EQ(rows[1].a_type, "integer");  // a flag is stored as 0/1
  EXPECT_EQ(rows[1].b, "owned");
  EXPECT_EQ(rows[1].c, 7.0);  // REAL affinity, read as a real
  EXPECT_EQ(rows[2].a_type, "null");
  EXPECT_EQ(rows[2].b, "opt");
  EXPECT_EQ(rows[2].c, std::nullopt);
  EXPECT_EQ(rows[3].a_type, "text");  // an empty text is text, not NULL
  EXPECT_EQ(rows[3].b, "");

  EXPECT_EQ(must(conn.query_one("SELECT a FROM t WHERE id = 1", [](Row& r) { return r.int64(0); })), -9007199254740993);
  EXPECT_EQ(must(conn.query_one("SELECT d FROM t WHERE id = 1", [](Row& r) { return r.blob(0); })), bytes);
  EXPECT_EQ(must(conn.query_one("SELECT typeof(d) FROM t WHERE id = 3", [](Row& r) { return r.text(0); })), "text");
  EXPECT_EQ(must(conn.query_one("SELECT a FROM t WHERE id = 2", [](Row& r) { return r.flag(0); })), true);
}

TEST_F(ConnectionTest, TextWithEmbeddedNulAndMultibyteSurvives) {
  // The explicit length 6 counts a, NUL, b and the three bytes of one UTF-8 character. Without it
  // the constructor would stop at the NUL and leave just "a".
  const std::string text("a\0b\xE3\x80\x80", 6);
  must(conn.execute("INSERT INTO t (b) VALUES (?1)", text));
  EXPECT_EQ(must(conn.query_one("SELECT b FROM t", [](Row& r) { return r.text(0); })), text);
}

// Dynamic typing lets any column hold any kind; reads refuse the wrong one
// rather than converting it.
TEST_F(ConnectionTest, ReadsRefuseAnotherStorageClass) {
  // REAL affinity converts text that looks like a number. 'x' does not, so column c really holds
  // text for the reads below.
  testing::exec(conn, "INSERT INTO t (a, b, c) VALUES (42, NULL, 'x')");
  auto st = must(conn.prepare("SELECT a, b, c FROM t"));
  ASSERT_TRUE(must(st.step()));
  EXPECT_FALSE(st.text(0)) << "an integer read as text";
  EXPECT_FALSE(st.text(1)) << "NULL read as required text";
  EXPECT_FALSE(st.int64(2)) << "text read as an integer";
  EXPECT_FALSE(st.real(2)) << "text read as a real";
  EXPECT_FALSE(st.blob(0)) << "an integer read as a blob";
  EXPECT_FALSE(st.flag(1)) << "NULL read as a flag";
  EXPECT_FALSE(st.text(7)) << "a column that is not there";
  EXPECT_EQ(must(st.optional_text(1)), std::nullopt);
  auto error = st.text(0).error();
  EXPECT_EQ(error.kind, AppError::Kind::Sqlite);
  // The error names the column as well as failing, which is what makes a bad row traceable.
  EXPECT_NE(error.source.find("(a)"), std::string::npos) << error.source;
}

TEST_F(ConnectionTest, AFailedReadInAMapperFailsTheQuery) {
  testing::exec(conn, "INSERT INTO t (a, b) VALUES (1, NULL)");
  // The mapper does not check its own reads. The NULL in b has to surface as the error of the
  // whole query, not as a pair with an empty text in it.
  auto result = conn.query_one("SELECT a, b FROM t", [](Row& r) { return std::make_pair(r.int64(0), r.text(1)); });
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, AppError::Kind::Sqlite);

  // A mapper may answer a Result of its own.
  auto refused = conn.query_all("SELECT a FROM t", [](Row&) -> Result<int> { return fail(AppError::message("no")); });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), AppError::message("no"));
}

TEST_F(ConnectionTest, QueryOneAnswersNoneWithoutARow) {
  // Values to bind follow the mapper. Finding no row is a success holding nullopt, distinct from
  // an error.
  EXPECT_EQ(must(conn.query_one(
                "SELECT a FROM t WHERE id = ?1", [](Row& r) { return r.int64(0); }, 5)),
            std::nullopt);
}

TEST_F(ConnectionTest, ExecuteCountsChangedRows) {
  testing::exec(conn, "INSERT INTO t (a) VALUES (1); INSERT INTO t (a) VALUES (1); INSERT INTO t (a) VALUES (2)");
  // Two of the three rows have a = 1, so the count is 2. Matching nothing is a success with 0.
  EXPECT_EQ(must(conn.execute("UPDATE t SET b = 'x' WHERE a = ?1", 1)), 2);
  EXPECT_EQ(must(conn.execute("UPDATE t SET b = 'x' WHERE a = ?1", 3)), 0);
  // A statement that yields rows still runs to its end.
  EXPECT_TRUE(conn.execute("PRAGMA user_version = 3"));
  EXPECT_EQ(testing::user_version(conn), 3);
}

TEST_F(ConnectionTest, SqliteFailuresBecomeSqliteErrors) {
  struct Case {
    const char* sql;
    const char* message_part;
  };
  // In the third case both statements are valid by themselves. The refusal must come before the
  // first one runs, or the row count checked after the loop would be 1.
  for (const Case& c : {Case{"SELEC 1", "syntax error"}, Case{"INSERT INTO missing VALUES (1)", "no such table"},
                        Case{"INSERT INTO t (id) VALUES (1); INSERT INTO t (id) VALUES (2)", "more than one"}}) {
    auto result = conn.execute(c.sql);
    ASSERT_FALSE(result) << c.sql;
    EXPECT_EQ(result.error().kind, AppError::Kind::Sqlite) << c.sql;
    EXPECT_NE(result.error().display().find(c.message_part), std::string::npos) << result.error().display();
    EXPECT_TRUE(result.error().display().starts_with("SQLite 错误: "));
  }
  EXPECT_EQ(testing::single_text(conn, "SELECT count(*) FROM t"), "0") << "nothing of a refused script ran";

  testing::exec(conn, "INSERT INTO t (id) VALUES (1)");
  auto duplicate = conn.execute("INSERT INTO t (id) VALUES (?1)", 1);
  ASSERT_FALSE(duplicate);
  EXPECT_NE(duplicate.error().source.find("UNIQUE"), std::string::npos) << duplicate.error().source;
  // A trailing comment or semicolon is not a second statement.
  EXPECT_TRUE(conn.execute("SELECT 1; -- done\n"));
}

TEST_F(ConnectionTest, ARejectedBindFailsTheCall) {
  // The statement has one parameter and gets two values, so the second bind is out of range and
  // the call must not go on with the first alone.
  auto result = conn.execute("SELECT ?1", 1, 2);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, AppError::Kind::Sqlite);
}

TEST_F(ConnectionTest, AStatementRunsAgainAfterReset) {
  auto st = must(conn.prepare("INSERT INTO t (a) VALUES (?1)"));
  // SQLite refuses to bind to a statement that has been stepped and not reset, so the reset at the
  // end of a round is what lets the next bind_all succeed.
  for (int i = 0; i < 3; ++i) {
    must(st.bind_all(i));
    must(st.run());
    must(st.reset());
  }
  EXPECT_EQ(testing::column_texts(conn, "SELECT a FROM t ORDER BY id"), (std::vector<std::string>{"0", "1", "2"}));
}

}  // namespace
}  // namespace mirevak::store

/*
 * Moves real folder trees and checks that files, settings and project paths agree afterwards,
 * whether the move succeeds, is refused, fails part-way or is killed. The fixture saves the old
 * folder in the settings, and context() supplies recorders and a rename function that tests
 * replace to force a copy, a clash or a kill. Entries move first, then the project paths change,
 * then the setting is saved; a failure undoes the steps already done. A killed process cannot undo
 * anything, so the later tests go through the journal that finish_interrupted_workspace_move()
 * reads at the next start.
 */
#include "app/configuration/workspace_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/captured_log.h"
#include "app/configuration/workspace_move_journal.h"
#include "app/temp_home.h"
#include "base/fs.h"

namespace mirevak::app {
namespace {

namespace fs = std::filesystem;
using records::AppSettings;
using testing::read_text;
using testing::write_text;

// Logged once for each top-level entry that could not be renamed, so a tree with a, b and link
// gives three.
constexpr const char* kRenameWarning = "重命名工作目录内容失败，改用复制后删除。";

// One progress event as "phase completed/total current" ("-" for null).
std::string show(const WorkspaceDirMigrationProgress& p) {
  // Phase "moving" with 2 of 4 done and the entry "a" becomes "moving 2/4 a".
  return p.phase + " " + std::to_string(p.completedEntries) + "/" + std::to_string(p.totalEntries) + " " +
         p.currentEntry.value_or("-");
}

// An old workspace under a temporary root, the settings pointing at it, and
// recorders for the events and the project path rewrites.
class WorkspaceMoveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // With this unset and HOME redirected, default folders resolve under the temporary root and
    // not in the home of whoever runs the tests.
    env_.set("APP_TEST_HOME", std::nullopt);
    env_.set("HOME", (root_ / "home").string());
    AppSettings settings;
    // The old folder is only named here, not created. Tests that need it make it, and one depends
    // on its absence.
    settings.workspaceDir = old_dir().string();
    ASSERT_TRUE(settings_.write(settings));
  }

  fs::path old_dir() const { return root_ / "old"; }
  fs::path new_dir() const { return root_ / "new"; }

  // old/a/x, old/a/._inner, old/b, old/._junk, old/link -> "b"
  void make_old_tree() {
    // Names starting with "._" are passed over at the top level and not counted anywhere. That
    // leaves three entries to move (a, b, link) and a progress total of four (a, a/x, b, link).
    write_text(old_dir() / "a" / "x", "ax");
    write_text(old_dir() / "a" / "._inner", "mac");
    write_text(old_dir() / "b", "b");
    write_text(old_dir() / "._junk", "mac");
    // The target is relative, so the link works again once "b" stands beside it in the new folder.
    // The link itself has to move; following it would make a second copy of "b".
    fs::create_symlink("b", old_dir() / "link");
  }

  // The callbacks capture this fixture, so the context must not outlive it.
  WorkspaceMoveContext context(RenameFn rename = rename_no_replace) {
    return WorkspaceMoveContext{
        .settings = settings_,
        .migrate_project_paths = [this](const std::string& from, const std::string& to) -> Result<std::uint64_t> {
          // Recorded before the possible failure, so a refused rewrite is visible too. Only the
          // first call fails, and a rewrite back would succeed.
          rewrites_.emplace_back(from, to);
          if (!project_failure_.empty() && rewrites_.size() == 1) return fail(AppError::sqlite(project_failure_));
          // A fixed row count that comes back as the last member of the result. It is unrelated to
          // the number of entries moved.
          return 3;
        },
        .progress = [this](const WorkspaceDirMigrationProgress& p) { events_.push_back(show(p)); },
        .rename = std::move(rename),
    };
  }

  // Uses a store of its own, so the answer comes from the disk and not from the cache in
  // settings_.
  std::optional<std::string> saved_workspace() { return SettingsStore(settings_file_).load().workspaceDir; }

  // The order of these members matters: the settings path is built from root_, and the store from
  // that path.
  testing::TempDir root_;
  testing::ScopedEnv env_;
  fs::path settings_file_ = root_ / "config" / "settings.json";
  SettingsStore settings_{settings_file_};
  std::vector<std::string> events_;
  std::vector<std::pair<std::string, std::string>> rewrites_;
  std::string project_failure_;
};

// Two moves asked for at once run one after the other: the setting ends up
// naming the folder that holds the files, and the project paths follow the
// same two steps.
TEST_F(WorkspaceMoveTest, MovesAskedForAtOnceRunOneAfterTheOther) {
  make_old_tree();
  // Either thread may call the rewrite callback, so this test has its own guarded list; the
  // fixture's recorders take no lock.
  std::mutex mutex;
  std::vector<std::pair<std::string, std::string>> rewrites;
  const WorkspaceMoveContext shared{
      .settings = settings_,
      .migrate_project_paths = [&](const std::string& from, const std::string& to) -> Result<std::uint64_t> {
        std::lock_guard lock(mutex);
        rewrites.emplace_back(from, to);
        return 0;
      },
      .progress = {},
      .rename = rename_no_replace,
  };
  const fs::path first = root_ / "first";
  const fs::path second = root_ / "second";
  std::thread one([&] { EXPECT_TRUE(migrate_workspace_dir(first.string(), true, shared)); });
  std::thread two([&] { EXPECT_TRUE(migrate_workspace_dir(second.string(), true, shared)); });
  one.join();
  two.join();

  // Either move may go first, so the final folder is read from the settings and not assumed.
  const fs::path saved(saved_workspace().value_or(""));
  ASSERT_TRUE(saved == first || saved == second) << saved;
  EXPECT_EQ(read_text(saved / "a" / "x"), "ax");
  EXPECT_EQ(read_text(saved / "b"), "b");
  // If "first" wins, the rewrites are old to first and then first to second, and the setting ends
  // as second. The later move must read its starting folder after the earlier one has finished;
  // otherwise both would start from the old folder.
  ASSERT_EQ(rewrites.size(), 2u);
  EXPECT_EQ(rewrites[0].first, old_dir().string());
  EXPECT_EQ(rewrites[1].first, rewrites[0].second);
  EXPECT_EQ(rewrites[1].second, saved.string());
}

TEST_F(WorkspaceMoveTest, RefusalsChangeNothingAndSendNoEvents) {
  // Makes the "child" case name a folder that really exists, next to a plain file for the
  // "existing file" case.
  fs::create_directories(old_dir() / "inner");
  write_text(root_ / "file", "x");
  struct Case {
    const char* name;
    std::string new_path;
    bool migrate;
    std::string error;  // empty: accepted
  };
  // The trailing slash shows that folders are compared and not raw text. The empty path is refused
  // even when nothing is to move, since it is not absolute.
  const std::vector<Case> cases = {
      {"relative", "rel/dir", true, "无效输入: 工作目录必须是绝对路径"},
      {"empty", "", false, "无效输入: 工作目录必须是绝对路径"},
      {"same folder", old_dir().string(), true, "无效输入: 新旧工作目录不能互为父子目录"},
      {"same folder, trailing slash", old_dir().string() + "/", true, "无效输入: 新旧工作目录不能互为父子目录"},
      {"child", (old_dir() / "inner").string(), true, "无效输入: 新旧工作目录不能互为父子目录"},
      {"parent", root_.path().string(), true, "无效输入: 新旧工作目录不能互为父子目录"},
      {"existing file", (root_ / "file").string(), true, "无效输入: 工作目录不能指向已有文件"},
      // The same folder without moving: answered at once, settings not saved.
      {"same folder, no move", old_dir().string(), false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = migrate_workspace_dir(c.new_path, c.migrate, context());
    if (c.error.empty()) {
      ASSERT_TRUE(result) << result.error().display();
      EXPECT_EQ(*result, (WorkspaceDirMigrationResult{old_dir().string(), c.new_path, 0, 0}));
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().display(), c.error);
    }
    EXPECT_EQ(saved_workspace(), old_dir().string());
    // Not even "preparing" may be sent, so these checks have to come before the first event.
    EXPECT_TRUE(events_.empty());
    EXPECT_TRUE(rewrites_.empty());
  }
}

TEST_F(WorkspaceMoveTest, CanonicalPathsOfNestedFoldersAreRefusedToo) {
  fs::create_directories(old_dir());
  // Through this link, alias/sub lies inside the old folder although its text does not say so.
  // "sub" does not exist, so resolving the path has to cope with a missing last part.
  fs::create_symlink(old_dir(), root_ / "alias");
  auto result = migrate_workspace_dir((root_ / "alias" / "sub").string(), true, context());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().display(), "无效输入: 新旧工作目录不能互为父子目录");
  EXPECT_TRUE(events_.empty());
}

TEST_F(WorkspaceMoveTest, RenamesTopLevelEntriesAndReportsEachOne) {
  make_old_tree();
  auto result = migrate_workspace_dir(new_dir().string(), true, context());
  ASSERT_TRUE(result) << result.error().display();

  // The first 3 counts the entries a, b and link; the second is the row count from the rewrite
  // callback.
  EXPECT_EQ(*result, (WorkspaceDirMigrationResult{old_dir().string(), new_dir().string(), 3, 3}));
  // Renaming "a" settles the folder and a/x in one step, so the count jumps from 0 to 2 and no
  // event names a/x.
  EXPECT_EQ(events_, (std::vector<std::string>{"preparing 0/0 -", "moving 0/4 -", "moving 2/4 a", "moving 3/4 b",
                                               "moving 4/4 link", "completed 4/4 -"}));
  // "._" entries stay at the top level but travel inside a renamed folder.
  EXPECT_EQ(read_text(new_dir() / "a" / "x"), "ax");
  EXPECT_TRUE(fs::exists(new_dir() / "a" / "._inner"));
  EXPECT_EQ(fs::read_symlink(new_dir() / "link"), "b");
  EXPECT_TRUE(fs::exists(old_dir() / "._junk"));
  EXPECT_FALSE(fs::exists(old_dir() / "a"));
  EXPECT_EQ(rewrites_, (std::vector<std::pair<std::string, std::string>>{{old_dir().string(), new_dir().string()}}));
  EXPECT_EQ(saved_workspace(), new_dir().string());
  // The check before this one read the file; this one asks the running store, whose cache must
  // have followed.
  EXPECT_EQ(settings_.load().workspaceDir, new_dir().string());
}

TEST_F(WorkspaceMoveTest, AnotherFileSystemFallsBackToCopyThenDelete) {
  make_old_tree();
  testing::CapturedLog log(kSettingsLogTarget);
  // EXDEV is what rename reports between two file systems. This function touches nothing, so each
  // entry has to be copied and then deleted.
  auto cross_device = [](const fs::path&, const fs::path&) { return EXDEV; };

  auto result = migrate_workspace_dir(new_dir().string(), true, context(cross_device));
  ASSERT_TRUE(result) << result.error().display();

  EXPECT_EQ(result->movedEntries, 3u);
  // One tick per copied folder (before its contents), file and link.
  EXPECT_EQ(events_, (std::vector<std::string>{"preparing 0/0 -", "moving 0/4 -", "moving 1/4 a", "moving 2/4 a/x",
                                               "moving 3/4 b", "moving 4/4 link", "completed 4/4 -"}));
  EXPECT_EQ(log.count(kRenameWarning), 3u);
  EXPECT_EQ(read_text(new_dir() / "a" / "x"), "ax");
  EXPECT_FALSE(fs::exists(new_dir() / "a" / "._inner"));  // not copied...
  EXPECT_FALSE(fs::exists(old_dir() / "a"));              // ...and deleted with its source
  EXPECT_TRUE(fs::is_symlink(new_dir() / "link"));
  EXPECT_EQ(fs::read_symlink(new_dir() / "link"), "b");
  // symlink_status() looks at the link itself. Plain exists() would follow it, and as "b" has left
  // the old folder, a link left behind would pass for a missing one.
  EXPECT_FALSE(fs::exists(fs::symlink_status(old_dir() / "link")));
  EXPECT_EQ(saved_workspace(), new_dir().string());
}

TEST_F(WorkspaceMoveTest, NameTakenInTheNewFolderRefusesBeforeMoving) {
  make_old_tree();
  write_text(new_dir() / "b", "already here");
  auto result = migrate_workspace_dir(new_dir().string(), true, context());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().display(), "无效输入: 新工作目录已存在同名内容: " + (new_dir() / "b").string());
  // The clash is found after "preparing" and before the first "moving", so there is nothing to put
  // back.
  EXPECT_EQ(events_, std::vector<std::string>{"preparing 0/0 -"});
  EXPECT_TRUE(fs::exists(old_dir() / "a" / "x"));
  EXPECT_FALSE(fs::exists(new_dir() / "a"));
  EXPECT_EQ(saved_workspace(), old_dir().string());
}

TEST_F(WorkspaceMoveTest, NameTakenDuringTheMoveIsNeitherMergedNorDeleted) {
  make_old_tree();
  // Something appears at new/b between the check and the rename.
  auto racing = [this](const fs::path& from, const fs::path& to) {
    // The file appears after the move's own check has passed, so only a rename that refuses an
    // existing target can notice it. A plain rename would replace "theirs" without a word.
    if (from.filename() == "b") write_text(new_dir() / "b", "theirs");
    return rename_no_replace(from, to);
  };
  auto result = migrate_workspace_dir(new_dir().string(), true, context(racing));
  ASSERT_FALSE(result);
  // The same answer as for a clash found early, so the caller need not tell the two apart.
  EXPECT_EQ(result.error().display(), "无效输入: 新工作目录已存在同名内容: " + (new_dir() / "b").string());
  EXPECT_EQ(read_text(new_dir() / "b"), "theirs");
  EXPECT_EQ(read_text(old_dir() / "b"), "b");
  EXPECT_EQ(read_text(old_dir() / "a" / "x"), "ax");  // put back
  EXPECT_FALSE(fs::exists(new_dir() / "a"));
  EXPECT_EQ(saved_workspace(), old_dir().string());
}

TEST_F(WorkspaceMoveTest, FailedCopyPutsEarlierEntriesBack) {
  // "a" renames; "b" must be copied and holds a pipe, which cannot be copied.
  write_text(old_dir() / "a" / "x", "ax");
  // Stands beside the pipe so that part of "b" is already copied when the copy fails.
  write_text(old_dir() / "b" / "1", "b1");
  ASSERT_EQ(::mkfifo((old_dir() / "b" / "2-pipe").c_str(), 0600), 0);
  // Only "b" is treated as lying on another file system. "a" still gets the real rename, both on
  // the way out and when it is put back.
  auto b_cross_device = [](const fs::path& from, const fs::path& to) {
    return from.filename() == "b" ? EXDEV : rename_no_replace(from, to);
  };

  auto result = migrate_workspace_dir(new_dir().string(), true, context(b_cross_device));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, AppError::Kind::Io);
  // The error names the entry inside "b" that stopped the copy, not the top-level entry.
  EXPECT_EQ(result.error().path, (old_dir() / "b" / "2-pipe").string());

  EXPECT_EQ(read_text(old_dir() / "a" / "x"), "ax");
  EXPECT_EQ(read_text(old_dir() / "b" / "1"), "b1");
  EXPECT_TRUE(fs::is_fifo(old_dir() / "b" / "2-pipe"));
  // The half-made copy of "b" has to go as well; the new folder itself stays.
  EXPECT_TRUE(fs::is_empty(new_dir()));
  // The five are a, a/x, b, b/1 and b/2-pipe. Renaming "a" counts 2, the folder "b" makes 3 and
  // b/1 makes 4; the pipe fails before its tick.
  EXPECT_EQ(events_.back(), "moving 4/5 b/1");  // no "completed"
  EXPECT_TRUE(rewrites_.empty());
  EXPECT_EQ(saved_workspace(), old_dir().string());
}

TEST_F(WorkspaceMoveTest, DatabaseFailurePutsEntriesBackAndAnswersItsError) {
  make_old_tree();
  // Makes the first path rewrite fail, at a point where all entries are already in the new folder.
  project_failure_ = "disk I/O error";
  auto result = migrate_workspace_dir(new_dir().string(), true, context());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().display(), "SQLite 错误: disk I/O error");
  EXPECT_EQ(read_text(old_dir() / "a" / "x"), "ax");
  EXPECT_EQ(fs::read_symlink(old_dir() / "link"), "b");
  EXPECT_TRUE(fs::is_empty(new_dir()));
  // rfind() from position 0 matches only at the start of the text, so this says that the last
  // event does not begin with "completed".
  EXPECT_NE(events_.back().rfind("completed", 0), 0u);
  EXPECT_EQ(saved_workspace(), old_dir().string());
}

TEST_F(WorkspaceMoveTest, FailedSettingsSaveRewritesProjectsBackAndPutsEntriesBack) {
  // The store cannot write (a file stands where its folder should be), so the
  // old folder is the default one under the home folder.
  write_text(root_ / "blocker", "");
  SettingsStore broken(root_ / "blocker" / "settings.json");
  const fs::path old_default = root_ / "home" / "MirevakVorn" / "projects";
  write_text(old_default / "p" / "f", "f");
  WorkspaceMoveContext ctx = context();
  // Takes over the fixture's recorders but uses the store that cannot save. The journal path is
  // given explicitly, in a folder that can be written, so that saving the settings is the step
  // that fails.
  WorkspaceMoveContext broken_ctx{broken, ctx.migrate_project_paths, ctx.progress, ctx.rename,
                                  root_ / "config" / "workspace_move.json"};

  auto result = migrate_workspace_dir(new_dir().string(), true, broken_ctx);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, AppError::Kind::Io);
  // The second pair is the first with its ends swapped: the rows were already rewritten when the
  // save failed, so they are led back.
  EXPECT_EQ(rewrites_, (std::vector<std::pair<std::string, std::string>>{{old_default.string(), new_dir().string()},
                                                                         {new_dir().string(), old_default.string()}}));
  EXPECT_EQ(read_text(old_default / "p" / "f"), "f");
  EXPECT_TRUE(fs::is_empty(new_dir()));
  EXPECT_NE(events_.back().rfind("completed", 0), 0u);
}

// A missing old folder is no error. There is nothing to move and no "moving" event, but the rows
// and the setting still change, or the projects would go on naming the old folder.
TEST_F(WorkspaceMoveTest, MissingOldFolderStillRewritesProjectsAndSaves) {
  auto result = migrate_workspace_dir(new_dir().string(), true, context());
  ASSERT_TRUE(result) << result.error().display();
  EXPECT_EQ(*result, (WorkspaceDirMigrationResult{old_dir().string(), new_dir().string(), 0, 3}));
  EXPECT_EQ(events_, (std::vector<std::string>{"preparing 0/0 -", "completed 0/0 -"}));
  EXPECT_EQ(rewrites_.size(), 1u);
  EXPECT_EQ(saved_workspace(), new_dir().string());
}

TEST_F(WorkspaceMoveTest, EmptyOldFolderSendsAnEmptyMove) {
  fs::create_directories(old_dir());
  write_text(old_dir() / "._only", "mac");
  ASSERT_TRUE(migrate_workspace_dir(new_dir().string(), true, context()));
  // The folder exists and holds only a name that is passed over, so "moving 0/0" is sent. For a
  // missing folder that event is left out.
  EXPECT_EQ(events_, (std::vector<std::string>{"preparing 0/0 -", "moving 0/0 -", "completed 0/0 -"}));
}

TEST_F(WorkspaceMoveTest, WithoutMovingOnlyTheSettingChanges) {
  make_old_tree();
  const fs::path inside = old_dir() / "nested";  // nesting is fine when nothing moves
  auto result = migrate_workspace_dir(inside.string(), false, context());
  ASSERT_TRUE(result) << result.error().display();
  EXPECT_EQ(*result, (WorkspaceDirMigrationResult{old_dir().string(), inside.string(), 0, 0}));
  // The chosen folder is created even though nothing is put into it.
  EXPECT_TRUE(fs::is_directory(inside));
  EXPECT_TRUE(fs::exists(old_dir() / "a" / "x"));
  EXPECT_TRUE(events_.empty());
  // The files stay where they are, so the project paths must go on naming the old folder.
  EXPECT_TRUE(rewrites_.empty());
  EXPECT_EQ(saved_workspace(), inside.string());
}

TEST_F(WorkspaceMoveTest, RollbackStopsWhenTheOldPlaceIsTakenAgain) {
  write_text(new_dir() / "a", "moved");
  write_text(new_dir() / "b", "moved");
  // Putting "b" back would overwrite this file, so the rollback has to fail instead.
  write_text(old_dir() / "b", "someone else");
  // Listed in the order of the move. Undoing begins at the end, so "b" is tried before "a".
  const std::vector<MovedEntry> moved = {{old_dir() / "a", new_dir() / "a", 1}, {old_dir() / "b", new_dir() / "b", 1}};

  auto undone = rollback_moved_entries(moved, rename_no_replace);
  ASSERT_FALSE(undone);
  EXPECT_EQ(undone.error().display(), "无效输入: 回滚工作目录失败，原路径已存在: " + (old_dir() / "b").string());
  EXPECT_TRUE(fs::exists(new_dir() / "a"));  // walked backwards, stopped at "b"
}

// Project rows kept in a file, one path a line, so that a rewrite done by a
// process that is then killed stays visible.
class RowsFile {
 public:
  explicit RowsFile(fs::path file) : file_(std::move(file)) {}
  void write(const std::vector<std::string>& rows) {
    std::string text;
    for (const auto& row : rows) text += row + "\n";
    // Replaced in one step, so a process killed around this point leaves either the old rows or
    // the new ones, not a part of them.
    ASSERT_TRUE(base::atomic_write(file_, text));
  }
  std::vector<std::string> read() const {
    std::vector<std::string> rows;
    std::istringstream in(read_text(file_));
    for (std::string line; std::getline(in, line);) rows.push_back(line);
    return rows;
  }
  // Can be repeated: once the rows name the new folder, a second call with the same arguments
  // finds no match and returns 0. The next start needs this when the move was killed right after
  // the rewrite.
  Result<std::uint64_t> migrate(const std::string& from, const std::string& to) {
    std::vector<std::string> rows = read();
    std::uint64_t moved = 0;
    for (auto& row : rows) {
      // The added slash keeps neighbours out: from "/r/old", the row "/r/old/a" matches and
      // "/r/older/a" does not.
      if (!row.starts_with(from + "/")) continue;
      // The rest starts at the slash, so "/r/old/a" moved to "/r/new" becomes "/r/new" followed by
      // "/a".
      row = to + row.substr(from.size());
      ++moved;
    }
    write(rows);
    return moved;
  }

 private:
  fs::path file_;
};

// A move killed at any of these points is finished at the next start: the
// setting, the project rows and the files all name the new folder, nothing
// is lost or left in both places, and the next move works.
TEST_F(WorkspaceMoveTest, MoveKilledMidWayIsFinishedAtTheNextStart) {
  struct KillPoint {
    std::string name;
    bool cross_device;  // entries are copied and deleted instead of renamed
    int rename_call;    // killed when the move renames for this time (0: never)
    std::string event;  // killed when this progress is reported
    bool after_rows;    // killed once the project rows are rewritten
  };
  // With a/y added the total is 5: a, a/x, a/y, b and link. The second rename call belongs to the
  // second entry, so the first is complete by then. When copying, a rename is still tried first
  // for each entry, so there the second call means that the first entry was copied and its source
  // deleted.
  const std::vector<KillPoint> points = {
      {"before anything moved", false, 1, "", false},
      {"after the first entry was renamed", false, 2, "", false},
      {"half-way through copying an entry", true, 0, "moving 2/5 a/x", false},
      {"after a copied entry was deleted", true, 2, "", false},
      {"after the project rows were rewritten", false, 0, "", true},
      {"after the settings were saved", false, 0, "completed 5/5 -", false},
  };
  // Kept outside the folders that are cleared for each kill point.
  RowsFile rows(root_ / "rows.txt");
  for (const KillPoint& point : points) {
    SCOPED_TRACE(point.name);
    // "third" is cleared too, because the last move of the previous round filled it.
    for (const auto& dir : {old_dir(), new_dir(), root_ / "third"}) fs::remove_all(dir);
    make_old_tree();
    write_text(old_dir() / "a" / "y", "ay");
    AppSettings settings;
    settings.workspaceDir = old_dir().string();
    ASSERT_TRUE(SettingsStore(settings_file_).write(settings));
    rows.write({(old_dir() / "a").string(), (old_dir() / "b").string()});

    // Shared, so that copies of the rename callback count on the same number.
    auto renames = std::make_shared<int>(0);
    const WorkspaceMoveContext killed{
        .settings = settings_,
        .migrate_project_paths = [&](const std::string& from, const std::string& to) -> Result<std::uint64_t> {
          auto moved = rows.migrate(from, to);
          // The rows are on disk, but the move has not yet heard of it. The next start therefore
          // cannot know that this step was done and has to cope with doing it again.
          if (point.after_rows) std::raise(SIGKILL);
          return moved;
        },
        .progress =
            [&](const WorkspaceDirMigrationProgress& p) {
              if (show(p) == point.event) std::raise(SIGKILL);
            },
        .rename =
            [&, renames](const fs::path& from, const fs::path& to) {
              // Counted before the comparison, so the process dies on entering the chosen call,
              // with that entry not yet renamed. The count starts at 1, so 0 is not reached.
              if (++*renames == point.rename_call) std::raise(SIGKILL);
              return point.cross_device ? EXDEV : rename_no_replace(from, to);
            },
    };
    // The move runs in a child process and SIGKILL cannot be caught, so no rollback or destructor
    // runs. Only what the child left on disk reaches the checks below.
    EXPECT_EXIT(migrate_workspace_dir(new_dir().string(), true, killed), ::testing::KilledBySignal(SIGKILL), "");

    // The next start, with a settings cache of its own.
    SettingsStore restarted(settings_file_);
    const WorkspaceMoveContext next_start{
        .settings = restarted,
        .migrate_project_paths = [&](const std::string& from, const std::string& to) { return rows.migrate(from, to); },
        .progress = {},
        .rename = rename_no_replace,
    };
    // Uses the real rename even where the killed move was copying, so a half-copied entry has to
    // be completed from what the disk and the journal say.
    ASSERT_TRUE(finish_interrupted_workspace_move(next_start));

    EXPECT_EQ(restarted.load().workspaceDir, new_dir().string());
    // Exactly these two rows: a repeated rewrite must not change a path twice or lose one.
    EXPECT_EQ(rows.read(), (std::vector<std::string>{(new_dir() / "a").string(), (new_dir() / "b").string()}));
    EXPECT_EQ(read_text(new_dir() / "a" / "x"), "ax");
    EXPECT_EQ(read_text(new_dir() / "a" / "y"), "ay");
    EXPECT_EQ(read_text(new_dir() / "b"), "b");
    EXPECT_EQ(fs::read_symlink(new_dir() / "link"), "b");
    // Checked by name, because "._junk" rightly stays in the old folder. As the link's target is
    // gone, its own status is asked.
    for (const char* name : {"a", "b", "link"}) EXPECT_FALSE(fs::exists(fs::symlink_status(old_dir() / name))) << name;
    // A journal left behind would make a later start take up the finished move again.
    EXPECT_FALSE(fs::exists(workspace_move_journal_path(next_start)));

    // The next move starts from where the files are.
    auto again = migrate_workspace_dir((root_ / "third").string(), true, next_start);
    ASSERT_TRUE(again) << again.error().display();
    EXPECT_EQ(again->movedEntries, 3u);
    EXPECT_EQ(read_text(root_ / "third" / "a" / "y"), "ay");
    EXPECT_EQ(rows.read(),
              (std::vector<std::string>{(root_ / "third" / "a").string(), (root_ / "third" / "b").string()}));
  }
}

// A journal this program would not have written is left as it is and
// logged: nothing is moved, deleted or written into the settings or the
// project rows, however its steps read.
TEST_F(WorkspaceMoveTest, AJournalTheMoveWouldNotHaveWrittenIsLeftAlone) {
  const fs::path foreign = root_ / "user-folder";
  // The same names in the old, the new and a foreign folder: any step taken
  // on them would delete or move one.
  for (const auto& dir : {old_dir(), new_dir(), foreign}) write_text(dir / "a" / "x", "kept");
  const std::string old_text = old_dir().string(), new_text = new_dir().string();
  // Most of the faulty journals carry a matching folder record, so that a refusal comes from the
  // flaw their name states and not from a wrong record.
  const auto new_id = folder_id(new_dir());
  const auto entries = journal_entries_of({"a"});
  // The old folder and the new one reached through links: by text they are
  // apart, and each passes every other check.
  const fs::path alias = old_dir().parent_path() / "alias", up = old_dir().parent_path() / "up";
  // "alias" leads to the old folder itself and "up" to its parent, so up/old reaches the same
  // folder with the link one level higher.
  fs::create_directory_symlink(old_dir(), alias);
  fs::create_directory_symlink(old_dir().parent_path(), up);
  const std::string alias_text = alias.string(), under_linked = (up / "old").string();
  // Paths that end up in the old folder carry that folder's record, so comparing records alone
  // would let them pass.
  const auto old_id = folder_id(old_dir());
  struct Case {
    const char* name;
    WorkspaceMoveJournal journal;
    std::string saved = {};  // the settings' folder, when not the old one as it is
  };
  // The number after the entries is an index into them: with "a" as the single entry, 1 is already
  // past the end in a copy step. The disguised old folder is tried with "copy" and with "remove",
  // since either step would work on source and target as if they were two folders when they are
  // one.
  const Case cases[] = {
      {"a relative new folder", {old_text, "new", entries, 0, "rename", new_id}},
      {"an empty new folder", {old_text, "", {}, 0, "projects", new_id}},
      {"a relative old folder", {"old", new_text, entries, 0, "copy", new_id}},
      {"a new folder with \"..\"", {old_text, new_text + "/../new", entries, 0, "copy", new_id}},
      {"a foreign old folder in a remove step", {foreign.string(), new_text, entries, 0, "remove", new_id}},
      {"a foreign new folder in a copy step", {old_text, foreign.string(), entries, 0, "copy", new_id}},
      {"no record of the new folder", {old_text, new_text, entries, 0, "copy", std::nullopt}},
      {"folders in one another", {old_text, old_text + "/inner", entries, 0, "rename", new_id}},
      {"a link to the old folder, copy step", {old_text, alias_text, entries, 0, "copy", old_id}},
      {"a link to the old folder, remove step", {old_text, alias_text, entries, 0, "remove", old_id}},
      {"the old folder under a linked parent, copy step", {old_text, under_linked, entries, 0, "copy", old_id}},
      {"the old folder under a linked parent, remove step", {old_text, under_linked, entries, 0, "remove", old_id}},
      {"the old folder with a trailing slash", {old_text, old_text + "/", entries, 0, "copy", old_id}},
      {"the new folder through a linked parent", {old_text, (up / "new").string(), entries, 0, "copy", new_id}},
      // The settings may name the old folder through a link; the new one is
      // then the same folder by a path without one, apart only by text.
      {"the old folder named through a link, copy step",
       {alias_text, old_text, entries, 0, "copy", old_id},
       alias_text},
      {"the old folder named through a link, remove step",
       {alias_text, old_text, entries, 0, "remove", old_id},
       alias_text},
      {"an entry past the last", {old_text, new_text, entries, 1, "copy", new_id}},
      {"the last step before the entries moved", {old_text, new_text, entries, 0, "projects", new_id}},
      {"an unknown step", {old_text, new_text, entries, 0, "delete", new_id}},
      {"an entry that is a path", {old_text, new_text, journal_entries_of({"../user-folder"}), 0, "copy", new_id}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // In the two cases that set their own folder, the settings and the journal agree on the link.
    // The refusal then has to come from both paths leading to one folder.
    const std::string saved = c.saved.empty() ? old_text : c.saved;
    AppSettings settings;
    settings.workspaceDir = saved;
    ASSERT_TRUE(settings_.write(settings));
    const fs::path file = workspace_move_journal_path(context());
    ASSERT_TRUE(write_workspace_move_journal(file, c.journal));
    // Read back after writing, so the later comparison is with the exact bytes on disk.
    const std::string written = read_text(file);

    testing::CapturedLog log(kSettingsLogTarget);
    // Leaving a journal alone still counts as success, so the start goes on; the single log
    // message is the only sign of it.
    ASSERT_TRUE(finish_interrupted_workspace_move(context()));

    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_NE(log.messages()[0].find("left as it is"), std::string::npos) << log.messages()[0];
    EXPECT_EQ(read_text(file), written);
    EXPECT_EQ(saved_workspace(), saved);
    EXPECT_TRUE(rewrites_.empty());
    // All three copies have to survive, as a wrong step could delete a source or clear a target.
    for (const auto& dir : {old_dir(), new_dir(), foreign}) EXPECT_EQ(read_text(dir / "a" / "x"), "kept") << dir;
  }
}

TEST(WorkspaceDirTest, DefaultFolderPrefersSettingThenExistingLowerCaseFolder) {
  const testing::TempDir root;
  testing::ScopedEnv env;
  env.set("APP_TEST_HOME", std::nullopt);
  env.set("HOME", root.path().string());

  AppSettings settings;
  EXPECT_EQ(default_workspace_dir(settings), root / "MirevakVorn" / "projects");
  // A space and an ideographic space. Both count as blank, so the setting is treated as absent.
  settings.workspaceDir = " \u3000";
  EXPECT_EQ(default_workspace_dir(settings), root / "MirevakVorn" / "projects");
  // On a case-sensitive file system this is a different folder from the default, and its mere
  // existence changes the answer.
  fs::create_directories(root / "mirevakvorn" / "projects");
  EXPECT_EQ(default_workspace_dir(settings), root / "mirevakvorn" / "projects");
  // The spaces around the path are cut off, and the setting wins over the lower-case folder that
  // now exists.
  settings.workspaceDir = "  /srv/work ";
  EXPECT_EQ(default_workspace_dir(settings), fs::path("/srv/work"));
}

TEST(WorkspaceDirTest, ProgressEventCarriesNullWhenThereIsNoEntry) {
  std::vector<std::pair<std::string, std::string>> sent;
  // The sink can be called without a move. It turns a progress record into an event name and a
  // JSON payload, which the lambda stores as text.
  auto sink = emit_workspace_migration_progress(
      [&](std::string_view event, const Json& payload) { sent.emplace_back(event, json::dump_compact(payload)); });
  sink({"moving", 1, 2, std::nullopt});
  sink({"moving", 2, 2, "a/b"});
  // The entry is sent as null and not left out, so both events have the same four members.
  EXPECT_EQ(sent, (std::vector<std::pair<std::string, std::string>>{
                      {"workspace-dir-migration-progress",
                       R"({"phase":"moving","completedEntries":1,"totalEntries":2,"currentEntry":null})"},
                      {"workspace-dir-migration-progress",
                       R"({"phase":"moving","completedEntries":2,"totalEntries":2,"currentEntry":"a/b"})"}}));
}

}  // namespace
}  // namespace mirevak::app

/*
 * Checks the directory tree through which turns share a limited number of concurrency slots. An
 * instance directory is created under the config folder, and ConcurrencyInstanceDir keeps that one
 * result for the process while handing out a fresh owner for each turn. Root, directory and owner
 * then go to the child environment and, at the end of a turn, to the release of its slots; on_exit
 * removes the whole instance. Both deletions refuse a directory outside the root, with the same
 * text the verification gives.
 */
#include "app/shell/global_concurrency.h"

#include <unistd.h>

#include <regex>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/captured_log.h"
#include "app/shell/hooks.h"
#include "app/temp_home.h"

namespace mirevak::app {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing::write_text;

// Shared by the verification, release and exit tests: each path must end in this same refusal.
constexpr const char* kRefused = "拒绝清理非 MirevakVorn 管理的并发目录";

// Twenty draws, because a token that lost its leading zeros would be too short only about once in
// 16 draws; twenty catch that with a chance of roughly 72%.
TEST(ConcurrencyToken, SixteenLowerCaseHexDigits) {
  const std::regex hex("[0-9a-f]{16}");
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(std::regex_match(concurrency_random_token(), hex));
  EXPECT_NE(concurrency_random_token(), concurrency_random_token());
}

TEST(ConcurrencyInstanceDirTest, EachInstanceGetsItsOwnDirectoryUnderTheRoot) {
  const testing::TempDir config;
  auto a = create_concurrency_instance_dir(config.path());
  auto b = create_concurrency_instance_dir(config.path());
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->root, config.path() / "runtime" / "concurrency");
  EXPECT_EQ(a->dir.parent_path(), a->root);
  EXPECT_NE(a->dir, b->dir);
  // Both instances carry the same process id, so the random token alone keeps their names apart.
  const std::regex name("instance-" + std::to_string(::getpid()) + "-[0-9a-f]{16}");
  EXPECT_TRUE(std::regex_match(a->dir.filename().string(), name)) << a->dir;
  EXPECT_TRUE(fs::is_directory(a->dir));
}

// With a token source that repeats itself, the first call takes the name and every later attempt
// collides. The counter is reset in between, so the 4 counts only the second call's attempts, one
// token each.
TEST(ConcurrencyInstanceDirTest, GivesUpAfterFourTakenNames) {
  const testing::TempDir config;
  int tokens = 0;
  auto same = [&] {
    ++tokens;
    return std::string("00000000000000aa");
  };
  ASSERT_TRUE(create_concurrency_instance_dir(config.path(), same));
  tokens = 0;
  auto again = create_concurrency_instance_dir(config.path(), same);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().display(), "创建全局并发实例目录失败：随机目录连续冲突");
  EXPECT_EQ(tokens, 4);
}

// The config path is a file, so the root below it cannot be created. The path is resolved once, on
// the first owner_id, and the failure is stored: the second call returns the same error without
// trying again.
TEST(ConcurrencyInstanceDirTest, FailedCreationIsKeptAndNotRetried) {
  const testing::TempDir tmp;
  write_text(tmp / "config", "a file where the folder should be");
  int resolved = 0;
  ConcurrencyInstanceDir instance([&] {
    ++resolved;
    return tmp / "config";
  });
  // Before first use there is no result at all, which differs from a stored failure: on_exit
  // ignores the former and reports the latter.
  EXPECT_EQ(instance.requested(), std::nullopt);
  auto first = instance.owner_id();
  auto second = instance.owner_id();
  ASSERT_FALSE(first);
  EXPECT_THAT(first.error().display(), StartsWith("创建全局并发根目录失败 " + (tmp / "config").string()));
  EXPECT_EQ(second.error(), first.error());
  EXPECT_EQ(resolved, 1);
  ASSERT_TRUE(instance.requested());
  EXPECT_FALSE(*instance.requested());
}

TEST(ConcurrencyInstanceDirTest, OwnerIdsNameProcessTimeAndAFreshToken) {
  const testing::TempDir config;
  // A fixed clock makes the middle of the owner predictable: 1765432100123 milliseconds appear in
  // it unchanged.
  base::FakeClock clock(base::from_unix_millis(1'765'432'100'123));
  ConcurrencyInstanceDir instance([&] { return config.path(); }, concurrency_random_token, clock);
  auto a = instance.owner_id();
  auto b = instance.owner_id();
  ASSERT_TRUE(a && b);
  const std::regex form("turn-" + std::to_string(::getpid()) + "-1765432100123-[0-9a-f]{16}");
  EXPECT_TRUE(std::regex_match(a->owner, form)) << a->owner;
  EXPECT_NE(a->owner, b->owner);
  EXPECT_EQ(a->instance_dir, b->instance_dir) << "one instance directory per process";
  EXPECT_EQ(a->instance_dir, instance.get()->dir);

  // The order of the variables is checked too. The limit of 50 means slots 0 to 49, which is why
  // the release test treats slot 50 as out of range.
  auto env = concurrency_child_environment(*a);
  ASSERT_EQ(env.size(), 3u);
  EXPECT_EQ(env[0], std::make_pair(std::string("MIREVAK_GLOBAL_CONCURRENCY_DIR"), a->instance_dir.string()));
  EXPECT_EQ(env[1], std::make_pair(std::string("MIREVAK_GLOBAL_CONCURRENCY_LIMIT"), std::string("50")));
  EXPECT_EQ(env[2], std::make_pair(std::string("MIREVAK_GLOBAL_CONCURRENCY_OWNER"), a->owner));
}

// Gives each test a real instance under config_, and outside_ as a separate tree to act as link
// target or foreign directory.
class ConcurrencyDirs : public ::testing::Test {
 protected:
  void SetUp() override {
    auto made = create_concurrency_instance_dir(config_.path());
    ASSERT_TRUE(made);
    instance_ = *made;
  }
  fs::path slot(int n) const { return instance_.dir / ("slot-" + std::to_string(n)); }
  // The owner is pasted in unescaped, so it must hold no quotes or backslashes.
  void lease(int n, const std::string& owner) {
    write_text(slot(n) / "lease.json", "{\"owner\":\"" + owner + "\",\"pid\":1}");
  }

  testing::TempDir config_;
  testing::TempDir outside_;
  ConcurrencyInstance instance_;
};

// A path is accepted when it resolves to a direct child of the root that is named "instance-..."
// and is not itself a link. A trailing slash or a detour through ".." does no harm.
TEST_F(ConcurrencyDirs, VerificationAcceptsOnlyRealInstanceDirectoriesInTheRoot) {
  fs::create_directories(outside_ / "instance-1-elsewhere");
  fs::create_directories(instance_.root / "other");
  // This link leads to the valid instance and is still refused: being a link is enough, wherever
  // it points.
  fs::create_symlink(instance_.dir, instance_.root / "instance-2-link");
  fs::create_symlink(outside_.path(), instance_.root / "instance-3-out");
  fs::create_directories(instance_.root / "instance-4" / "instance-5");
  fs::create_directories(instance_.root / "instance-\xff");  // not text

  struct Case {
    fs::path dir;
    const char* expected;  // nullptr = accepted
  };
  const Case cases[] = {
      {instance_.dir, nullptr},
      {instance_.dir.string() + "/", nullptr},
      {instance_.root / "sub" / ".." / instance_.dir.filename(), nullptr},
      {outside_ / "instance-1-elsewhere", kRefused},
      {instance_.root / "other", kRefused},
      {instance_.root / "instance-2-link", kRefused},
      {instance_.root / "instance-3-out", kRefused},
      {instance_.root / "instance-4" / "instance-5", kRefused},
      {instance_.root / "instance-\xff", kRefused},
      {instance_.root, kRefused},
  };
  // The table only holds paths, so "sub" can be made this late, but it must exist before the loop:
  // "sub/.." cannot be resolved through a missing directory.
  fs::create_directories(instance_.root / "sub");
  for (const auto& c : cases) {
    auto verdict = verify_concurrency_instance_dir(instance_.root, c.dir);
    if (c.expected)
      EXPECT_EQ(verdict ? "accepted" : verdict.error().display(), c.expected) << c.dir;
    else
      EXPECT_TRUE(verdict) << c.dir << ": " << verdict.error().display();
  }

  // A path that does not exist gets an error about resolving, not the refusal. The second call
  // passes a valid instance, so only the root can be at fault.
  auto missing = verify_concurrency_instance_dir(instance_.root, instance_.root / "instance-9");
  ASSERT_FALSE(missing);
  EXPECT_THAT(missing.error().display(),
              StartsWith("解析全局并发实例目录失败 " + (instance_.root / "instance-9").string() + ": "));
  auto no_root = verify_concurrency_instance_dir(outside_ / "none", instance_.dir);
  ASSERT_FALSE(no_root);
  EXPECT_THAT(no_root.error().display(), StartsWith("解析全局并发根目录失败 "));
}

// The owner must match byte for byte, and only slots within the limit are looked at: 3, 7 and 11
// go, while 50 stays although its owner matches.
TEST_F(ConcurrencyDirs, ReleaseRemovesExactlyTheTurnsOwnSlots) {
  const std::string mine = "turn-1-2-aaaaaaaaaaaaaaaa";
  lease(3, mine);
  lease(7, mine);
  lease(5, "turn-1-2-bbbbbbbbbbbbbbbb");
  lease(6, mine + " ");  // same prefix, other bytes
  lease(50, mine);       // beyond the limit
  write_text(slot(9) / "lease.json", "{not json");
  lease(11, mine);  // a later slot after the broken one
  testing::CapturedLog log(kConcurrencyLogTarget);

  release_turn_concurrency_slots({instance_.root, instance_.dir, mine});

  EXPECT_FALSE(fs::exists(slot(3)));
  EXPECT_FALSE(fs::exists(slot(7)));
  EXPECT_FALSE(fs::exists(slot(11)));
  EXPECT_TRUE(fs::exists(slot(5)));
  EXPECT_TRUE(fs::exists(slot(6)));
  EXPECT_TRUE(fs::exists(slot(9)));
  EXPECT_TRUE(fs::exists(slot(50)));
  EXPECT_EQ(log.count("解析全局并发槽位失败 " + (slot(9) / "lease.json").string() + ": "), 1u);
  // One record in total: free slots and slots of other owners are passed over silently, and only
  // the broken lease is logged.
  EXPECT_EQ(log.records().size(), 1u);
}

// The lease outside names this very owner, so the owner check would let it through; what protects
// it is that neither a linked slot nor a linked lease is read. Each of the two logs one failed
// read.
TEST_F(ConcurrencyDirs, ReleaseNeverFollowsLinksOutOfTheInstance) {
  const std::string mine = "turn-1-2-aaaaaaaaaaaaaaaa";
  write_text(outside_ / "victim" / "lease.json", "{\"owner\":\"" + mine + "\"}");
  write_text(outside_ / "victim" / "keep.txt", "data");
  fs::create_symlink(outside_ / "victim", slot(1));  // the slot is a link
  fs::create_directories(slot(2));
  fs::create_symlink(outside_ / "victim" / "lease.json", slot(2) / "lease.json");  // the lease is a link
  testing::CapturedLog log(kConcurrencyLogTarget);

  release_turn_concurrency_slots({instance_.root, instance_.dir, mine});

  EXPECT_TRUE(fs::exists(outside_ / "victim" / "keep.txt"));
  EXPECT_TRUE(fs::exists(outside_ / "victim" / "lease.json"));
  EXPECT_EQ(log.count("读取全局并发槽位失败 "), 2u);
}

// Slot and owner both match here, so only the check of the directory stops the deletion. It ends
// the whole release with a single message.
TEST_F(ConcurrencyDirs, ReleaseInAForeignDirectoryDeletesNothing) {
  const std::string mine = "turn-1-2-aaaaaaaaaaaaaaaa";
  write_text(outside_ / "instance-1-x" / "slot-0" / "lease.json", "{\"owner\":\"" + mine + "\"}");
  testing::CapturedLog log(kConcurrencyLogTarget);
  release_turn_concurrency_slots({instance_.root, outside_ / "instance-1-x", mine});
  EXPECT_TRUE(fs::exists(outside_ / "instance-1-x" / "slot-0" / "lease.json"));
  EXPECT_THAT(log.messages(), ::testing::ElementsAre(std::string("清理 Codex turn 全局并发槽位失败: ") + kRefused));
}

TEST_F(ConcurrencyDirs, ExitRemovesTheInstanceButNothingItLinksTo) {
  write_text(outside_ / "keep.txt", "data");
  lease(0, "someone");
  // A removal that followed this link would empty outside_; deleting the link itself leaves
  // keep.txt in place. The root stays as well, since other instances live beside this one.
  fs::create_symlink(outside_.path(), slot(0) / "link");
  testing::CapturedLog log(kAppLogTarget);

  on_exit(Result<ConcurrencyInstance>(instance_));
  EXPECT_FALSE(fs::exists(instance_.dir));
  EXPECT_TRUE(fs::exists(outside_ / "keep.txt"));
  EXPECT_TRUE(fs::exists(instance_.root));

  on_exit(std::nullopt);  // never requested: nothing
  EXPECT_EQ(log.records().size(), 0u);
}

// A stored creation error and a refused directory both come out as log messages behind the same
// prefix, and the foreign directory is left standing.
TEST_F(ConcurrencyDirs, ExitReportsFailedCreationAndRefusals) {
  testing::CapturedLog log(kAppLogTarget);
  on_exit(Result<ConcurrencyInstance>(fail(AppError::message("创建全局并发根目录失败 /x: boom"))));
  fs::create_directories(outside_ / "instance-1-x");
  on_exit(Result<ConcurrencyInstance>(ConcurrencyInstance{instance_.root, outside_ / "instance-1-x"}));
  EXPECT_THAT(log.messages(),
              ::testing::ElementsAre("清理当前 MirevakVorn 全局并发实例失败: 创建全局并发根目录失败 /x: boom",
                                     std::string("清理当前 MirevakVorn 全局并发实例失败: ") + kRefused));
  EXPECT_TRUE(fs::exists(outside_ / "instance-1-x"));
}

}  // namespace
}  // namespace mirevak::app

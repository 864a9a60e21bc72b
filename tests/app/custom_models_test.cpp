#include "app/configuration/custom_models.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <thread>
#include <vector>

#include "app/temp_home.h"

namespace mirevak::app {
namespace {

namespace fs = std::filesystem;
using records::CustomModelConfig;
using testing::read_text;
using testing::write_text;

CustomModelConfig model(std::string provider, std::string model_name, std::string id = "") {
  CustomModelConfig m;
  m.id = std::move(id);
  m.provider = std::move(provider);
  m.apiKey = "sk-test";
  m.baseUrl = "https://api.example.com/v1";
  m.modelName = std::move(model_name);
  return m;
}

std::vector<std::string> ids_of(const fs::path& file) {
  const auto models = load_custom_models(file);
  EXPECT_TRUE(models);
  std::vector<std::string> ids;
  if (models) {
    for (const auto& m : *models) ids.push_back(m.id);
  }
  return ids;
}

class CustomModelsTest : public ::testing::Test {
 protected:
  fs::path file() const { return dir_ / "models.json"; }
  testing::TempDir dir_;
};

TEST(CustomModelSlugTest, KeepsAsciiLettersAndDigitsAndFoldsTheRestIntoHyphens) {
  struct Case {
    const char* provider;
    const char* model_name;
    const char* slug;
  };
  const std::vector<Case> cases = {
      {"OpenAI", "GPT 4o mini", "openai-gpt-4o-mini"},
      {"Acme AI", "x.large/beta", "acme-ai-x-large-beta"},
      {"智谱", "GLM-4", "glm-4"},
      {"--Team--", "--X--", "team-x"},
      {"Ünïcode", "Mödel", "n-code-m-del"},
      // Nothing usable left: a fixed stem, so the model keeps an id it can be
      // edited and deleted by.
      {"智谱", "模型", "model"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.slug);
    EXPECT_EQ(custom_model_slug(c.provider, c.model_name), c.slug);
  }
}

TEST_F(CustomModelsTest, ValidationStopsAtTheFirstMissingFieldAndWritesNothing) {
  struct Case {
    const char* provider;
    const char* api_key;
    const char* base_url;
    const char* model_name;
    const char* text;
  };
  const std::vector<Case> cases = {
      {" ", "", "", "", "无效输入: 模型提供商不能为空"},
      {"p", "\u3000", "", "", "无效输入: API Key 不能为空"},
      {"p", "k", " \t", "", "无效输入: 基础 URL 不能为空"},
      {"p", "k", "u", "  ", "无效输入: 模型名称不能为空"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    CustomModelConfig m;
    m.provider = c.provider;
    m.apiKey = c.api_key;
    m.baseUrl = c.base_url;
    m.modelName = c.model_name;
    auto stored = store_custom_model(file(), m);
    ASSERT_FALSE(stored);
    EXPECT_EQ(stored.error().display(), c.text);
    EXPECT_FALSE(fs::exists(file()));
  }
}

TEST_F(CustomModelsTest, GeneratedIdsCountUpOnClashAndAGivenIdReplacesInPlace) {
  auto first = store_custom_model(file(), model("  OpenAI ", "GPT 4o mini"));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->id, "openai-gpt-4o-mini");
  EXPECT_EQ(first->provider, "OpenAI");
  ASSERT_TRUE(store_custom_model(file(), model("OpenAI", "GPT 4o mini")));
  ASSERT_TRUE(store_custom_model(file(), model("OpenAI", "GPT 4o mini", " \t")));
  ASSERT_TRUE(store_custom_model(file(), model("Acme", "x")));
  EXPECT_EQ(ids_of(file()),
            (std::vector<std::string>{"openai-gpt-4o-mini", "openai-gpt-4o-mini-2", "openai-gpt-4o-mini-3", "acme-x"}));

  CustomModelConfig edit = model("Other", "y", " openai-gpt-4o-mini-2 ");
  edit.displayName = "   ";
  auto replaced = store_custom_model(file(), edit);
  ASSERT_TRUE(replaced);
  EXPECT_EQ(replaced->id, "openai-gpt-4o-mini-2");
  EXPECT_FALSE(replaced->displayName);
  const auto models = load_custom_models(file()).value();
  ASSERT_EQ(models.size(), 4u);
  EXPECT_EQ(models[1], *replaced);

  struct stat st {};
  ASSERT_EQ(::stat(file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);  // the file holds API keys
}

TEST_F(CustomModelsTest, FileIsPrettyAndLeavesOutAbsentDisplayName) {
  CustomModelConfig named = model("P", "M", "x");
  named.displayName = " Shown ";
  ASSERT_TRUE(store_custom_model(file(), named));
  ASSERT_TRUE(store_custom_model(file(), model("P", "N", "y")));
  EXPECT_EQ(read_text(file()),
            "{\n"
            "  \"models\": [\n"
            "    {\n"
            "      \"id\": \"x\",\n"
            "      \"displayName\": \"Shown\",\n"
            "      \"provider\": \"P\",\n"
            "      \"apiKey\": \"sk-test\",\n"
            "      \"baseUrl\": \"https://api.example.com/v1\",\n"
            "      \"modelName\": \"M\"\n"
            "    },\n"
            "    {\n"
            "      \"id\": \"y\",\n"
            "      \"provider\": \"P\",\n"
            "      \"apiKey\": \"sk-test\",\n"
            "      \"baseUrl\": \"https://api.example.com/v1\",\n"
            "      \"modelName\": \"N\"\n"
            "    }\n"
            "  ]\n"
            "}");
}

TEST_F(CustomModelsTest, DeleteMatchesTheTrimmedIdAndLeavesTheFileAloneWhenNothingMatches) {
  // No file: nothing to delete, and no file appears.
  EXPECT_EQ(remove_custom_model(file(), "a"), false);
  EXPECT_FALSE(fs::exists(file()));

  ASSERT_TRUE(store_custom_model(file(), model("P", "M", "a")));
  ASSERT_TRUE(store_custom_model(file(), model("P", "M", "b")));
  const std::string before = read_text(file());
  const auto stamp = fs::last_write_time(file());
  const auto inode = [&] {
    struct stat st {};
    ::stat(file().c_str(), &st);
    return st.st_ino;
  };
  const auto inode_before = inode();

  EXPECT_EQ(remove_custom_model(file(), "A"), false);  // ids are case-sensitive
  EXPECT_EQ(read_text(file()), before);
  EXPECT_EQ(fs::last_write_time(file()), stamp);
  EXPECT_EQ(inode(), inode_before);  // not even rewritten with the same bytes

  auto blank = remove_custom_model(file(), " \t");
  ASSERT_FALSE(blank);
  EXPECT_EQ(blank.error().display(), "无效输入: 模型 ID 不能为空");

  EXPECT_EQ(remove_custom_model(file(), "  a "), true);
  EXPECT_EQ(ids_of(file()), std::vector<std::string>{"b"});
  EXPECT_EQ(remove_custom_model(file(), "b"), true);
  EXPECT_EQ(read_text(file()), "{\n  \"models\": []\n}");
}

TEST_F(CustomModelsTest, BrokenFileFailsEveryOperationAndIsNeverOverwritten) {
  write_text(file(), "not json");
  auto loaded = load_custom_models(file());
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().kind, AppError::Kind::JsonParse);
  EXPECT_TRUE(loaded.error().display().starts_with("JSON 解析错误: " + file().string() + ": "))
      << loaded.error().display();

  auto stored = store_custom_model(file(), model("P", "M"));
  ASSERT_FALSE(stored);
  EXPECT_EQ(stored.error(), loaded.error());
  auto removed = remove_custom_model(file(), "x");
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error(), loaded.error());
  EXPECT_EQ(read_text(file()), "not json");
}

TEST_F(CustomModelsTest, OverlappingSavesKeepEveryModel) {
  constexpr int kThreads = 8;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this] { EXPECT_TRUE(store_custom_model(file(), model("Same", "Name"))); });
  }
  for (auto& thread : threads) thread.join();

  auto ids = ids_of(file());
  std::sort(ids.begin(), ids.end());
  std::vector<std::string> expected{"same-name"};
  for (int n = 2; n <= kThreads; ++n) expected.push_back("same-name-" + std::to_string(n));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ids, expected);
}

}  // namespace
}  // namespace mirevak::app

// Two running programs on one configuration folder saving custom models at
// the same time: every save answered `ok` must be in "models.json"
// afterwards, with its own API key.

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/json.h"
#include "headless_process.h"
#include "store/store_test_support.h"

namespace mirevak::e2e {
namespace {

namespace fs = std::filesystem;

TEST(SharedConfigurationTest, TwoProcessesLoseNoAnsweredCustomModel) {
  store::testing::TempDir home;
  HeadlessProcess first(home.path());
  HeadlessProcess second(home.path());

  // Both programs save the same names at once, each under its own key: the
  // second of a pair must get an id of its own, never replace the first.
  constexpr int kPerProcess = 100;
  int next = 0;
  for (int i = 0; i < kPerProcess; ++i) {
    for (HeadlessProcess* process : {&first, &second}) {
      ++next;
      const Json model = {{"provider", "Shared"},
                          {"apiKey", "key-" + std::to_string(next)},
                          {"baseUrl", "http://127.0.0.1:9/v1"},
                          {"modelName", "model " + std::to_string(i)}};
      process->send(next, "save_custom_model", {{"model", model}});
    }
  }
  std::map<std::string, std::string> answered;  // API key -> id
  for (int n = 1; n <= next; ++n) {
    HeadlessProcess& process = n % 2 == 1 ? first : second;
    Reply reply = process.answer(n);
    ASSERT_TRUE(reply.ok) << reply.error;
    answered[reply.value["apiKey"].get<std::string>()] = reply.value["id"].get<std::string>();
  }
  EXPECT_EQ(first.close_input_and_wait(), 0);
  EXPECT_EQ(second.close_input_and_wait(), 0);

  std::ifstream in(first.config_dir() / "models.json");
  std::stringstream text;
  text << in.rdbuf();
  const auto stored = json::parse(text.str());
  ASSERT_TRUE(stored) << text.str();
  std::map<std::string, std::string> present;  // API key -> id
  for (const auto& model : (*stored)["models"]) {
    present[model["apiKey"].get<std::string>()] = model["id"].get<std::string>();
  }
  EXPECT_EQ(present.size(), std::size_t{2} * kPerProcess);
  EXPECT_EQ(present, answered);
}

}  // namespace
}  // namespace mirevak::e2e

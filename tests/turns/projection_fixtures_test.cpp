// The golden fixtures of the turn projection: events in, outcomes,
// projection and messages out. The page's twin reducer runs the same files.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "records/record.h"
#include "turns/apply_turn_event.h"

namespace mirevak::turns {
namespace {

namespace fs = std::filesystem;

fs::path fixture_dir() { return fs::path(MV_TEST_SOURCE_DIR) / "fixtures" / "turn-projection"; }

// Binary mode hands the bytes to the parser as they are on disk. A file that cannot be opened
// reads as an empty string here, not as an error.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// These strings are what the fixtures store under "outcomes", so changing one means changing the
// files too. The switch has no default, which lets the compiler warn when a kind is added.
const char* outcome_name(TurnEventApplyOutcome::Kind kind) {
  switch (kind) {
    case TurnEventApplyOutcome::Kind::Applied: return "Applied";
    case TurnEventApplyOutcome::Kind::Duplicate: return "Duplicate";
    case TurnEventApplyOutcome::Kind::SequenceGap: return "SequenceGap";
    case TurnEventApplyOutcome::Kind::IdentityMismatch: return "IdentityMismatch";
  }
  return "";
}

Json run_fixture(const Json& fixture) {
  auto projection = records::new_turn_projection(fixture.at("taskId").get<std::string>(),
                                                 fixture.at("conversationId").get<std::string>());
  Json outcomes = Json::array();
  // One projection is carried through the events in file order, so each outcome depends on the
  // events before it. An event that does not parse fails the test and adds no outcome, which
  // shifts the later ones forward.
  for (const auto& raw : fixture.at("events")) {
    auto event = records::from_value<TurnEvent>(raw);
    EXPECT_TRUE(event.has_value()) << raw.dump();
    if (!event) continue;
    outcomes.push_back(outcome_name(apply_turn_event(projection, *event).kind));
  }
  return Json::object({{"outcomes", outcomes},
                       {"projection", records::to_json(projection)},
                       {"messages", records::to_json(projection.transcriptItems)}});
}

class ProjectionFixtures : public ::testing::TestWithParam<std::string> {};

TEST_P(ProjectionFixtures, MatchesExpectation) {
  const auto path = fixture_dir() / GetParam();
  auto fixture = json::parse(read_file(path));
  ASSERT_TRUE(fixture.has_value()) << fixture.error().text();
  const Json actual = run_fixture(*fixture);
  // Being set is enough, even to an empty value. The fixture is then rewritten with the current
  // result and nothing is compared.
  if (std::getenv("MV_UPDATE_FIXTURES")) {
    (*fixture)["expected"] = actual;
    std::ofstream(path, std::ios::binary) << json::dump_pretty(*fixture) << "\n";
    return;
  }
  const Json& expected = fixture->at("expected");
  EXPECT_EQ(expected.at("outcomes"), actual.at("outcomes"));
  // Compared as indented text so that a failure prints a line diff.
  EXPECT_EQ(json::dump_pretty(expected.at("projection")), json::dump_pretty(actual.at("projection")));
  EXPECT_EQ(expected.at("messages"), actual.at("projection").at("transcriptItems"));
}

std::vector<std::string> fixture_names() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(fixture_dir()))
    if (entry.path().extension() == ".json") names.push_back(entry.path().filename().string());
  // Directory order is unspecified; sorting keeps the test order stable.
  std::sort(names.begin(), names.end());
  return names;
}

// GoogleTest allows only letters, digits and underscores here, and no repeats: "a-b.json" loses
// its 5-character extension and becomes "a_b", so "a.b.json" beside it would clash.
INSTANTIATE_TEST_SUITE_P(Golden, ProjectionFixtures, ::testing::ValuesIn(fixture_names()), [](const auto& test) {
  std::string name = test.param.substr(0, test.param.size() - 5);
  for (auto& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
});

}  // namespace
}  // namespace mirevak::turns

/*
 * Covers reading application settings from text or from a parsed command argument, and writing
 * them in compact and indented form. Missing members take defaults, and empty optional members are
 * left out when written. Two members are one-way: appLogDir is written but not read, and
 * mirevakApiKey is read but not written. Because of this, reading and rewriting a text returns it
 * unchanged only when it holds neither of them.
 */
#include <gtest/gtest.h>

#include "read_helpers.h"
#include "records/args.h"
#include "records/settings_records.h"

namespace mirevak::records {
namespace {

using record_test::read_ok;
using record_test::text_error;
using record_test::value_error;

// Only the four flags and the project list appear, since the optional members of a default record
// are empty and therefore omitted.
constexpr std::string_view kDefaultsCompact =
    R"({"showInTray":true,"minimizeToTrayOnClose":true,"launchOnStartup":false,"silentStartup":false,"projects":[]})";

TEST(AppSettings, EmptyObjectAndEmptyArrayReadAsDefaults) {
  for (std::string_view text : {"{}", "[]", " \n{ } "}) {
    auto s = read_ok<AppSettings>(text);
    EXPECT_EQ(s, AppSettings{}) << text;
    EXPECT_EQ(to_compact(s), kDefaultsCompact) << text;
  }
  // A short array fills members from the front, so only showInTray changes and
  // minimizeToTrayOnClose keeps its default of true.
  auto s = read_ok<AppSettings>("[false]");
  EXPECT_FALSE(s.showInTray);
  EXPECT_TRUE(s.minimizeToTrayOnClose);
  EXPECT_FALSE(s.lastChatComposerSettings);
}

TEST(AppSettings, FullRecordKeepsOrderAndOmitsNoneMembers) {
  AppSettings s;
  s.showInTray = false;
  s.projects = {{"p1", "", "/w/p1"}};
  s.workspaceDir = "/w";
  s.appLogDir = "/cfg/logs";
  s.orchestratorUrl = "https://o";
  // Set here but absent from the expected text below, between `orchestratorUrl` and
  // `agentDeviceId`.
  s.mirevakApiKey = "secret";
  s.agentDeviceId = "d";
  s.agentDeviceToken = "t";
  // The empty middle member is modelId, so the nested object is written with two keys only.
  s.lastChatComposerSettings = LastChatComposerSettings{"p1", std::nullopt, "full-auto"};
  EXPECT_EQ(to_compact(s),
            R"({"showInTray":false,"minimizeToTrayOnClose":true,"launchOnStartup":false,"silentStartup":false,)"
            R"("projects":[{"id":"p1","name":"","path":"/w/p1"}],"workspaceDir":"/w","appLogDir":"/cfg/logs",)"
            R"("orchestratorUrl":"https://o","agentDeviceId":"d","agentDeviceToken":"t",)"
            R"("lastChatComposerSettings":{"projectId":"p1","permissionMode":"full-auto"}})");

  // An empty project list is still written as `[]`, and a present composer record with no members
  // as `{}`, while the reset optionals vanish. mirevakApiKey stays set from above, so the indented
  // form is also shown to leave it out.
  s.projects.clear();
  s.workspaceDir.reset();
  s.appLogDir.reset();
  s.orchestratorUrl.reset();
  s.agentDeviceId.reset();
  s.agentDeviceToken.reset();
  s.lastChatComposerSettings = LastChatComposerSettings{};
  EXPECT_EQ(to_pretty(s),
            "{\n"
            "  \"showInTray\": false,\n"
            "  \"minimizeToTrayOnClose\": true,\n"
            "  \"launchOnStartup\": false,\n"
            "  \"silentStartup\": false,\n"
            "  \"projects\": [],\n"
            "  \"lastChatComposerSettings\": {}\n"
            "}");
}

TEST(AppSettings, SettingsFileRoundTripsInIndentedForm) {
  // Non-ASCII text must come back unescaped, and the indented form uses two spaces with no newline
  // at the end.
  const std::string file =
      "{\n"
      "  \"showInTray\": true,\n"
      "  \"minimizeToTrayOnClose\": false,\n"
      "  \"launchOnStartup\": true,\n"
      "  \"silentStartup\": false,\n"
      "  \"projects\": [\n"
      "    {\n"
      "      \"id\": \"p1\",\n"
      "      \"name\": \"项目\",\n"
      "      \"path\": \"/w/p1\"\n"
      "    }\n"
      "  ],\n"
      "  \"workspaceDir\": \"/w\",\n"
      "  \"lastChatComposerSettings\": {\n"
      "    \"modelId\": \"m\"\n"
      "  }\n"
      "}";
  EXPECT_EQ(to_pretty(read_ok<AppSettings>(file)), file);
}

TEST(AppSettings, LogDirIsNeverReadAndApiKeyIsNeverWritten) {
  // The key is treated as unknown, so neither the repetition nor the number 3 causes an error.
  auto s = read_ok<AppSettings>(R"({"appLogDir":"/logs","mirevakApiKey":"k","appLogDir":3})");
  EXPECT_FALSE(s.appLogDir);
  EXPECT_EQ(s.mirevakApiKey, "k");
  EXPECT_EQ(to_compact(s), kDefaultsCompact);
  EXPECT_EQ(to_pretty(s).find("mirevakApiKey"), std::string::npos);
  // The array form has no position for appLogDir: the eighth element is the key.
  auto a = read_ok<AppSettings>(R"([true,true,false,false,[],"/w","https://o","k"])");
  // The seventh value goes to orchestratorUrl, directly after workspaceDir, although the written
  // form puts appLogDir between those two.
  EXPECT_EQ(a.orchestratorUrl, "https://o");
  EXPECT_EQ(a.mirevakApiKey, "k");
}

TEST(AppSettings, ComposerSettingsNullEmptyAndPartial) {
  auto none = read_ok<AppSettings>(R"({"lastChatComposerSettings":null,"workspaceDir":null})");
  EXPECT_FALSE(none.lastChatComposerSettings);
  EXPECT_FALSE(none.workspaceDir);
  EXPECT_EQ(to_compact(none), kDefaultsCompact);

  // Null gives no composer record, but `{}` gives a present, empty one, and that difference
  // survives writing.
  auto empty = read_ok<AppSettings>(R"({"lastChatComposerSettings":{}})");
  ASSERT_TRUE(empty.lastChatComposerSettings);
  EXPECT_EQ(*empty.lastChatComposerSettings, LastChatComposerSettings{});
  EXPECT_NE(to_compact(empty).find(R"("lastChatComposerSettings":{})"), std::string::npos);

  auto c = read_ok<LastChatComposerSettings>(R"({"modelId":null,"projectId":"p","x":[1]})");
  EXPECT_EQ(to_compact(c), R"({"projectId":"p"})");
  // Array values may stop early here: the missing third place reads as empty. A fourth value is
  // refused at the column where it starts.
  EXPECT_EQ(read_ok<LastChatComposerSettings>(R"(["p",null])"), (LastChatComposerSettings{"p", {}, {}}));
  EXPECT_EQ(text_error<LastChatComposerSettings>(R"(["p",null,"m",1])"), "trailing characters at line 1 column 15");
}

TEST(AppSettings, RefusalsFromText) {
  struct Case {
    std::string text, expected;
  };
  // Null is refused for flags and for the project list, although leaving them out is fine; only
  // optional members accept it. A missing member of a project is reported at the closing brace of
  // that project, so `{"projects":[{"id":"1","name":""}]}` gives column 33.
  const Case cases[] = {
      {R"({"showInTray":null})", "invalid type: null, expected a boolean at line 1 column 15"},
      {R"({"showInTray":"true"})", "invalid type: string \"true\", expected a boolean at line 1 column 15"},
      {R"({"projects":null})", "invalid type: null, expected a sequence at line 1 column 13"},
      {R"({"workspaceDir":5})", "invalid type: integer `5`, expected a string at line 1 column 17"},
      {R"({"showInTray":true,"showInTray":false})", "duplicate field `showInTray` at line 1 column 31"},
      {R"({"projects":[{"id":"1","name":""}]})", "missing field `path` at line 1 column 33"},
      {R"({"projects":[["1","n"]]})",
       "invalid length 2, expected struct AppProject with 3 elements at line 1 column 22"},
      {R"({"lastChatComposerSettings":{"modelId":1}})",
       "invalid type: integer `1`, expected a string at line 1 column 40"},
      {R"("x")", "invalid type: string \"x\", expected struct AppSettings at line 1 column 1"},
      {"[true,true,false,false,[],null,null,null,null,null,null,1]", "trailing characters at line 1 column 57"},
      {"{} x", "trailing characters at line 1 column 4"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_error<AppSettings>(c.text), c.expected) << c.text;
}

TEST(AppSettings, SaveArgumentIsReadFromParsedValue) {
  // A project in array form is accepted inside settings in object form, so the two forms can be
  // mixed by level.
  Json args = json::parse(R"({"settings":{"showInTray":false,"projects":[["1","n","p"]]}})").value();
  auto s = read_arg<AppSettings>(args, "settings", "save_settings");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->projects, (std::vector<AppProject>{{"1", "n", "p"}}));

  // The error names the argument and the command before the reading error, which has no position
  // because the value was parsed earlier.
  auto bad = read_arg<AppSettings>(json::parse(R"({"settings":"x"})").value(), "settings", "save_settings");
  EXPECT_EQ(
      bad.error().display(),
      "invalid args `settings` for command `save_settings`: invalid type: string \"x\", expected struct AppSettings");
  // Settings have eleven array places. From text the twelfth value is reported as trailing
  // characters at its column, but from a parsed value the message gives the full length instead.
  EXPECT_EQ(value_error<AppSettings>("[true,true,false,false,[],null,null,null,null,null,null,1]"),
            "invalid length 12, expected fewer elements in array");
}

TEST(AppProject, KeysAreExactAndRequired) {
  // An empty name counts as given, and the unknown `extra` is skipped with everything nested in
  // it.
  auto p = read_ok<AppProject>(R"({"id":"1","name":"","path":"/p","extra":{"a":[1]}})");
  EXPECT_EQ(to_compact(p), R"({"id":"1","name":"","path":"/p"})");
  // Case matters: `ID` is an unknown key, so `id` is missing, which is noticed only at the closing
  // brace.
  EXPECT_EQ(text_error<AppProject>(R"({"ID":"1","name":"n","path":"p"})"), "missing field `id` at line 1 column 32");
  // Both `name` and `path` are absent, and the first in member order is reported.
  EXPECT_EQ(text_error<AppProject>(R"({"id":"1"})"), "missing field `name` at line 1 column 10");
  EXPECT_EQ(read_ok<AppProject>(R"(["1","n","p"])"), (AppProject{"1", "n", "p"}));
  EXPECT_EQ(value_error<AppProject>(R"(["1","n","p","q"])"), "invalid length 4, expected fewer elements in array");
}

}  // namespace
}  // namespace mirevak::records

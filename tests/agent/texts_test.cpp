// Failure texts, server-request answers, launch arguments and attachment lines.
#include <gmock/gmock.h>

#include "agent/attachments.h"
#include "agent/error_texts.h"
#include "agent/launch_args.h"
#include "agent/recovery_context.h"
#include "agent/server_requests.h"
#include "agent/ui_language.h"

namespace mirevak::agent {
namespace {

// Passes fixed inputs to the functions that word errors, answer server requests, build launch
// arguments and list attachments, and compares the results mostly as whole strings, so wording,
// member order and punctuation are part of what is checked. The tests need no server or store.
// Nearly all calls stand alone; the user interface language is the exception, as set_ui_language
// changes what later calls of current_ui_language return.
TEST(ErrorTexts, ModelErrorsAndAgentErrorValues) {
  EXPECT_EQ(model_error_text("  "), "大模型报错");
  // A text that already starts with the prefix is trimmed but gets no second prefix.
  EXPECT_EQ(model_error_text(" 大模型报错：x "), "大模型报错：x");
  EXPECT_EQ(model_error_text("boom"), "大模型报错：boom");
  EXPECT_EQ(codex_error_text(Json{{"message", "M"}, {"additionalDetails", "D"}}), "M: D");
  // One member alone is trimmed and stands without a separator; with neither member, or a value
  // that is no object, there is no text at all.
  EXPECT_EQ(codex_error_text(Json{{"additionalDetails", " D "}}), "D");
  EXPECT_EQ(codex_error_text(Json::object()), std::nullopt);
  EXPECT_EQ(codex_error_text(Json(3)), std::nullopt);
}

// The text returned is what follows ERROR, less a module name such as `codex_core::client:` and
// the line ending. In the first case both lines qualify and the later one wins. A line without
// ERROR can still be returned, whole, as the disconnection case shows.
TEST(ErrorTexts, StandardErrorIsSearchedFromTheLastLine) {
  struct Case {
    const char* text;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"2025 ERROR codex_core::client: first\n2025 ERROR codex_core::client: last\n", "last"},
      {"ERROR plain message\r\n", "plain message"},
      {"earlier ERROR x::y: used\nERROR: colon form\n", "used"},
      {"x ERROR codex_core: Failed to run pre-sampling compact\n",
       "上下文压缩失败（Failed to run pre-sampling compact）"},
      {"warn: Stream Disconnected before completion\nnothing here\n", "warn: Stream Disconnected before completion"},
      {"just noise\n\n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(extract_stderr_error(c.text), c.expected) << c.text;
  // The colon form is skipped, so the earlier qualifying line is used.
  EXPECT_EQ(extract_stderr_error("a ERROR m::n: early\nERROR: late\n"), "early");
}

TEST(ErrorTexts, ExitDescription) {
  EXPECT_EQ(describe_app_server_exit("R", std::nullopt, std::nullopt), "R，exit_status=unknown，stderr_tail=empty");
  // 0xC0000005 does not fit a positive int, so it is held as a negative number and has to be shown
  // in hexadecimal; the small code 1 further down stays decimal. A blank tail counts as empty,
  // like a missing one.
  EXPECT_EQ(describe_app_server_exit("R", ExitStatus{true, static_cast<int>(0xC0000005u)}, std::string("  ")),
            "R，exit_status=exit code: 0xc0000005，stderr_tail=empty");
  std::string long_text(2500, 'a');
  // Three letters give way to one character, leaving 2498 characters. The last 2000 are kept, so
  // the é falls in the part that is cut and the dots stand for it.
  long_text.replace(0, 3, "é");  // a character of several bytes counts once
  const auto text = describe_app_server_exit("R", ExitStatus{true, 1}, long_text);
  EXPECT_EQ(text, "R，exit_status=exit code: 1，stderr_tail=..." + std::string(2000, 'a'));
  // An error line found in the tail replaces the whole description: neither the reason `R` nor the
  // exit code is left.
  EXPECT_EQ(describe_app_server_exit("R", ExitStatus{true, 1}, std::string("ERROR bad\n")), "大模型报错：bad");
}

TEST(ErrorTexts, PayloadTooLarge) {
  EXPECT_TRUE(is_payload_too_large("HTTP 413 Payload Too Large"));
  EXPECT_TRUE(is_payload_too_large("Request Entity Too Large"));
  EXPECT_TRUE(is_payload_too_large("content too large"));
  // The number without the phrase is not enough, nor is `payload too large` without the number;
  // the two other phrases above need no number.
  EXPECT_FALSE(is_payload_too_large("error 413"));
  EXPECT_FALSE(is_payload_too_large("payload too large"));
}

TEST(ServerRequests, AnswerTable) {
  struct Case {
    const char* method;
    const char* answer;  // the line written back for id 1; empty: no answer
  };
  // The refusals differ in wording: the `item/` approvals for commands and file changes take
  // `decline`, the two methods without a slash take `denied`. `ApplyPatchApproval` differs from a
  // known method by its capital alone and gets no answer, so method names are compared exactly.
  const std::vector<Case> cases = {
      {"item/commandExecution/requestApproval", R"({"id":1,"result":{"decision":"decline"}})"},
      {"item/fileChange/requestApproval", R"({"id":1,"result":{"decision":"decline"}})"},
      {"applyPatchApproval", R"({"id":1,"result":{"decision":"denied"}})"},
      {"execCommandApproval", R"({"id":1,"result":{"decision":"denied"}})"},
      {"item/permissions/requestApproval",
       R"({"id":1,"result":{"permissions":{},"scope":"turn","strictAutoReview":true}})"},
      {"mcpServer/elicitation/request", R"({"id":1,"result":{"action":"cancel","content":null,"_meta":null}})"},
      {"item/tool/requestUserInput", R"({"id":1,"result":{"answers":{}}})"},
      {"attestation/generate",
       R"({"id":1,"error":{"code":-32603,"message":"Mirevak Vorn cannot satisfy Codex server request `attestation/generate` in this non-interactive turn."}})"},
      {"ApplyPatchApproval", ""},
      {"some/other", ""},
  };
  for (const auto& c : cases) {
    const Json message{{"id", 1}, {"method", c.method}, {"params", Json::object()}};
    auto answer = resolve_codex_server_request(message);
    // Tests the first character: an empty string starts with its terminating zero.
    if (!*c.answer) {
      EXPECT_FALSE(answer) << c.method;
      continue;
    }
    ASSERT_TRUE(answer) << c.method;
    EXPECT_EQ(json::dump_compact(server_request_answer_line(message["id"], *answer)), c.answer);
  }
  // The request has no params and is still answered, with a result that reports failure rather
  // than with an error.
  auto tool = resolve_codex_server_request(Json{{"id", 1}, {"method", "item/tool/call"}});
  ASSERT_TRUE(tool);
  EXPECT_THAT(json::dump_compact(std::get<ServerRequestResult>(*tool).value),
              ::testing::HasSubstr(R"("success":false)"));
  // A notification (no id) is never answered.
  EXPECT_FALSE(resolve_codex_server_request(Json{{"method", "item/fileChange/requestApproval"}}));
}

TEST(ServerRequests, UserInputAnswersNameEveryQuestion) {
  const Json message = Json::parse(
      R"({"id":"r","method":"item/tool/requestUserInput","params":{"questions":[{"id":"q1"},{"id":2},"x",{"id":"q2"},{"id":"q1"}]}})");
  auto answer = resolve_codex_server_request(message);
  ASSERT_TRUE(answer);
  // Of five entries two remain: the numeric id 2 and the bare string are skipped, and the second
  // q1 falls together with the first. Each question left gets an empty list of answers.
  EXPECT_EQ(json::dump_compact(std::get<ServerRequestResult>(*answer).value),
            R"({"answers":{"q1":{"answers":[]},"q2":{"answers":[]}}})");
  EXPECT_EQ(json::dump_compact(auto_resolved_params(message, *answer)),
            R"({"requestMethod":"item/tool/requestUserInput","requestId":"r","responseKind":"result"})");
}

TEST(LaunchArgs, ThirteenItemsWithTheInstructionsAsOneLiteral) {
  for (bool english : {false, true}) {
    auto args = build_codex_app_server_args(english);
    ASSERT_EQ(args.size(), 13u);
    // Three leading items are followed by five pairs, with `-c` at 3, 5, 7, 9 and 11 and its value
    // one place later; the instructions are the last value, at 12.
    for (std::size_t i = 3; i < 13; i += 2) EXPECT_EQ(args[i], "-c");
    for (const auto& arg : args) EXPECT_EQ(arg.find("powershell"), std::string::npos) << "a Windows-only feature";
    EXPECT_EQ(args[4], "approval_policy=\"never\"");
    const std::string& item = args[12];
    ASSERT_EQ(item.rfind("developer_instructions=\"", 0), 0u);
    // Line breaks must be escaped inside the literal; parsing it as JSON below brings the plain
    // text back.
    EXPECT_EQ(item.find('\n'), std::string::npos);
    auto decoded = json::parse(item.substr(std::string("developer_instructions=").size()));
    ASSERT_TRUE(decoded);
    const std::string text = decoded->get<std::string>();
    // Both language tags are five bytes long, so the filled text has one length for both. The
    // unfilled template is 48 bytes longer, and an edit to the instructions that changes their
    // length has to update both numbers.
    EXPECT_EQ(text.size(), 5153u);
    EXPECT_THAT(text, ::testing::HasSubstr(english ? "language is `en-US`" : "language is `zh-CN`"));
    EXPECT_THAT(text, ::testing::HasSubstr("distribution region is `CN`"));
  }
  EXPECT_EQ(developer_instructions_template().size(), 5201u);
}

TEST(LaunchArgs, ModelProviderOverrides) {
  records::CodexSelectedModelConfig ark{"ark", std::nullopt, "doubao", "https://x.example/api/v3/responses/", ""};
  // The closing slash goes first and then `/responses`, which leaves the path at `/api/v3`.
  EXPECT_EQ(normalize_model_base_url(ark), "https://x.example/api/v3");
  records::CodexSelectedModelConfig gateway{" Mirevak-Gateway ", std::nullopt, "m", " https://g/api/v1/ ", ""};
  // Here `/v1` is removed too, while the `openai` entry below keeps its `/v1` and loses just the
  // slashes.
  EXPECT_EQ(normalize_model_base_url(gateway), "https://g/api");
  records::CodexSelectedModelConfig other{"openai", std::string("Mine"), "m", "https://o/v1//", "key"};
  auto normalized = normalize_model_config(other);
  // The arguments name the environment variable that holds the key; the key's own value does not
  // appear among them.
  EXPECT_EQ(
      prepare_codex_launch(*normalized),
      (std::vector<std::string>{"-c", "model_provider=\"mirevak_selected_model\"", "-c", "model=\"m\"", "-c",
                                "model_providers.mirevak_selected_model.name=\"Mine\"", "-c",
                                "model_providers.mirevak_selected_model.wire_api=\"responses\"", "-c",
                                "model_providers.mirevak_selected_model.requires_openai_auth=false", "-c",
                                "model_providers.mirevak_selected_model.http_headers.User-Agent=\"codex_appserver\"",
                                "-c", "model_providers.mirevak_selected_model.base_url=\"https://o/v1\"", "-c",
                                "model_providers.mirevak_selected_model.env_key=\"MIREVAK_CODEX_MODEL_API_KEY\""}));
  other.modelName = "  ";
  EXPECT_FALSE(normalize_model_config(other));
  EXPECT_EQ(codex_model_metadata(
                normalize_model_config(records::CodexSelectedModelConfig{"p", std::nullopt, "m", "u/", "k"})),
            R"({"provider":"p","displayName":null,"modelName":"m","baseUrl":"u"})");
}

TEST(Attachments, ReferenceLinesCountKindsApart) {
  using A = records::CodexChatAttachment;
  std::vector<A> list = {
      A{"a.png", "a.png"},
      A{"b.JPG", "b.JPG"},
      A{"notes.md", "notes.md"},
      A{"doc.pdf", "doc.pdf"},
      A{"dir", "dir", std::nullopt, std::nullopt, true},
      A{"clip.MP4?t=3#x", "/outside/clip.mp4", std::string("external_reference"), std::string(" /ext/clip.mp4 ")},
      A{".bashrc", ".bashrc", std::nullopt, std::nullopt, std::nullopt, std::string("thumb")},
  };
  // Numbers run per kind: notes.md and doc.pdf share the label `@file` but are counted apart, so
  // both are `@file1`. `.JPG` counts as an image, and the query and fragment after `.MP4` do not
  // hide the video. `.bashrc` becomes the third image through its last member. The external clip
  // shows its trimmed fourth member instead of the path given second.
  EXPECT_EQ(render_attachment_list(list),
            "- @image1 a.png: a.png\n- @image2 b.JPG: b.JPG\n- @file1 notes.md: notes.md\n- @file1 doc.pdf: doc.pdf\n"
            "- @folder1 dir: dir\n- @video1 clip.MP4?t=3#x: /ext/clip.mp4 (external reference)\n"
            "- @image3 .bashrc: .bashrc");
  // The pdf is listed twice, once among all attachments and once under the non-image files, with
  // the same label in both places.
  const std::string prompt = render_media_references("look", {list[0], list[3]});
  EXPECT_EQ(prompt, "look\n\n" + std::string(kMediaReferencesHeader) +
                        "\n- @image1 a.png: a.png\n- @file1 doc.pdf: doc.pdf\n\nNon-image workspace files:\n- @file1 "
                        "doc.pdf: doc.pdf");
  // A prompt that already holds the header comes back unchanged even though the list differs, so a
  // second pass cannot add the references twice.
  EXPECT_EQ(render_media_references(prompt, {list[0]}), prompt);
}

TEST(RecoveryText, ReminderBlocksAndWhiteSpace) {
  // The tag is found despite its capitals and its attribute. The spaces on either side of the
  // block both stay, giving two between `a` and `B`; the outer ones are trimmed.
  EXPECT_EQ(strip_reminder_blocks(" a <System-Reminder x>hidden</system-reminder> B "), "a  B");
  EXPECT_EQ(strip_reminder_blocks("keep <system-reminders>x</system-reminders>"),
            "keep <system-reminders>x</system-reminders>");
  // A block that is not closed takes everything to the end of the text with it.
  EXPECT_EQ(strip_reminder_blocks("a <internal-reminder>never closed"), "a");
  // U+3000, the wide space of Chinese text, is collapsed like the ASCII ones.
  EXPECT_EQ(collapse_whitespace("  a \t\n b\u3000c  "), "a b c");
}

TEST(UiLanguage, AcceptedForms) {
  EXPECT_EQ(set_ui_language(" EN-us "), "en-US");
  // True stands for English. The refused values below leave it set, and the underscore form is
  // refused although the hyphen form is accepted.
  EXPECT_TRUE(current_ui_language());
  EXPECT_EQ(set_ui_language("fr-FR").error().display(), "codex_ui_language_unsupported");
  EXPECT_EQ(set_ui_language("en_US").error().display(), "codex_ui_language_unsupported");
  EXPECT_TRUE(current_ui_language());
  EXPECT_EQ(set_ui_language("zh"), "zh-CN");
  EXPECT_FALSE(current_ui_language());
}

}  // namespace
}  // namespace mirevak::agent

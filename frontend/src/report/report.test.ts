import { describe, expect, it } from "vitest";
import type { ProjectionMessage } from "../bridge";
import { redactReportText } from "./redaction";
import { buildReportPayload, preselectedIds, reportIdOf } from "./reportPayload";

describe("redactReportText", () => {
  it.each([
    ["Authorization: Bearer abc.def-123 next", "Authorization: Bearer [REDACTED] next"],
    ["authorization:basic dXNlcjpwYXNz", "authorization:basic [REDACTED]"],
    ["key sk-abcdefgh1234 and api_XYZ12345678", "key [REDACTED] and [REDACTED]"],
    ["sk-short1", "sk-short1"],
    ["my token is abcd1234, accessToken=xyz9", "my [REDACTED], [REDACTED]"],
    ["write to mira.l@example.co.uk now", "write to [REDACTED_EMAIL] now"],
    ["call +86 138-1234-5678 or 13912345678", "call [REDACTED_PHONE] or [REDACTED_PHONE]"],
    ["id 213912345678 stays", "id 213912345678 stays"],
    ["open /Users/mira/film.mp4 'C:\\Users\\Mira\\a b'", "open [REDACTED_PATH] '[REDACTED_PATH] b'"],
    ["saved in /home/mira/MirevakVorn/out.png.", "saved in [REDACTED_PATH]"],
    ["key sk-live.1234567890abcdef.", "key [REDACTED]."],
    ["pk_test.ab and sk-abc.defghijk", "pk_test.ab and sk-abc.defghijk"],
    [
      "see https://example.com/home/page and http://h.io/Users/x",
      "see https://example.com/home/page and http://h.io/Users/x",
    ],
    [
      "(/home/mira/a) path=/Users/mira/b file:///home/mira/c",
      "([REDACTED_PATH] path=[REDACTED_PATH] file://[REDACTED_PATH]",
    ],
    ['{"auth.token": "s3cr3t"}', "{[REDACTED]}"],
    ['{"token":"abc"} and {"token" : \'x y\'}', "{[REDACTED]} and {[REDACTED]}"],
    ['log {\\"refresh_token\\":\\"eyJ.a-b\\"}', "log {[REDACTED]}"],
    ["auth.token=abcd1234 and x-auth-token: abcd1234;", "[REDACTED] and [REDACTED];"],
    ["https://h.io/cb?access_token=abcd1234&state=ok", "https://h.io/cb?[REDACTED]&state=ok"],
    ['{"Authorization": "Bearer abc.def"}', '{"Authorization": "Bearer [REDACTED]"}'],
    ["{'authorization': 'Basic dXNlcjpwYXNz'}", "{'authorization': 'Basic [REDACTED]'}"],
    ["the token count is 3", "the token count is 3"],
    ["x ".concat("A".repeat(64)), "x [REDACTED_BLOB]"],
    ["x ".concat("A".repeat(63)), "x ".concat("A".repeat(63))],
  ])("redacts %j", (text, redacted) => {
    expect(redactReportText(text)).toBe(redacted);
  });

  it("removes the actual home folder wherever it lies, but not a folder that only starts alike", () => {
    const home = "/srv/users/mira";
    expect(redactReportText("see /srv/users/mira/clip.mp4 and /srv/users/mirage/x", home)).toBe(
      "see [REDACTED_PATH] and /srv/users/mirage/x",
    );
    expect(redactReportText("cd /srv/users/mira", `${home}/`)).toBe("cd [REDACTED_PATH]");
    expect(redactReportText("https://example.com/srv/users/mira/page", home)).toBe(
      "https://example.com/srv/users/mira/page",
    );
  });
});

const message = (id: string, role: string, extra: Partial<ProjectionMessage> = {}): ProjectionMessage => ({
  id,
  conversationId: "c1",
  role,
  content: `text ${id}`,
  metadataJson: "{}",
  createdAt: `2026-01-01T00:00:${id.padStart(2, "0")}Z`,
  ...extra,
});

describe("the report", () => {
  it("preselects the last 20 user and assistant messages", () => {
    const messages = Array.from({ length: 30 }, (_, i) => message(String(i), i === 25 ? "system" : "user"));
    const ids = preselectedIds(messages);
    expect(ids.size).toBe(20);
    expect(ids.has("25")).toBe(false);
    expect(ids.has("9")).toBe(true);
    expect(ids.has("8")).toBe(false);
  });

  it("redacts every text it carries and keeps only the metadata support needs", () => {
    const metadataJson = JSON.stringify({
      codexAppServer: true,
      codexThreadId: "t1",
      secret: "x",
      attachments: [{ name: " /home/mira/a.png ", mode: " image ", isDirectory: 1 }, { mode: "" }],
    });
    const payload = buildReportPayload(
      {
        appVersion: "",
        platform: "Linux | UA",
        homeDir: "/opt/h",
        project: { id: "p", name: "at /opt/h/films" },
        conversation: { id: "c1", title: "mail a@b.io", createdAt: "c", updatedAt: "u" },
      },
      {
        selectionMode: "partial",
        category: " quality " as "quality",
        description: "  Authorization: Bearer tok123  ",
        expectedBehavior: "",
        includeLogs: true,
        includeAttachmentContents: false,
      },
      [message("1", "user", { metadataJson }), message("2", "assistant")],
    );
    expect(payload).toMatchObject({
      appVersion: "unknown",
      project: { name: "at [REDACTED_PATH]", projectType: null },
      conversation: { title: "mail [REDACTED_EMAIL]" },
      selection: { mode: "partial", messageIds: ["1", "2"], startedAt: "2026-01-01T00:00:01Z" },
      issue: { category: "quality", description: "Authorization: Bearer [REDACTED]" },
    });
    expect(payload.messages[0].metadata).toEqual({
      codexAppServer: true,
      codexThreadId: "t1",
      attachments: [
        { name: "[REDACTED_PATH]", mode: "image", isDirectory: false },
        { name: "attachment", isDirectory: false },
      ],
    });
  });

  it.each([
    [{ reportId: " R1 ", ticketId: "T" }, "R1"],
    [{ ticketId: 42 }, "42"],
    [{ reportId: "", id: "X" }, "X"],
    [{ uploaded: true }, ""],
    [null, ""],
  ])("reads the report id of %j", (answer, id) => {
    expect(reportIdOf(answer)).toBe(id);
  });
});

import { describe, expect, it } from "vitest";
import { isNewerThanPrompts, type PromptTimedGroup } from "./freshness";

const FILE = "2026-01-10T00:00:00Z";
const group = (over: Partial<PromptTimedGroup> = {}): PromptTimedGroup => ({ prompt: "雨夜", ...over });
const ms = (text: string) => Date.parse(text);

describe("reference freshness against group prompts", () => {
  it.each<[string, string | null, PromptTimedGroup[], string | null, boolean]>([
    ["later than the prompt file", "2026-01-11T00:00:00Z", [group()], FILE, true],
    ["earlier than the prompt file", "2026-01-09T00:00:00Z", [group()], FILE, false],
    ["a group without a prompt has no prompt time", "2026-01-11T00:00:00Z", [group({ prompt: "" })], FILE, false],
    [
      "the group's own time wins over the file",
      "2026-01-11T00:00:00Z",
      [group({ promptUpdatedAt: ms("2026-01-12T00:00:00Z") })],
      FILE,
      false,
    ],
    [
      "an older group video makes the prompt older",
      "2026-01-08T00:00:00Z",
      [group({ video: { modifiedAt: "2026-01-07T00:00:00Z" } })],
      FILE,
      true,
    ],
    [
      "without a prompt file the video's time counts",
      "2026-01-08T00:00:00Z",
      [group({ video: { modifiedAt: "2026-01-07T00:00:00Z" } })],
      null,
      true,
    ],
    ["media without a time is never newer", null, [group()], FILE, false],
    ["newer than any one group is enough", "2026-01-11T00:00:00Z", [group({ prompt: "" }), group()], FILE, true],
  ])("%s", (_, media, groups, file, newer) => {
    expect(isNewerThanPrompts(media, groups, file)).toBe(newer);
  });
});

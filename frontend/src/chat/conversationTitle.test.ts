import { describe, expect, it } from "vitest";
import { generatedTitle, provisionalTitle } from "./conversationTitle";

describe("provisional title", () => {
  it.each([
    ["Write a short film about a quiet harbour at dawn", "en", "Write a short film about a"],
    [
      "Summarise https://example.com/page?x=1 and ```js\ncode()\n``` for me please",
      "en",
      "Summarise and for me please",
    ],
    ["/plan the next episode", "en", "the next episode"],
    ["!!!", "en", "New chat"],
    ["请帮我写一个关于港口的短片剧本", "en", "写一个关于港口的"],
    ["请帮我写一个关于港口的短片剧本", "zh", "写一个关于港口的"],
    ["标题：“海港”的会话记录", "zh", "海港的"],
    ["请", "zh", "请"],
    ["   ", "zh", "New chat"],
  ])("%j in %s gives %j", (prompt, language, expected) => {
    expect(provisionalTitle(prompt, "New chat", language)).toBe(expected);
  });
});

describe("generated title", () => {
  it.each([
    ['"Quiet Harbour Dawn Film"\nextra line', "en", "Quiet Harbour Dawn Film"],
    ["", "en", "provisional"],
    ["港口短片", "zh", "provisional"],
    ["《清晨港口的短片剧本创作》", "zh", "清晨港口的短片剧"],
  ])("%j in %s gives %j", (answer, language, expected) => {
    expect(generatedTitle(answer, "provisional", language)).toBe(expected);
  });
});

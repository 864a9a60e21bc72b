// @vitest-environment jsdom
import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import "../../locales/i18n";
import { cleanMessageText, hideInternalBlocks, replaceInternalPaths } from "./agentText";
import { isWorkspacePath, splitHtmlSegments } from "./links";
import { parseBlocks } from "./markdownBlocks";
import { MessageText } from "./MessageText";

describe("agent text clean-up", () => {
  it.each([
    [
      "a source heading whose lines were all internal paths goes with them",
      "Done.\n\n参考：\n- /home/u/.mirevak/skills/a.md\n- `agent-skills/x/SKILL.md`",
      "Done.",
    ],
    ["a path inside a sentence becomes the word", "See agent-skills/drama/SKILL.md for it.", "See 内部文件 for it."],
    ["repeated references collapse", "读取 ./.mirevak/a.json、.mirevak/b.json 完成", "读取 内部文件 完成"],
    ["a web link to such a folder stays", "[x](https://e.com/agent-skills/a)", "[x](https://e.com/agent-skills/a)"],
    ["reminder blocks are removed", "Hi  \n<system-reminder>secret</system-reminder>\n\nthere", "Hi\nthere"],
  ])("%s", (_case, input, output) => {
    expect(cleanMessageText(input)).toBe(output);
  });

  it("hides the agent's internal guidance and leaves titles with the replacement only", () => {
    const guidance =
      "Security reviews are always run at high review effort.\n- add-project-skill: Use this skill to add\n- add-to-changelog: Use this skill when";
    expect(hideInternalBlocks(guidance)).toBe("");
    expect(replaceInternalPaths("cat .mirevak/state.json")).toBe("cat 内部文件");
  });
});

describe("Markdown blocks and links", () => {
  it("reads a table only when the separator has the header's cells", () => {
    expect(parseBlocks("| a | b |\n|---|:---:|\n| 1 | x\\|y |")).toEqual([
      { kind: "table", header: ["a", "b"], align: [null, "center"], rows: [["1", "x|y"]] },
    ]);
    expect(parseBlocks("| a | b |\n|---|\n| 1 | 2 |")[0].kind).toBe("paragraph");
  });

  it.each([
    ["结果/资产/角色/张三.png", true],
    ["剧本/第一集.md", true],
    ["../etc/passwd.png", false],
    ["https://x.png", false],
    ["notes.bin", false],
    [".mirevak/a.png", false],
  ])("workspace path %s: %s", (path, expected) => {
    expect(isWorkspacePath(path)).toBe(expected);
  });

  it("finds HTML documents, fenced HTML and links to HTML files with line suffixes", () => {
    expect(splitHtmlSegments("<div><p>hi</p></div>")).toEqual([
      { kind: "html", title: null, html: "<div><p>hi</p></div>" },
    ]);
    const segments = splitHtmlSegments("Look:\n```html\n<b>x</b>\n```\nand [report](out/report.html:12:3)");
    expect(segments.map((s) => s.kind)).toEqual(["text", "html", "text", "html"]);
    expect(segments[3]).toMatchObject({ title: "report", path: "out/report.html" });
  });
});

describe("MessageText", () => {
  it("renders agent markup as text, never as elements", () => {
    const { container } = render(
      <MessageText messageId="m" text={'**bold** <img src=x onerror="alert(1)"> [web](javascript:alert(1))'} />,
    );
    expect(container.querySelector("img")).toBeNull();
    expect(container.querySelector("a")).toBeNull();
    expect(screen.getByText("bold").tagName).toBe("STRONG");
    expect(container.textContent).toContain('<img src=x onerror="alert(1)">');
  });

  it("opens workspace links and HTML previews through the page's handlers", async () => {
    const onOpenWorkspaceLink = vi.fn(() => true);
    const onOpenHtmlPreview = vi.fn();
    render(
      <MessageText
        messageId="m1"
        text={"See `结果/资产/角色/张三.png` and [site](https://example.com)\n\n<html><body>x</body></html>"}
        actions={{ onOpenWorkspaceLink, onOpenHtmlPreview }}
      />,
    );
    await userEvent.click(screen.getByTestId("workspace-link"));
    expect(onOpenWorkspaceLink).toHaveBeenCalledWith("结果/资产/角色/张三.png");
    expect(screen.getByRole("link", { name: "site" })).toHaveProperty("rel", "noopener noreferrer");
    await userEvent.click(screen.getByTestId("html-preview-button"));
    expect(onOpenHtmlPreview).toHaveBeenCalledWith(
      expect.objectContaining({ id: "m1:html:1", html: "<html><body>x</body></html>" }),
    );
  });
});

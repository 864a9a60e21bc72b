// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import "../../locales/i18n";
import { cleanMessageText, hideInternalBlocks, replaceInternalPaths } from "./agentText";
import { isWorkspacePath, splitHtmlSegments } from "./links";
import { parseBlocks } from "./markdownBlocks";
import { MessageText, type MessageTextActions } from "./MessageText";
import { columnWeights } from "./tableLayout";

afterEach(cleanup);

/** The rendered elements as compact markup: tag names, the attributes a link needs, and text. */
function structure(node: Node): string {
  if (node.nodeType === Node.TEXT_NODE) return node.textContent ?? "";
  if (!(node instanceof HTMLElement)) return "";
  const inner = [...node.childNodes].map(structure).join("");
  const tag = node.tagName.toLowerCase();
  const attrs = ["href", "target", "rel", "disabled"]
    .filter((name) => node.hasAttribute(name))
    .map((name) => ` ${name}="${node.getAttribute(name)}"`)
    .join("");
  return `<${tag}${attrs}>${inner}</${tag}>`;
}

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

const linkActions: MessageTextActions = {
  onOpenWorkspaceLink: () => true,
  isWorkspaceLink: (path) => (path.startsWith("missing/") ? false : undefined),
};

describe("MessageText", () => {
  it.each([
    ["headings of three sizes", "# A\n## B\n### C ##", "<h3>A</h3><h4>B</h4><h5>C</h5>"],
    [
      "bullet and numbered lists with inline bold",
      "- a\n- **b**\n\n1. one\n2) two",
      "<ul><li>a</li><li><strong>b</strong></li></ul><ol><li>one</li><li>two</li></ol>",
    ],
    ["fenced code keeps its text", "```js\nlet x = **1**;\n```", "<pre><code>let x = **1**;</code></pre>"],
    [
      "web and mail links open outside, without opener or referrer",
      "[site](https://e.com/a) or [mail](mailto:a@e.com)",
      '<p><a href="https://e.com/a" target="_blank" rel="noopener noreferrer">site</a> or ' +
        '<a href="mailto:a@e.com" target="_blank" rel="noopener noreferrer">mail</a></p>',
    ],
    ["a script address stays text", "[x](javascript:void(0)) and [y](data:text/html,hi)", "<p>x) and y</p>"],
    ["an in-page fragment stays text", "[top](#top)", "<p>top</p>"],
    ["a local path the page says is not a project file stays text", "[gone](missing/a.md)", "<p>gone</p>"],
    [
      "code naming a project file opens it; one with .. stays code",
      "`结果/资产/角色/张三.png` `../x.png`",
      "<p><button><code>结果/资产/角色/张三.png</code></button> <code>../x.png</code></p>",
    ],
    [
      "a canvas phrase links to the asset canvas",
      "打开**资产画布**查看",
      "<p>打开<strong><button>资产画布</button></strong>查看</p>",
    ],
    [
      "a line of only a bare link word opens its folder",
      "看这里\n  角色 \n完",
      "<p>看这里\n<button>角色</button>\n完</p>",
    ],
    [
      "bare link words as list items; other words stay text",
      "- 场景\n- ep12\n- EP1234\n- 角色们",
      "<ul><li><button>场景</button></li><li><button>ep12</button></li><li>EP1234</li><li>角色们</li></ul>",
    ],
    ["escapes are removed in rich text", "**a** \\*not bold\\* \\[x\\]", "<p><strong>a</strong> *not bold* [x]</p>"],
    ["subtitle file notes are not shown", "- 字幕 ep1.srt\n- keep", "<ul><li>keep</li></ul>"],
    ["markup in agent text is shown as text", "**b** <img src=x>", "<p><strong>b</strong> <img src=x></p>"],
  ])("%s", (_case, text, markup) => {
    const { getByTestId } = render(<MessageText messageId="m" text={text} actions={linkActions} />);
    const html = [...getByTestId("message-text").childNodes].map(structure).join("");
    expect(html).toBe(markup);
  });

  it("gives each table column a share by its widest cell", () => {
    const header = ["Name", "Notes", "Empty", "剧情"];
    const row = ["**Bold** `x`", "the quick brown fox jumps over the lazy dog again and again", "", "一".repeat(30)];
    const weights = columnWeights(header, [row]);
    expect(weights).toEqual([5.3, 14.25, 6, 24]);
    expect(columnWeights(["a", "b"], [["", "x"]])).toEqual([6, 4.5]);
    const { container } = render(
      <MessageText messageId="m" text={`| ${header.join(" | ")} |\n|---|---:|:---:|---|\n| ${row.join(" | ")} |`} />,
    );
    expect([...container.querySelectorAll("col")].map((c) => c.dataset.weight)).toEqual(["5.3", "14.25", "6", "24"]);
    expect([...container.querySelectorAll("th")].map((th) => th.style.textAlign)).toEqual([
      "left",
      "right",
      "center",
      "left",
    ]);
  });

  it("offers open, copy path and the file browser on a link's context menu", async () => {
    const onOpenWorkspaceLink = vi.fn(() => true);
    const onCopyWorkspaceLinkPath = vi.fn(() => true);
    const onOpenWorkspaceLinkFolder = vi.fn();
    const { rerender } = render(
      <MessageText
        messageId="m"
        text="See [plan](剧本/计划.md)"
        actions={{ onOpenWorkspaceLink, onCopyWorkspaceLinkPath, onOpenWorkspaceLinkFolder }}
      />,
    );
    const link = screen.getByRole("button", { name: "plan" });
    fireEvent.contextMenu(link);
    const menu = screen.getByRole("menu", { name: "链接操作" });
    await userEvent.click(screen.getByRole("menuitem", { name: "复制路径" }));
    expect(onCopyWorkspaceLinkPath).toHaveBeenCalledWith("剧本/计划.md");
    expect(menu.isConnected).toBe(false);

    fireEvent.contextMenu(link);
    await userEvent.click(screen.getByRole("menuitem", { name: "打开文件浏览器" }));
    expect(onOpenWorkspaceLinkFolder).toHaveBeenCalledWith("剧本/计划.md");
    fireEvent.contextMenu(link);
    await userEvent.click(screen.getByRole("menuitem", { name: "打开" }));
    expect(onOpenWorkspaceLink).toHaveBeenCalledWith("剧本/计划.md");

    // Escape, a scroll anywhere and a press outside each close it.
    for (const dismiss of [
      () => fireEvent.keyDown(document, { key: "Escape" }),
      () => fireEvent.scroll(window),
      () => fireEvent.pointerDown(document.body),
    ]) {
      fireEvent.contextMenu(link);
      expect(screen.getByRole("menu")).toBeTruthy();
      dismiss();
      expect(screen.queryByRole("menu")).toBeNull();
    }

    // Without a folder handler, and for web links, the file browser is not offered.
    rerender(<MessageText messageId="m" text="[site](https://e.com)" actions={{ onOpenWorkspaceLink }} />);
    fireEvent.contextMenu(screen.getByRole("link", { name: "site" }));
    expect(screen.getByRole("menuitem", { name: "打开文件浏览器" })).toHaveProperty("disabled", true);
  });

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

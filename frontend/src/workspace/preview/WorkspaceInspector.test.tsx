// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { installBridgeTransport, type WorkspaceFilePreview } from "../../bridge";
import { createMockTransport } from "../../bridge/mockTransport";
import { i18next } from "../../locales/i18n";
import { JsonCodeEditor } from "./JsonCodeEditor";
import { JsonPreviewViewer } from "./JsonPreviewViewer";
import { WorkspaceInspector } from "./WorkspaceInspector";

beforeAll(() => i18next.changeLanguage("en"));
afterEach(cleanup);

const record = (fields: Partial<WorkspaceFilePreview>): WorkspaceFilePreview => ({
  path: "notes.txt",
  content: "",
  size: 10,
  createdAt: "",
  modifiedAt: "",
  previewKind: "text",
  editable: true,
  ...fields,
});

function Inspector({
  preview,
  jsonPreviewMode,
  onSave = () => undefined,
}: {
  preview: WorkspaceFilePreview;
  jsonPreviewMode?: "editor" | "viewer";
  onSave?(text: string): void;
}) {
  const [text, setText] = useState(preview.content);
  return (
    <WorkspaceInspector
      project={{ path: "/home/u/Film" }}
      preview={preview}
      previewContent={text}
      isLoading={false}
      jsonPreviewMode={jsonPreviewMode}
      onPreviewContentChange={setText}
      onSaveFile={() => onSave(text)}
      onOpenFolder={() => undefined}
      onClose={() => undefined}
    />
  );
}

describe("the inspector", () => {
  it("saves exactly what was typed, and only once something changed", async () => {
    const onSave = vi.fn();
    render(<Inspector preview={record({ content: "line one\n" })} onSave={onSave} />);
    const save = screen.getByTestId("workspace-inspector-save");
    expect(save).toHaveProperty("disabled", true);
    await userEvent.type(screen.getByTestId("workspace-inspector-text"), "two  spaces\t");
    await userEvent.click(save);
    expect(onSave).toHaveBeenCalledWith("line one\ntwo  spaces\t");
  });

  it.each([
    ["viewer", "Read-only", "json-preview-viewer"],
    ["editor", "Edit mode", "json-code-editor"],
  ] as const)("opens JSON in the %s as %s", (mode, state, body) => {
    render(<Inspector preview={record({ path: "a.json", content: '{"a":1}' })} jsonPreviewMode={mode} />);
    expect(screen.getByTestId("workspace-inspector-mode").textContent).toBe(state);
    expect(screen.getByTestId(body)).toBeTruthy();
  });

  it("finds matches without overlap and wraps around", async () => {
    render(<Inspector preview={record({ content: "aaaa\naa" })} />);
    fireEvent.keyDown(screen.getByTestId("workspace-inspector"), { key: "f", ctrlKey: true });
    const input = await screen.findByRole("textbox", { name: "Search file content" });
    await userEvent.type(input, "aa");
    const count = screen.getByTestId("workspace-search-count");
    expect(count.textContent).toBe("1 of 3");
    await userEvent.type(input, "{Shift>}{Enter}{/Shift}");
    expect(count.textContent).toBe("3 of 3");
    const area = screen.getByTestId("workspace-inspector-text") as HTMLTextAreaElement;
    expect([area.selectionStart, area.selectionEnd]).toEqual([5, 7]);
    await userEvent.type(input, "{Enter}");
    expect(count.textContent).toBe("1 of 3");
    await userEvent.type(input, "x");
    expect(count.textContent).toBe("No matches");
  });

  it.each([
    ["refuses", () => false, "Asset file authorization returned false"],
    [
      "fails",
      () => {
        throw new Error("Path is outside the allowed asset scope: /etc");
      },
      "Path is outside the allowed asset scope: /etc",
    ],
  ])("shows the unavailable text and the reason when the native side %s the media file", async (_n, answer, why) => {
    const host = createMockTransport({ project_allow_asset_file: answer });
    installBridgeTransport(host);
    render(<Inspector preview={record({ path: `clips/${_n}.mp4`, previewKind: "video" })} />);
    await screen.findByText("Media preview unavailable. Check file access or open the file directly.");
    expect(screen.getByTestId("workspace-media-error").textContent).toBe(why);
    expect(host.requests.find((r) => r.cmd === "project_allow_asset_file")?.args).toEqual({
      path: `/home/u/Film/clips/${_n}.mp4`,
    });
  });

  it("plays an allowed video from the asset protocol with a cache key", async () => {
    installBridgeTransport(createMockTransport({ project_allow_asset_file: () => true }));
    render(<Inspector preview={record({ path: "片段 1.mp4", previewKind: "video", size: 5, modifiedAt: "m" })} />);
    const video = await screen.findByTestId("workspace-video");
    expect(video.getAttribute("src")).toBe(
      `asset://localhost/home/u/Film/${encodeURIComponent("片段 1.mp4")}?v=${encodeURIComponent("片段 1.mp4||5|m|")}`,
    );
  });
});

describe("a text that is not UTF-8", () => {
  afterEach(() => i18next.changeLanguage("en"));

  it.each([
    ["en", "Not UTF-8 text: bytes it cannot read show as �, so it is read-only to keep them intact."],
    ["zh", "文件不是 UTF-8 文本：无法识别的字节显示为 �，为保留原有字节而只读。"],
  ])("is shown read-only with one line saying why (%s)", async (language, why) => {
    await i18next.changeLanguage(language);
    render(<Inspector preview={record({ content: "caf\uFFFD\n", editable: false, notUtf8: true })} />);
    expect(screen.getByTestId("workspace-inspector-not-utf8").textContent).toBe(why);
    expect(screen.getByTestId("workspace-inspector-text")).toHaveProperty("readOnly", true);
    expect(screen.queryByTestId("workspace-inspector-save")).toBeNull();
  });

  it("is not said of a UTF-8 text, even one holding U+FFFD", () => {
    render(<Inspector preview={record({ content: "caf\uFFFD\n" })} />);
    expect(screen.queryByTestId("workspace-inspector-not-utf8")).toBeNull();
    expect(screen.getByTestId("workspace-inspector-save")).toBeTruthy();
  });
});

describe("the JSON editor", () => {
  it("formats a value from outside but never what the user typed", async () => {
    const seen: string[] = [];
    function Editor() {
      const [value, setValue] = useState('{"b":1.0,"a":2}');
      return (
        <>
          <JsonCodeEditor
            label="json"
            value={value}
            readOnly={false}
            onChange={(text) => {
              seen.push(text);
              setValue(text);
            }}
          />
          <button onClick={() => setValue('{"c":[]}')}>reload</button>
        </>
      );
    }
    render(<Editor />);
    const area = screen.getByRole("textbox", { name: "json" }) as HTMLTextAreaElement;
    expect(area.value).toBe('{\n  "b": 1.0,\n  "a": 2\n}');
    await userEvent.type(area, "{End}{Enter}[[ ]");
    expect(area.value).toBe('{\n  "b": 1.0,\n  "a": 2\n}\n[ ]');
    expect(seen.at(-1)).toBe(area.value);
    await userEvent.click(screen.getByText("reload"));
    expect(area.value).toBe('{\n  "c": []\n}');
    expect(screen.getAllByTestId("json-code-editor-line")).toHaveLength(3);
  });

  it("shows invalid JSON as it is", () => {
    render(<JsonCodeEditor label="json" value='{"a": ' readOnly onChange={() => undefined} />);
    expect((screen.getByRole("textbox") as HTMLTextAreaElement).value).toBe('{"a": ');
  });
});

describe("the JSON viewer", () => {
  const lines = (count: number) => JSON.stringify(Array.from({ length: count - 2 }, (_, i) => i));
  it.each([
    [lines(999), false],
    [lines(1000), true],
    [JSON.stringify(["x".repeat(1000)]), true],
  ])("renders a document virtualised: %#", (value, virtual) => {
    render(<JsonPreviewViewer value={value} label="json" />);
    const viewer = screen.getByTestId("json-preview-viewer");
    expect(viewer.getAttribute("data-virtualized")).toBe(virtual ? "true" : null);
    // Which rows a virtual list shows needs layout, which the browser flows have.
    if (!virtual) expect(screen.getAllByTestId("json-preview-line")).toHaveLength(999);
  });

  it("marks matches, a match across tokens in pieces, the active one apart", () => {
    const value = '{"ab": "cd"}';
    // Formatted: {\n  "ab": "cd"\n}; the query `b": "c` spans key, colon and string.
    const start = '{\n  "a'.length;
    render(
      <JsonPreviewViewer
        value={value}
        label="json"
        searchMatches={[
          { start: 0, end: 1 },
          { start, end: start + 6 },
        ]}
        activeSearchMatchIndex={1}
      />,
    );
    const marks = screen.getAllByTestId("workspace-search-match");
    expect(marks.map((m) => [m.textContent, m.getAttribute("data-active")])).toEqual([
      ["{", null],
      ['b"', "true"],
      [":", "true"],
      [" ", "true"],
      ['"c', "true"],
    ]);
  });

  it("keeps the wrap toggle in the viewer", async () => {
    render(<JsonPreviewViewer value={lines(1200)} label="json" />);
    const toggle = screen.getByTestId("json-preview-wrap-toggle");
    expect(toggle.textContent).toBe("Keep long lines");
    await act(async () => toggle.click());
    await waitFor(() => expect(toggle.textContent).toBe("Wrap long lines"));
  });
});

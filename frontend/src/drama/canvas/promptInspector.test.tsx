// @vitest-environment jsdom
// The inspector against a pretend project folder that someone else also
// writes: it shows a file changed on disk, and never saves over such a change
// without the user's word.
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { workspaceFile } from "../../bridge/recordFixtures";
import "../../locales/i18n";
import { i18next } from "../../locales/i18n";
import type { WorkspaceEntry } from "../../canvas/media";
import { AssetPromptInspector } from "../../canvas/inspector/AssetPromptInspector";
import type { InspectorSelection } from "../../canvas/inspector/promptSources";
import { CHANGED, EXISTS } from "../../shared/lib/projectDiskFixture";
import { dropHeldEdits } from "../../shared/lib/useHeldEdit";

const invoke = vi.hoisted(() => vi.fn());
vi.mock("../../bridge", async (original) => ({ ...(await original<object>()), invokeCommand: invoke }));

const PATH = "资产/角色/角色定义.json";
const definition = (prompt: string) =>
  `{\n  "characters": [\n    {\n      "name": "李雷",\n      "main_image_prompt": "${prompt}"\n    }\n  ]\n}\n`;

// The definitions file; null while it is deleted.
let disk: { content: string; modifiedAt: string } | null;
let writes: string[];
const NOT_FOUND = `IO 错误: /p/${PATH}: No such file or directory (os error 2)`;
beforeEach(async () => {
  await i18next.changeLanguage("en");
  disk = { content: definition("白衬衫"), modifiedAt: "t1" };
  writes = [];
  const answer = () => {
    if (!disk) throw new Error(NOT_FOUND);
    return { ...workspaceFile(PATH, disk.content), modifiedAt: disk.modifiedAt };
  };
  const store = (content: string) => {
    writes.push(content);
    disk = { content, modifiedAt: `t${writes.length + 10}` };
  };
  invoke.mockImplementation(
    async (
      command: string,
      args: {
        path: string;
        content?: string;
        expectedVersion?: string;
        targetDirectory?: string;
        fileName?: string;
        contentBase64?: string;
      },
    ) => {
      if (command === "project_read_workspace_file") {
        if (args.path !== PATH) throw new Error("not found");
        return answer();
      }
      if (command === "project_write_workspace_file") {
        if (args.expectedVersion !== answer().version) throw new Error(CHANGED);
        store(args.content!);
        return answer();
      }
      if (command === "project_create_workspace_file" && `${args.targetDirectory}/${args.fileName}` === PATH) {
        if (disk) throw new Error(EXISTS);
        store(new TextDecoder().decode(Uint8Array.from(atob(String(args.contentBase64)), (c) => c.charCodeAt(0))));
        return null;
      }
      throw new Error(`unexpected ${command}`);
    },
  );
});
afterEach(() => {
  cleanup();
  dropHeldEdits();
});

const selection: InspectorSelection = {
  id: "character:李雷:character-main",
  assetName: "李雷",
  media: null,
  mediaLabel: "Main",
  promptKind: "character-main",
  promptEnabled: true,
  sourcePath: PATH,
};
// The canvas holds its candidates in state: one list for the selection.
const CANDIDATES = [PATH];
const listing = (): WorkspaceEntry[] =>
  disk
    ? [{ name: "角色定义.json", path: PATH, isDir: false, size: disk.content.length, modifiedAt: disk.modifiedAt }]
    : [];
const inspector = (entries: WorkspaceEntry[]) => (
  <AssetPromptInspector
    selection={selection}
    candidates={CANDIDATES}
    entries={entries}
    projectId="p1"
    projectPath="/p"
    onClose={() => {}}
  />
);
const editor = () => screen.getByTestId<HTMLTextAreaElement>("asset-prompt-editor");
const outsideChange = (prompt: string) => {
  disk = { content: definition(prompt), modifiedAt: "t2" };
};

it("shows the file's new prompt when it changed on disk and nothing was edited", async () => {
  const { rerender } = render(inspector(listing()));
  await waitFor(() => expect(editor().value).toBe("白衬衫"));
  outsideChange("黑风衣");
  rerender(inspector(listing()));
  await waitFor(() => expect(editor().value).toBe("黑风衣"));
});

it("asks as soon as it reads the file changed under an edit, and keeps the outside change", async () => {
  const { rerender } = render(inspector(listing()));
  await waitFor(() => expect(editor().value).toBe("白衬衫"));
  fireEvent.change(editor(), { target: { value: "蓝外套" } });
  outsideChange("黑风衣");
  rerender(inspector(listing()));
  await screen.findByTestId("confirm-dialog");
  expect(editor().value).toBe("蓝外套");
  fireEvent.click(screen.getByRole("button", { name: "Keep editing" }));
  expect(writes).toEqual([]);

  // Edited on over the file as it is now, a save writes over it.
  await act(async () => fireEvent.click(screen.getByTestId("asset-prompt-save")));
  await waitFor(() => expect(writes).toEqual([definition("蓝外套")]));
});

it.each([
  ["goes over the file as it is now", "Overwrite with my edit", "蓝外套", [definition("蓝外套")]],
  ["is dropped for the file as it is now", "Discard my edit and reload", "黑风衣", []],
  ["stays to be saved later", "Keep editing", "蓝外套", []],
])("an edit whose save found the file changed %s", async (_case, answer, shown, written) => {
  render(inspector(listing()));
  await waitFor(() => expect(editor().value).toBe("白衬衫"));
  fireEvent.change(editor(), { target: { value: "蓝外套" } });
  // The listing has not caught up when the user saves.
  outsideChange("黑风衣");
  await act(async () => fireEvent.click(screen.getByTestId("asset-prompt-save")));
  const dialog = await screen.findByTestId("confirm-dialog");
  expect(dialog.textContent).toContain(`${PATH} was changed by another program`);
  expect(writes).toEqual([]);
  expect(editor().value).toBe("蓝外套");
  await act(async () => fireEvent.click(screen.getByRole("button", { name: answer })));
  await waitFor(() => expect(screen.queryByTestId("confirm-dialog")).toBeNull());
  await waitFor(() => expect(writes).toEqual(written));
  expect(editor().value).toBe(shown);
});

// The inspector opened again after the file went has no prompt of its own
// to show; the edit held while it was closed still goes back as the file,
// whichever way the user keeps it.
it.each([
  ["from the notice", "Save as the file again"],
  ["by a save after keeping on editing", "Keep editing"],
])("an edit whose file was deleted while the inspector was closed is written back %s", async (_case, answer) => {
  const first = render(inspector(listing()));
  await waitFor(() => expect(editor().value).toBe("白衬衫"));
  fireEvent.change(editor(), { target: { value: "蓝外套" } });
  first.unmount();
  disk = null;
  render(inspector(listing()));
  const notice = await screen.findByTestId("confirm-dialog");
  expect(notice.textContent).toContain(`${PATH} was deleted by another program`);
  expect(editor().value).toBe("蓝外套");
  await act(async () => fireEvent.click(screen.getByRole("button", { name: answer })));
  await waitFor(() => expect(screen.queryByTestId("confirm-dialog")).toBeNull());
  if (answer === "Keep editing") {
    expect(writes).toEqual([]);
    await act(async () => fireEvent.click(screen.getByTestId("asset-prompt-save")));
  }
  await waitFor(() => expect(writes).toEqual([definition("蓝外套")]));
  expect(screen.getByTestId("asset-prompt-status").textContent).toBe("Saved");
});

it("says why a save failed in the page's language, also after the language changes", async () => {
  render(inspector(listing()));
  await waitFor(() => expect(editor().value).toBe("白衬衫"));
  const file = { ...workspaceFile(PATH, disk!.content), ...disk };
  invoke.mockImplementation(async (command: string) => {
    if (command === "project_read_workspace_file") return file;
    throw new Error("无效输入: 文件夹的位置已被同名文件占用: 资产");
  });
  fireEvent.change(editor(), { target: { value: "蓝外套" } });
  await act(async () => fireEvent.click(screen.getByTestId("asset-prompt-save")));
  const why = await screen.findByTestId("asset-prompt-error");
  expect(why.textContent).toBe("Save failed: A file stands where a folder belongs: 资产");
  await act(async () => void (await i18next.changeLanguage("zh")));
  expect(screen.getByTestId("asset-prompt-error").textContent).toBe("保存失败：文件夹的位置已被同名文件占用: 资产");
});

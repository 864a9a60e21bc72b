// @vitest-environment jsdom
// Every editor of the page against every way out of it: nothing the user
// typed goes without the page's question, and an editor that goes away and
// comes back shows the edit again.
import { act, cleanup, fireEvent, render, renderHook, screen, waitFor } from "@testing-library/react";
import { useEffect } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installBridgeTransport, type ProjectRecord } from "../bridge";
import { createMockTransport } from "../bridge/mockTransport";
import { workspaceFile } from "../bridge/recordFixtures";
import { useAccountModel } from "../desktop/state/useAccountModel";
import type { useAccountBalance } from "../account/useAccountBalance";
import { DramaWorkspacePanel } from "../drama/panel/DramaWorkspacePanel";
import { CONFIG_FILE, dramaPanelProps } from "../drama/panel/panelFixture";
import { readDramaProjectConfig } from "../drama/model/projectConfig";
import { CHANGED, EXISTS } from "../shared/lib/projectDiskFixture";
import { ConfigChangedError } from "../redraw/workspace/configSaves";
import { i18next } from "../locales/i18n";
import { AssetPromptInspector } from "../canvas/inspector/AssetPromptInspector";
import { dropHeldEdits } from "../shared/lib/useHeldEdit";
import {
  confirmLeaving,
  editedThings,
  hasUnsavedEdits,
  changedRefusal,
  deletedRefusal,
  installPageCloseHook,
  knowProjects,
  type EditedThing,
} from "../shared/lib/unsavedEdits";
import { UnsavedEditQuestion } from "../shared/ui/UnsavedEditQuestion";
import { TargetStylePrompt } from "../redraw/workspace/TargetStylePrompt";
import { useWorkspacePanel } from "../workspace/useWorkspacePanel";
import { useWorkspaceFile } from "../workspace/preview/useWorkspaceFile";

const logout = vi.hoisted(() => vi.fn(async () => {}));
vi.mock("../account/AuthProvider", () => ({ useMirevakAuth: () => ({ username: "u", logout }) }));
vi.mock("../shared/theme/ThemeProvider", () => ({ useTheme: () => ({ theme: "light", setTheme() {} }) }));

const PROMPT_FILE = "资产/角色/角色定义.json";
const disk: Record<string, string> = {};
// What the editors without a file of their own here saved, and the instructions sent to the agent.
const saved: { settings: string[]; style: string[]; sent: string[] } = { settings: [], style: [], sent: [] };
// What happened unseen to the documents of the editors without a file of their own here.
let unseen: "changed" | "deleted" | null = null;
// Holds every save on its way until opened.
let gate: Promise<void> = Promise.resolve();
const project = { id: "p1", name: "Film", path: "/home/u/Film" } as ProjectRecord;

beforeEach(async () => {
  await i18next.changeLanguage("en");
  Object.assign(disk, {
    "notes.txt": "old",
    [PROMPT_FILE]: '{ "characters": [{ "name": "Lei", "main_image_prompt": "white shirt" }] }',
  });
  installBridgeTransport(
    createMockTransport({
      project_read_workspace_file: ({ path }) => {
        if (!(String(path) in disk)) throw new Error(`IO 错误: ${String(path)}: No such file (os error 2)`);
        return workspaceFile(String(path), disk[String(path)]);
      },
      // A file saved reads the project's changes again.
      project_get_workspace_git_status: () => null,
      project_create_workspace_file: ({ fileName, targetDirectory, contentBase64 }) => {
        const path = targetDirectory ? `${String(targetDirectory)}/${String(fileName)}` : String(fileName);
        if (path in disk) throw new Error(EXISTS);
        disk[path] = new TextDecoder().decode(Uint8Array.from(atob(String(contentBase64)), (c) => c.charCodeAt(0)));
        return null;
      },
      project_write_workspace_file: async ({ path, content, expectedVersion }) => {
        await gate;
        if (!(String(path) in disk)) throw new Error(CHANGED);
        const now = workspaceFile(String(path), disk[String(path)]);
        if (expectedVersion !== undefined && expectedVersion !== now.version) throw new Error(CHANGED);
        disk[String(path)] = String(content);
        return workspaceFile(String(path), disk[String(path)]);
      },
    }),
  );
  installPageCloseHook();
  forgetProjects = knowProjects([project]);
});
let forgetProjects = () => {};
afterEach(() => {
  cleanup();
  dropHeldEdits();
  forgetProjects();
  logout.mockClear();
  went = false;
  unseen = null;
  gate = Promise.resolve();
  Object.values(saved).forEach((list) => list.splice(0));
});

/** One editor as the user meets it: it shows, it goes (its panel changed), the user types. */
interface Editor {
  thing: EditedThing;
  /**
   * The editor's view, or only what outlives it when `shown` is false;
   * `projectGone`: its project is no longer the one shown.
   */
  Host(props: { shown: boolean; projectGone?: boolean }): React.ReactNode;
  field(): HTMLInputElement | HTMLTextAreaElement;
  /** Before typing: open what is edited. */
  open?(): void;
  loaded: string;
  /** How the page's question names the edit. */
  label: string;
  /** Presses the editor's Save. */
  save(): void;
  /** What the edited document holds now. */
  stored(): string;
  /** Presses the editor's Regenerate, where it has one. */
  regenerate?(): void;
  /** The edited document as the question names it. */
  path: string;
  /** Another program rewrites the document (elsewhere than the edit) or deletes it, unseen by the editor. */
  unseen(how: "changed" | "deleted"): void;
  /** A deleted document is written back with the edit (else the question says why it cannot be). */
  writesBack: boolean;
}

function FileHost({ shown, projectGone }: { shown: boolean; projectGone?: boolean }) {
  // The desktop keeps the open file; the panel that shows it comes and goes.
  const file = useWorkspaceFile(projectGone ? null : project, useWorkspacePanel());
  const { openFile } = file;
  useEffect(() => openFile("notes.txt"), [openFile]);
  return shown ? (
    <>
      <textarea
        data-testid="file-editor"
        value={file.previewContent}
        onChange={(event) => file.setPreviewContent(event.target.value)}
      />
      <button type="button" data-testid="file-save" onClick={file.save} />
    </>
  ) : null;
}

const SETTINGS = workspaceFile(CONFIG_FILE, '{ "projectConfig": { "visualStyle": { "name": "Ink" } } }');
const SettingsHost = ({ shown }: { shown: boolean }) =>
  shown ? (
    <DramaWorkspacePanel
      {...dramaPanelProps({
        project,
        projectConfig: readDramaProjectConfig(SETTINGS),
        projectConfigVersion: SETTINGS.version,
        // As the desktop saves it: a document changed or deleted since it was
        // read refuses once; the desktop then holds the new one (none), which a
        // save again goes over (makes again).
        onSaveProjectConfig: async (config) => {
          await gate;
          const refusal = unseen === "changed" ? changedRefusal(CONFIG_FILE) : unseen && deletedRefusal(CONFIG_FILE);
          unseen = null;
          if (refusal) return refusal;
          saved.settings.push(config.visualStyleName);
          return true;
        },
      })}
    />
  ) : null;

const PromptHost = ({ shown }: { shown: boolean }) =>
  shown ? (
    <AssetPromptInspector
      selection={{
        id: "character:Lei:character-main",
        assetName: "Lei",
        media: null,
        mediaLabel: "Main",
        promptKind: "character-main",
        promptEnabled: true,
        sourcePath: PROMPT_FILE,
      }}
      candidates={CANDIDATES}
      projectId={project.id}
      projectPath={project.path}
      regeneration={regeneration}
      onSubmitAgentInstruction={async (text) => {
        saved.sent.push(text);
        return true;
      }}
      onClose={() => {}}
    />
  ) : null;
const CANDIDATES = [PROMPT_FILE];
const regeneration = { markPending: () => "", clearPending() {}, stateForPath: () => null };

const StyleHost = ({ shown }: { shown: boolean }) =>
  shown ? (
    <TargetStylePrompt
      projectId={project.id}
      prompt="ink wash"
      path="project_config.json"
      version="v1"
      onSave={async (text) => {
        await gate;
        // As the board saves it: over the settings as last read, which a refusal replaces.
        if (unseen === "changed") {
          unseen = null;
          throw new ConfigChangedError(workspaceFile("project_config.json", '{ "style_prompt": "ink wash", "x": 1 }'));
        }
        if (unseen === "deleted") throw new ConfigChangedError(null);
        saved.style.push(text);
      }}
    />
  ) : null;

// Every editor of the page, by the module that holds its edit.
const editors: Record<string, Editor> = {
  "workspace/preview/useWorkspaceFile.ts": {
    thing: "file",
    Host: FileHost,
    field: () => screen.getByTestId("file-editor"),
    loaded: "old",
    label: "notes.txt",
    save: () => void fireEvent.click(screen.getByTestId("file-save")),
    stored: () => disk["notes.txt"],
    path: "notes.txt",
    unseen: (how) => (how === "changed" ? (disk["notes.txt"] = "rewritten by the agent") : delete disk["notes.txt"]),
    writesBack: true,
  },
  "drama/panel/DramaWorkspacePanel.tsx": {
    thing: "projectSettings",
    Host: SettingsHost,
    field: () => screen.getByTestId("drama-visual-style-input"),
    open: () => void fireEvent.click(screen.getByTestId("drama-settings-toggle")),
    loaded: "Ink",
    label: CONFIG_FILE,
    save: () => void fireEvent.click(screen.getByTestId("drama-save-config")),
    stored: () => saved.settings.at(-1) ?? "Ink",
    path: CONFIG_FILE,
    unseen: (how) => (unseen = how),
    writesBack: true,
  },
  "redraw/workspace/TargetStylePrompt.tsx": {
    thing: "projectSettings",
    Host: StyleHost,
    field: () => screen.getByTestId("redraw-style-input"),
    open: () => void fireEvent.click(screen.getByTestId("redraw-style-edit")),
    loaded: "ink wash",
    label: "Target style prompt",
    save: () => void fireEvent.click(screen.getByTestId("redraw-style-save")),
    stored: () => saved.style.at(-1) ?? "ink wash",
    path: "project_config.json",
    unseen: (how) => (unseen = how),
    writesBack: false,
  },
  "canvas/inspector/usePromptEditor.ts": {
    thing: "picturePrompt",
    Host: PromptHost,
    field: () => screen.getByTestId("asset-prompt-editor"),
    loaded: "white shirt",
    label: "The prompt of “Lei”",
    save: () => void fireEvent.click(screen.getByTestId("asset-prompt-save")),
    stored: () => JSON.parse(disk[PROMPT_FILE]).characters[0].main_image_prompt,
    regenerate: () => void fireEvent.click(screen.getByTestId("asset-regenerate")),
    path: PROMPT_FILE,
    unseen: (how) => {
      if (how === "deleted") return void delete disk[PROMPT_FILE];
      disk[PROMPT_FILE] = JSON.stringify({ ...JSON.parse(disk[PROMPT_FILE]), version: 2 });
    },
    writesBack: true,
  },
};

// The page's sources: a module that holds an edit and is missing above fails here.
const sources = import.meta.glob<string>(
  ["../**/*.{ts,tsx}", "!../**/*.test.{ts,tsx}", "!../shared/lib/useHeldEdit.ts"],
  {
    query: "?raw",
    import: "default",
    eager: true,
  },
);

it("lists every editor, and every kind of edit has one", () => {
  const holders = Object.entries(sources)
    .filter(([, text]) => /\buse(Held|Unsaved)Edit\s*[<(]/.test(text))
    .map(([path]) => path.replace(/^\.\.\//, ""));
  expect(holders.sort()).toEqual(Object.keys(editors).sort());
  expect(new Set(Object.values(editors).map((editor) => editor.thing))).toEqual(new Set(editedThings));
});

function signOutFromAccountMenu() {
  const balance = { accountCredits: null, effectiveCredits: null, frozenCredits: null, parentAccount: null };
  const { result } = renderHook(() =>
    useAccountModel({}, balance as unknown as ReturnType<typeof useAccountBalance>, async () => {}),
  );
  act(() => result.current.signOut());
}

// A way out, started; whether the page went on is seen afterwards.
let went = false;
const settle = (answer: Promise<boolean>) => void answer.then((go) => (went = go));
const wentOn = () => went || logout.mock.calls.length > 0;
const pageClose = () => window.__MIREVAK_PAGE_CLOSE__!;
const asks: [string, () => void][] = [
  ["another project", () => settle(confirmLeaving("project"))],
  ["deleting its project", () => settle(confirmLeaving("deleteProject", project.id))],
  ["signing out from the account menu", signOutFromAccountMenu],
  ["the window closing or a quit from the tray", () => settle(pageClose().confirmClose())],
];

describe.each(Object.entries(editors))("the editor of %s", (_module, editor) => {
  async function typed() {
    const view = render(
      <>
        <editor.Host shown />
        <UnsavedEditQuestion />
      </>,
    );
    editor.open?.();
    await waitFor(() => expect(editor.field().value).toBe(editor.loaded));
    expect(hasUnsavedEdits()).toBe(false);
    fireEvent.change(editor.field(), { target: { value: "typed by the user" } });
    expect(hasUnsavedEdits()).toBe(true);
    return view;
  }

  it("keeps the edit while its panel, conversation or view changes, and shows it on return", async () => {
    const view = await typed();
    view.rerender(
      <>
        <editor.Host shown={false} />
        <UnsavedEditQuestion />
      </>,
    );
    expect(hasUnsavedEdits()).toBe(true);
    expect(pageClose().hasUnsavedWork()).toBe(true);
    view.rerender(
      <>
        <editor.Host shown />
        <UnsavedEditQuestion />
      </>,
    );
    await waitFor(() => expect(editor.field().value).toBe("typed by the user"));
  });

  // The user's text typed back to what the editor began from, in an editor
  // that went away and came back over the held edit: nothing is unsaved, the
  // editor shows that text, and a save or a regeneration uses it.
  const presses: [string, () => void][] = [["saved", () => editor.save()]];
  if (editor.regenerate) presses.push(["regenerated", editor.regenerate]);
  it.each(presses)("held, remounted, typed back to its base and %s, keeps the base", async (way, press) => {
    const view = await typed();
    const host = (shown: boolean) => (
      <>
        <editor.Host shown={shown} />
        <UnsavedEditQuestion />
      </>
    );
    view.rerender(host(false));
    view.rerender(host(true));
    await waitFor(() => expect(editor.field().value).toBe("typed by the user"));
    fireEvent.change(editor.field(), { target: { value: editor.loaded } });
    await waitFor(() => expect(hasUnsavedEdits()).toBe(false));
    expect(editor.field().value).toBe(editor.loaded);
    await act(async () => press());
    await act(async () => {});
    expect(editor.stored()).toBe(editor.loaded);
    expect(hasUnsavedEdits()).toBe(false);
    if (way === "regenerated") {
      expect(saved.sent).toHaveLength(1);
      expect(saved.sent[0]).toContain(editor.loaded);
    }
  });

  it("is not asked about when another project is deleted", async () => {
    await typed();
    settle(confirmLeaving("deleteProject", "p2"));
    await waitFor(() => expect(went).toBe(true));
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect(hasUnsavedEdits()).toBe(true);
  });

  it("outlives its project deleted from another window: a save says why it cannot be, the choice stays", async () => {
    const view = await typed();
    forgetProjects();
    forgetProjects = knowProjects([]);
    // The page no longer shows the project, nor anything of it.
    view.rerender(
      <>
        <editor.Host shown={false} projectGone />
        <UnsavedEditQuestion />
      </>,
    );
    await act(async () => {});
    expect(hasUnsavedEdits()).toBe(true);
    settle(confirmLeaving("project"));
    await screen.findByText(`${editor.label} in Film has changes that are not saved`, { exact: false });
    fireEvent.click(await screen.findByTestId("confirm-dialog-confirm"));
    const refusal = await screen.findByTestId("unsaved-edit-refusal");
    expect(refusal.textContent).toBe(
      "Film is no longer one of your projects, so the edit cannot be saved into it. Discard the edit, or keep editing to copy what you need.",
    );
    await act(async () => {});
    expect(wentOn()).toBe(false);
    expect(hasUnsavedEdits()).toBe(true);
    fireEvent.click(screen.getByTestId("confirm-dialog-secondary"));
    await waitFor(() => expect(wentOn()).toBe(true));
    expect(hasUnsavedEdits()).toBe(false);
  });

  // The document under the held edit changed or went while its editor was
  // away: the page's question says so and keeps its choices; a save again
  // goes over the document as it is now, or writes the deleted one back
  // (or says why it cannot), never again over the version refused.
  it.each(asks.flatMap(([way, start]) => (["changed", "deleted"] as const).map((how) => [how, way, start] as const)))(
    "file %s unseen, %s: the question says why the save was not done, and a save again goes on",
    async (how, _way, start) => {
      const view = await typed();
      view.rerender(
        <>
          <editor.Host shown={false} />
          <UnsavedEditQuestion />
        </>,
      );
      editor.unseen(how);
      start();
      await screen.findByRole("alertdialog");
      fireEvent.click(screen.getByTestId("confirm-dialog-confirm"));
      const refusal = await screen.findByTestId("unsaved-edit-refusal");
      expect(refusal.textContent).toMatch(
        new RegExp(
          `^${editor.path.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")} (changed|was deleted) on disk since the edit began`,
        ),
      );
      expect(refusal.textContent).toContain(how === "changed" ? "changed on disk" : "was deleted");
      await act(async () => {});
      expect(wentOn()).toBe(false);
      expect(hasUnsavedEdits()).toBe(true);
      expect(screen.getByTestId("confirm-dialog-secondary")).toBeTruthy();

      fireEvent.click(screen.getByTestId("confirm-dialog-confirm"));
      if (how === "deleted" && !editor.writesBack) {
        await waitFor(() =>
          expect(screen.getByTestId("unsaved-edit-refusal").textContent).toContain("cannot be saved into it"),
        );
        expect(wentOn()).toBe(false);
        expect(hasUnsavedEdits()).toBe(true);
        return;
      }
      await waitFor(() => expect(wentOn()).toBe(true));
      expect(screen.queryByRole("alertdialog")).toBeNull();
      expect(editor.stored()).toBe("typed by the user");
      expect(hasUnsavedEdits()).toBe(false);
      // What the other program wrote elsewhere in the document stays.
      if (editor.path === PROMPT_FILE && how === "changed") expect(JSON.parse(disk[PROMPT_FILE]).version).toBe(2);
    },
  );

  it("saved and archived while the editor's own save is on its way: waits for it, then goes on", async () => {
    await typed();
    let open = () => {};
    gate = new Promise((resolve) => (open = resolve));
    await act(async () => editor.save());
    settle(confirmLeaving("archiveConversation", project.id));
    await screen.findByRole("alertdialog");
    fireEvent.click(screen.getByTestId("confirm-dialog-confirm"));
    await act(async () => {});
    expect(wentOn()).toBe(false);
    await act(async () => open());
    await waitFor(() => expect(wentOn()).toBe(true));
    expect(editor.stored()).toBe("typed by the user");
    expect(hasUnsavedEdits()).toBe(false);
  });

  it("asks the browser before a reload drops the edit", async () => {
    await typed();
    const event = new Event("beforeunload", { cancelable: true });
    window.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(true);
  });

  it.each(asks)("asks before %s drops the edit", async (_way, start) => {
    await typed();
    start();
    const dialog = await screen.findByRole("alertdialog");
    expect(dialog.textContent).toContain(`${editor.label} in Film has changes that are not saved`);
    fireEvent.click(screen.getByRole("button", { name: "Keep editing" }));
    await act(async () => {});
    expect(wentOn()).toBe(false);
    expect(editor.field().value).toBe("typed by the user");

    start();
    await screen.findByRole("alertdialog");
    fireEvent.click(screen.getByTestId("confirm-dialog-secondary"));
    await waitFor(() => expect(wentOn()).toBe(true));
    expect(hasUnsavedEdits()).toBe(false);
  });
});

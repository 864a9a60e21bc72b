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
import { i18next } from "../locales/i18n";
import { AssetPromptInspector } from "../canvas/inspector/AssetPromptInspector";
import { dropHeldEdits } from "../shared/lib/useHeldEdit";
import {
  confirmLeaving,
  editedThings,
  hasUnsavedEdits,
  installPageCloseHook,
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
        if (!(String(path) in disk)) throw new Error("not found");
        return workspaceFile(String(path), disk[String(path)]);
      },
    }),
  );
  installPageCloseHook();
});
afterEach(() => {
  cleanup();
  dropHeldEdits();
  logout.mockClear();
  went = false;
});

/** One editor as the user meets it: it shows, it goes (its panel changed), the user types. */
interface Editor {
  thing: EditedThing;
  /** The editor's view, or only what outlives it when `shown` is false. */
  Host(props: { shown: boolean }): React.ReactNode;
  field(): HTMLInputElement | HTMLTextAreaElement;
  /** Before typing: open what is edited. */
  open?(): void;
  loaded: string;
  /** How the page's question names the edit. */
  label: string;
}

function FileHost({ shown }: { shown: boolean }) {
  // The desktop keeps the open file; the panel that shows it comes and goes.
  const file = useWorkspaceFile(project, useWorkspacePanel());
  const { openFile } = file;
  useEffect(() => openFile("notes.txt"), [openFile]);
  return shown ? (
    <textarea
      data-testid="file-editor"
      value={file.previewContent}
      onChange={(event) => file.setPreviewContent(event.target.value)}
    />
  ) : null;
}

const SettingsHost = ({ shown }: { shown: boolean }) =>
  shown ? <DramaWorkspacePanel {...dramaPanelProps({ project })} /> : null;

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
      onClose={() => {}}
    />
  ) : null;
const CANDIDATES = [PROMPT_FILE];

const StyleHost = ({ shown }: { shown: boolean }) =>
  shown ? <TargetStylePrompt projectId={project.id} prompt="ink wash" onSave={async () => {}} /> : null;

// Every editor of the page, by the module that holds its edit.
const editors: Record<string, Editor> = {
  "workspace/preview/useWorkspaceFile.ts": {
    thing: "file",
    Host: FileHost,
    field: () => screen.getByTestId("file-editor"),
    loaded: "old",
    label: "notes.txt",
  },
  "drama/panel/DramaWorkspacePanel.tsx": {
    thing: "projectSettings",
    Host: SettingsHost,
    field: () => screen.getByTestId("drama-visual-style-input"),
    open: () => void fireEvent.click(screen.getByTestId("drama-settings-toggle")),
    loaded: "",
    label: CONFIG_FILE,
  },
  "redraw/workspace/TargetStylePrompt.tsx": {
    thing: "projectSettings",
    Host: StyleHost,
    field: () => screen.getByTestId("redraw-style-input"),
    open: () => void fireEvent.click(screen.getByTestId("redraw-style-edit")),
    loaded: "ink wash",
    label: "Target style prompt",
  },
  "canvas/inspector/usePromptEditor.ts": {
    thing: "picturePrompt",
    Host: PromptHost,
    field: () => screen.getByTestId("asset-prompt-editor"),
    loaded: "white shirt",
    label: "The prompt of “Lei”",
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
    expect(dialog.textContent).toContain(`${editor.label} has changes that are not saved`);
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

// @vitest-environment jsdom
// The redraw canvases against a pretend project folder that the agent also
// writes: what is open over a canvas follows the files as they change on disk.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, expect, it, vi } from "vitest";
import { projectRecord } from "../bridge/recordFixtures";
import type { WorkspaceEntry } from "../bridge";
import { i18next } from "../locales/i18n";
import { SupplementLayer } from "../supplement/SupplementLayer";
import RedrawCanvas from "../redraw/canvas/RedrawCanvas";
import { stubResizeObserver } from "../canvas/frame/graphInJsdom";
import { trackHeldResources } from "../canvas/frame/heldResources";

const invoke = vi.hoisted(() => vi.fn());
vi.mock("../bridge", async (original) => ({ ...(await original<object>()), invokeCommand: invoke }));

const CONFIG = "project_config.json";
const PROMPTS = "视频片段/视频提示词/EP01 视频提示词.json";
const MAIN_PROMPT = "目标资产/角色/林晓_主图生图提示词.txt";

const confirmedConfig = (model: string) =>
  JSON.stringify({
    video_resolution: { aspect_ratio: "9:16" },
    video_model: model,
    video_model_confirmation: {
      confirmed: true,
      source: "user",
      model,
      catalog_fingerprint: "c1",
      unit_credits: 1,
      price_unit: "per_second",
    },
  });
const groupPrompts = (prompt: string) =>
  JSON.stringify({ groups: [{ group_id: "GROUP01", prompt, reference_asset_infos: [] }] });

let disk: Map<string, { content: string; modifiedAt: string }>;
let writes = 0;
const put = (path: string, content: string) => {
  writes += 1;
  disk.set(path, { content, modifiedAt: `2026-01-01T00:00:${String(writes).padStart(2, "0")}Z` });
};
const listing = (): WorkspaceEntry[] =>
  [...disk].map(([path, file]) => ({
    path,
    name: path.slice(path.lastIndexOf("/") + 1),
    isDir: false,
    size: file.content.length,
    modifiedAt: file.modifiedAt,
  }));

beforeAll(stubResizeObserver);
beforeEach(async () => {
  await i18next.changeLanguage("en");
  localStorage.clear();
  disk = new Map();
  writes = 0;
  put(CONFIG, confirmedConfig("minimax-h3-2k"));
  put(
    "转绘方案/全剧/asset_confirmation.json",
    JSON.stringify({ assets: [{ kind: "character", targetName: "林晓", sourceName: "阿晓" }] }),
  );
  put("目标资产/角色/图片/林晓.png", "png");
  put(MAIN_PROMPT, "白衬衫");
  put(
    "视频片段/分组方案/EP01 视频分组方案.json",
    JSON.stringify({ units: [{ unit_id: "GROUP01", shots: [{ id: "EP01_SC01", duration: 3 }] }] }),
  );
  put(PROMPTS, groupPrompts("林晓走进教室。"));
  put("视频片段/视频/EP01/GROUP01.mp4", "mp4");
  invoke.mockImplementation(async (command: string, args: { path?: string }) => {
    if (command === "project_read_workspace_file") {
      const file = disk.get(args.path!);
      if (!file) throw new Error("not found");
      return { path: args.path, ...file, size: file.content.length, previewKind: "text", editable: true };
    }
    if (command === "project_list_supplement_tasks" || command === "project_recover_supplement_tasks") return [];
    throw new Error(`unexpected ${command}`);
  });
});
afterEach(cleanup);

const project = projectRecord({ id: "p1", path: "/p", name: "转绘", projectType: "redraw" });
/** The desktop with the project's canvas, given the project's index as the desktop last read it. */
const desktop = () => (
  <>
    <SupplementLayer project={project} />
    <RedrawCanvas project={project} projectIndex={{ index: listing(), error: null, reload: () => {} }} />
  </>
);
const editor = () => screen.getByTestId<HTMLTextAreaElement>("asset-prompt-editor");
const openEpisode = async () => {
  fireEvent.click(await screen.findByRole("button", { name: "EP01" }));
  return screen.findByTestId("redraw-group-node");
};

it("hands the open pickup-shot dialog the project's confirmed video model as it changes", async () => {
  const view = render(desktop());
  const group = await openEpisode();
  await act(async () => fireEvent.click(within(group).getByTestId("supplement-open")));
  const model = () => screen.getByTestId<HTMLSelectElement>("supplement-model").value;
  await waitFor(() => expect(model()).toBe("minimax-h3-2k"));
  const prompt = () => screen.getByTestId<HTMLTextAreaElement>("supplement-prompt");
  fireEvent.change(prompt(), { target: { value: "雨夜补一个近景。" } });

  // The agent confirms another model while the dialog is open; the user's text stays.
  put(CONFIG, confirmedConfig("kling-3.0-omni-720p"));
  view.rerender(desktop());
  await waitFor(() => expect(model()).toBe("kling-3.0-omni-720p"));
  expect(prompt().value).toBe("雨夜补一个近景。");
});

it.each([
  {
    canvas: "asset",
    open: async () => {
      const character = await screen.findByTestId("redraw-asset-node");
      fireEvent.click(within(character).getAllByTestId("redraw-open-inspector")[0]);
    },
    before: "白衬衫",
    change: () => put(MAIN_PROMPT, "黑风衣"),
    after: "黑风衣",
  },
  {
    canvas: "episode",
    open: async () => fireEvent.click(within(await openEpisode()).getByTestId("redraw-group-video")),
    before: "林晓走进教室。",
    change: () => put(PROMPTS, groupPrompts("窗外下雨。")),
    after: "窗外下雨。",
  },
])("shows the prompt changed on disk in the $canvas canvas's open inspector", async (row) => {
  const view = render(desktop());
  await row.open();
  await waitFor(() => expect(editor().value).toBe(row.before));
  row.change();
  view.rerender(desktop());
  await waitFor(() => expect(editor().value).toBe(row.after));
});

it.each([
  { canvas: "asset", open: () => screen.findByTestId("redraw-asset-node") },
  { canvas: "episode", open: openEpisode },
])("leaves nothing of the $canvas canvas held in the page once it closes, however often", async ({ open }) => {
  const tracking = trackHeldResources();
  try {
    const before = tracking.held();
    for (let round = 0; round < 2; round++) {
      const view = render(desktop());
      await open();
      await act(async () => {
        await new Promise((done) => setTimeout(done, 50));
      });
      view.unmount();
      expect(tracking.held()).toEqual(before);
    }
  } finally {
    tracking.stop();
  }
});

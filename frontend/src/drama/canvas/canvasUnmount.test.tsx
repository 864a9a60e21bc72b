// @vitest-environment jsdom
// The drama canvas opened and closed against a pretend project: closing it
// leaves nothing of it held in the page, however often it is opened.
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, expect, it, vi } from "vitest";
import { workspaceFile } from "../../bridge/recordFixtures";
import { i18next } from "../../locales/i18n";
import { stubResizeObserver } from "../../canvas/frame/graphInJsdom";
import { trackHeldResources } from "../../canvas/frame/heldResources";
import DramaCanvasView from "./DramaCanvasView";

const invoke = vi.hoisted(() => vi.fn());
vi.mock("../../bridge", async (original) => ({ ...(await original<object>()), invokeCommand: invoke }));

const files: Record<string, string> = {
  "资产/角色/角色定义.json": JSON.stringify({ characters: [{ name: "李雷", main_image_prompt: "白衬衫" }] }),
  "资产/场景/场景定义.json": JSON.stringify({ scenes: [{ name: "街道", prompt: "雨夜" }] }),
  "资产/角色/李雷.png": "png",
  "视频片段/视频/EP01/GROUP02_take.mp4": "mp4",
  "剧本/EP01.txt": "李雷走进街道。",
  "视频片段/视频提示词/EP01 视频提示词.json": JSON.stringify({
    episode: "EP01",
    groups: [
      {
        groupName: "GROUP01",
        prompt: "参考信息说明：图1是（角色：李雷）",
        reference_asset_infos: [{ kind: "character", name: "李雷", path: "资产/角色/李雷.png" }],
      },
      { groupName: "GROUP02", prompt: "李雷离开。", duration: 5 },
    ],
  }),
};

beforeAll(stubResizeObserver);
beforeEach(async () => {
  await i18next.changeLanguage("en");
  localStorage.clear();
  invoke.mockImplementation(async (command: string, args: { path?: string }) => {
    if (command === "project_collect_workspace_index")
      return Object.keys(files).map((path) => ({
        path,
        name: path.slice(path.lastIndexOf("/") + 1),
        isDir: false,
        size: files[path].length,
        modifiedAt: "2026-01-01T00:00:00Z",
      }));
    if (command === "project_read_workspace_file") {
      if (!(args.path! in files)) throw new Error("not found");
      return workspaceFile(args.path!, files[args.path!]);
    }
    if (command === "project_allow_asset_file") return true;
    if (command === "codex_read_skill_canvas_navigation") return null;
    throw new Error(`unexpected ${command}`);
  });
});
afterEach(cleanup);

// A canvas reads and lays out its files in several steps; on a busy machine
// that takes longer than the default second.
const SLOW = { timeout: 15_000 };

const project = { id: "p1", name: "Drama", path: "/p", projectType: "drama-gen", workflowSkillPath: null };

it("leaves nothing of the asset canvas held in the page once it closes, however often", async () => {
  // React listens on the document once, for good, with its first root.
  render(<p />);
  cleanup();
  const tracking = trackHeldResources();
  try {
    const before = tracking.held();
    for (let round = 0; round < 2; round++) {
      const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
      const view = render(
        <QueryClientProvider client={client}>
          <DramaCanvasView project={project} workflowSkillPath="drama-gen/SKILL.md" />
        </QueryClientProvider>,
      );
      await screen.findByTestId("drama-asset-canvas", {}, SLOW);
      await screen.findAllByTestId("character-name", {}, SLOW);
      await act(async () => {
        await new Promise((done) => setTimeout(done, 50));
      });
      view.unmount();
      client.clear();
      expect(tracking.held()).toEqual(before);
    }
  } finally {
    tracking.stop();
  }
}, 60_000);

it("leaves nothing of an episode canvas held in the page once it closes, however often", async () => {
  const cycle = async () => {
    const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
    const view = render(
      <QueryClientProvider client={client}>
        <DramaCanvasView project={project} workflowSkillPath="drama-gen/SKILL.md" />
      </QueryClientProvider>,
    );
    (await screen.findByTestId("skill-canvas-option-ep01", {}, SLOW)).click();
    await screen.findAllByTestId("episode-group-node", {}, SLOW);
    await act(async () => {
      await new Promise((done) => setTimeout(done, 50));
    });
    view.unmount();
    client.clear();
  };
  // Once before counting: what the first canvas sets up for good (React's
  // document listeners, the selector engine's) is not the canvas's.
  await cycle();
  const tracking = trackHeldResources();
  try {
    const before = tracking.held();
    for (let round = 0; round < 2; round++) {
      await cycle();
      expect(tracking.held()).toEqual(before);
    }
  } finally {
    tracking.stop();
  }
}, 60_000);

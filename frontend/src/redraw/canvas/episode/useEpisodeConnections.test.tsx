// @vitest-environment jsdom
import { renderHook, waitFor } from "@testing-library/react";
import { toast } from "sonner";
import { beforeAll, describe, expect, it, vi } from "vitest";
import type { EpisodeGroup } from "../../../canvas/episodeGroup";
import type { EpisodeAsset } from "../../../canvas/media";
import { i18next } from "../../../locales/i18n";
import { useEpisodeConnections, type EpisodeSelection } from "./useEpisodeConnections";

const invoke = vi.hoisted(() => vi.fn());
vi.mock("../../../bridge", async (original) => ({ ...(await original()), invokeCommand: invoke }));
vi.mock("sonner", () => ({ toast: { error: vi.fn(), success: vi.fn() } }));

const lin: EpisodeAsset = { id: "character:Lin", kind: "character", name: "Lin", detail: "", path: "Lin.png" };
const group = (references: EpisodeAsset[]): EpisodeGroup => ({
  id: "EP01:GROUP01",
  groupLabel: "GROUP01",
  groupKey: "GROUP01",
  groupNumber: 1,
  durationSeconds: null,
  prompt: "p",
  promptStatus: "ready",
  shots: [],
  references,
  video: null,
  sourceVideo: null,
  supplements: [],
  storyboard: null,
});
const PROMPTS = "video-clips/video-prompts/EP01-video-prompts.json";
const promptFile = (content: object) => ({ path: PROMPTS, content: JSON.stringify(content), modifiedAt: "" });
const wired = { groups: [{ group_id: "GROUP01", prompt: "p", reference_asset_infos: [{ name: "Lin" }] }] };
const bare = { groups: [{ group_id: "GROUP01", prompt: "p", reference_asset_infos: [] }] };
const selected: EpisodeSelection = { groupId: "EP01:GROUP01", storyboard: false };

function pressDisconnect(selection: EpisodeSelection, file: ReturnType<typeof promptFile> | undefined) {
  const { result } = renderHook(() =>
    useEpisodeConnections({
      projectId: "p1",
      episodeCode: "EP01",
      groups: [group([lin])],
      references: [lin],
      promptFile: file,
      runAction: null,
      selection,
      select: vi.fn(),
      onFilesChanged: vi.fn(),
    }),
  );
  result.current.disconnect(lin);
}

beforeAll(() => i18next.changeLanguage("en"));

describe("a press on a reference's disconnect control", () => {
  it.each([
    ["no group is selected", null, promptFile(wired), "Select a group first"],
    ["the prompt file is not read yet", selected, undefined, "not read yet"],
    ["the prompt file no longer holds it", selected, promptFile(bare), "Lin is no longer on GROUP01"],
  ])("says why it changes nothing when %s", async (_case, selection, file, why) => {
    pressDisconnect(selection, file);
    await waitFor(() => expect(toast.error).toHaveBeenCalledWith(expect.stringContaining(why)));
    expect(invoke).not.toHaveBeenCalled();
  });
});

// @vitest-environment jsdom
import { cleanup, render, screen } from "@testing-library/react";
import { afterAll, afterEach, describe, it } from "vitest";
import type { WorkspaceEntry } from "../../bridge/records";
import { i18next } from "../../locales";
import { readRedrawPathContract } from "../model/pathContract";
import { EpisodeCard } from "./EpisodeCard";
import type { RedrawEpisode } from "./episodes";

afterEach(cleanup);
afterAll(() => i18next.changeLanguage("en"));

const file = (path: string) => ({ name: path, path, isDir: false, size: 1, modifiedAt: "" }) as WorkspaceEntry;
const episode: RedrawEpisode = {
  code: "EP03",
  number: 3,
  hasSourceVideo: true,
  groupProgress: { generated: 0, total: 2 },
  supplements: [],
  stages: {
    storyboard: [file("目标分镜/storyboard-EP03.json")],
    groups: [file("视频片段/分组方案/EP03 视频分组方案.json")],
    prompts: [],
    videos: [],
    merge: [],
  },
};

describe("an episode card", () => {
  it.each([
    [
      "en",
      "Episode EP03",
      "Ready: Target storyboard, Video groups. Pending: Video prompts, Video clips, Merged result.",
    ],
    ["zh", "剧集 EP03", "已就绪：目标分镜、视频分组。待完成：视频提示词、视频片段、合成成片。"],
  ])("names its episode and sums up its stages in %s", async (language, label, summary) => {
    await i18next.changeLanguage(language);
    render(
      <EpisodeCard
        episode={episode}
        contract={readRedrawPathContract(null)}
        expanded={false}
        selected={false}
        onToggle={() => undefined}
        onOpenFile={() => undefined}
        onOpenCanvas={() => undefined}
        onRequestAgentInstruction={() => undefined}
      />,
    );
    screen.getByRole("article", { name: label });
    screen.getByRole("img", { name: summary });
  });
});

import { describe, expect, it } from "vitest";
import type { EpisodeGroup } from "../episodeGroup";
import type { CanvasMediaRef } from "../media";
import { groupSupplementCards, type SupplementTaskLike } from "./cards";

const clip = (path: string) => ({ path, name: path.split("/").pop() }) as CanvasMediaRef;
const group = {
  id: "EP02:EP02-GROUP03",
  groupLabel: "GROUP03",
  groupNumber: 3,
  supplements: [clip("补镜头/EP02/GROUP03_补镜头01.mp4")],
} as EpisodeGroup;
const task = (over: Partial<SupplementTaskLike>): SupplementTaskLike => ({
  jobId: "j",
  status: "running",
  episode: "EP02",
  group: "GROUP03",
  outputPath: "补镜头/EP02/GROUP03_补镜头02.mp4",
  ...over,
});

describe("pickup-shot cards of a group", () => {
  it("joins the group's tasks to its files and leaves other groups' tasks out", () => {
    const cards = groupSupplementCards(group, [
      task({
        jobId: "a",
        outputPath: "补镜头/EP02/GROUP03_补镜头01.mp4",
        status: "success",
        model: "m1",
        taskNo: "T1",
      }),
      task({ jobId: "b", model: "m2", taskNo: "T2" }),
      task({ jobId: "c", group: "GROUP04", outputPath: "补镜头/EP02/GROUP04_补镜头01.mp4" }),
      task({ jobId: "d", episode: "EP03", outputPath: "补镜头/EP03/GROUP03_补镜头05.mp4" }),
    ]);
    expect(cards.map((c) => [c.sequence, c.status, c.model ?? null, c.taskNo ?? null, c.media !== null])).toEqual([
      [1, "success", "m1", "T1", true],
      [2, "running", "m2", "T2", false],
    ]);
  });

  it("marks a finished file failed when its task failed", () => {
    const [card] = groupSupplementCards(group, [
      task({ status: "failed", outputPath: "补镜头/EP02/GROUP03_补镜头01.mp4", error: "quota" }),
    ]);
    expect(card.status).toBe("failed");
  });
});

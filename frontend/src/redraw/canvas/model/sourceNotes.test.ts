import { describe, expect, it } from "vitest";
import type { WorkspaceEntry } from "../../../bridge/records";
import { readRedrawPathContract } from "../../model/pathContract";
import { redrawSourceNoteFiles, redrawSourceNotes, sourceNoteOf } from "./sourceNotes";

const entry = (path: string) => ({ name: path, path, isDir: false, size: 1, modifiedAt: "" }) as WorkspaceEntry;

describe("redrawSourceNotes", () => {
  it("reads the plan's registers and the source asset files, not other plan files", () => {
    const paths = [
      "转绘方案/全剧/asset_registry.json",
      "转绘方案/全剧/场景说明.md",
      "转绘方案/全剧/节奏.md",
      "video-analysis/results/source-assets/source-characters.json",
      "目标分镜/storyboard-EP01.json",
    ];
    expect(redrawSourceNoteFiles(paths.map(entry), readRedrawPathContract(null)).sort()).toEqual(
      [paths[0], paths[1], paths[3]].sort(),
    );
  });

  it("takes nested records and table rows of a known kind with a detail or timestamps, the longer note first", () => {
    const notes = redrawSourceNotes([
      {
        path: "video-analysis/results/source-assets/source-characters.json",
        content: JSON.stringify({
          episodes: [{ cast: [{ sourceName: "A Xiao", targetName: "Lin", evidenceTimestamps: ["0:12", "1:40"] }] }],
        }),
      },
      {
        path: "转绘方案/全剧/asset_registry.md",
        content:
          "| type | targetName | 原片定位 |\n| --- | --- | --- |\n| character | Lin | 女主，教室里第一次出现，穿校服 |\n| scene | 教室 | |\n",
      },
      { path: "转绘方案/全剧/asset_registry.json", content: '[{"kind": "prop", "name": "伞"}]' },
    ]);
    expect(sourceNoteOf(notes, "characters", ["nobody", "lin"])).toEqual({
      title: "Lin",
      detail: "女主，教室里第一次出现，穿校服",
      timestamps: ["0:12", "1:40"],
    });
    expect(sourceNoteOf(notes, "characters", ["A Xiao"])?.title).toBe("A Xiao");
    expect(sourceNoteOf(notes, "scenes", ["教室"])).toBeNull();
    expect(sourceNoteOf(notes, "props", ["伞"])).toBeNull();
  });
});

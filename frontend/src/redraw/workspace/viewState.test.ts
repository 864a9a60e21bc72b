// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from "vitest";
import { readRedrawViewState, writeRedrawViewState } from "./viewState";

const KEY = "mirevak.redrawWorkspace.viewState.v1:p1";

describe("redraw view state", () => {
  beforeEach(() => localStorage.clear());

  it.each([
    ["unreadable JSON", "{", null],
    [
      "members of the wrong kind",
      '{"episodeStateInitialized":"yes","scrollTop":-4,"selectedEpisodeNumber":1.5,"expandedEpisodeNumbers":[2,2,0,-1,"3",4]}',
      {
        episodeStateInitialized: false,
        expandedEpisodeNumbers: [2, 4],
        scrollTop: 0,
        selectedEpisodeNumber: null,
        version: 1,
      },
    ],
  ])("reads %s", (_name, stored, expected) => {
    localStorage.setItem(KEY, stored);
    expect(readRedrawViewState("p1", "/x")).toEqual(expected);
  });

  it("merges each write into the stored state, keyed by the path when the id is empty", () => {
    writeRedrawViewState("p1", "/x", { episodeStateInitialized: true, selectedEpisodeNumber: 3 });
    writeRedrawViewState("p1", "/x", { scrollTop: 120 });
    expect(JSON.parse(localStorage.getItem(KEY) ?? "")).toEqual({
      episodeStateInitialized: true,
      scrollTop: 120,
      selectedEpisodeNumber: 3,
      version: 1,
    });
    writeRedrawViewState("", "/projects/a", { scrollTop: 5 });
    expect(readRedrawViewState("", "/projects/a")?.scrollTop).toBe(5);
  });
});

// @vitest-environment jsdom
// Every line of the drama canvases needs a connection point on both of its
// cards, or the graph silently leaves it out. The cards are drawn by the real
// graph component here and each line's ends are looked for on them.
import { ReactFlow, ReactFlowProvider, type Edge, type Node, type NodeTypes } from "@xyflow/react";
import { cleanup, render } from "@testing-library/react";
import { fireEvent, screen } from "@testing-library/react";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import "../../locales/i18n";
import type { CanvasMediaRef, EpisodeAsset } from "../../canvas/media";
import type { DramaAssetModel, DramaCharacter, DramaWardrobe } from "../assetModel";
import { assetNodeTypes } from "./AssetNodes";
import { buildAssetGraph } from "./assetGraph";
import type { EpisodeGroup } from "./episodeModel";
import { buildEpisodeNodes } from "./episodeLayout";
import { episodeNodeTypes } from "./EpisodeNodes";
import { NarratorNode } from "./NarratorNode";
import { stubResizeObserver } from "../../canvas/frame/graphInJsdom";

beforeAll(stubResizeObserver);
afterEach(cleanup);

function drawnEnds(nodes: Node[], edges: Edge[], nodeTypes: NodeTypes) {
  const { container } = render(
    <div style={{ width: 1200, height: 800 }}>
      <ReactFlowProvider>
        <ReactFlow nodes={nodes} edges={edges} nodeTypes={nodeTypes} />
      </ReactFlowProvider>
    </div>,
  );
  const handle = (id: string, type: "source" | "target") =>
    [...container.querySelectorAll(".react-flow__node")]
      .find((node) => node.getAttribute("data-id") === id)
      ?.querySelector(`.react-flow__handle.${type}`);
  return edges.map((edge) => ({
    id: edge.id,
    from: handle(edge.source, "source")?.getAttribute("data-handlepos") ?? null,
    to: handle(edge.target, "target")?.getAttribute("data-handlepos") ?? null,
  }));
}

const picture = (path: string): CanvasMediaRef => ({
  id: `image:${path}`,
  role: "image",
  label: "",
  name: path,
  path,
  size: null,
  modifiedAt: null,
  thumbnailPath: null,
  thumbnailDataUrl: null,
  thumbnailModifiedAt: null,
  thumbnailSize: null,
});
const character: DramaCharacter = {
  id: "character:李雷",
  name: "李雷",
  lookupNames: [],
  main: picture("资产/角色/李雷.png"),
  turnaround: null,
  video: null,
  voice: null,
  fallbackMedia: null,
  wardrobes: [],
  sourcePath: "资产/角色/角色定义.json",
  voiceOnlyNarrator: false,
  voicePrompt: "",
  voiceSourceKind: "",
  voiceSourceCharacter: "",
};
const wardrobe: DramaWardrobe = {
  id: "wardrobe:校服",
  kind: "wardrobes",
  name: "校服",
  characterName: "李雷",
  fromScene: "",
  toScene: "",
  lookupNames: [],
  media: picture("资产/换装/EP01_李雷_校服.png"),
  path: "资产/换装/EP01_李雷_校服.png",
  sourcePath: "",
  meta: "EP01",
  referenceImagePath: "",
};

describe("lines of the drama canvases", () => {
  it("runs from a wardrobe's bottom to its character's top", () => {
    const model: DramaAssetModel = { characters: [character], scenes: [], props: [], wardrobes: [wardrobe] };
    const graph = buildAssetGraph({
      model,
      visible: { characters: [character.id], scenes: [], props: [], wardrobes: [wardrobe.id] },
      isNarratorNode: () => false,
      sectionText: (kind) => ({ title: kind, empty: "" }),
      wardrobeData: (item) => ({ ...cardData, name: item.name, meta: "", media: item.media, testId: "w" }),
      characterData: (item) => ({ ...cardData, name: item.name, slots: [], onFocus() {}, ...uploads }),
      narratorData: () => ({}),
      placeData: () => ({}),
    });
    expect(drawnEnds(graph.nodes, graph.edges, { ...assetNodeTypes, narrator: NarratorNode })).toEqual([
      { id: `${wardrobe.id}->${character.id}`, from: "bottom", to: "top" },
    ]);
  });

  it("runs from a referenced asset to its group and from the group to its revisions", () => {
    const asset: EpisodeAsset = { id: "a", kind: "character", name: "李雷", detail: "", media: character.main };
    const group: EpisodeGroup = {
      id: "EP01:GROUP01",
      groupKey: "GROUP01",
      groupLabel: "GROUP01",
      groupNumber: 1,
      durationSeconds: null,
      prompt: "",
      promptUpdatedAt: null,
      references: [asset],
      shots: [],
      supplements: [{ id: "s", path: "补镜头/EP01/GROUP01_补镜头01.mp4", sequence: 1, status: "running", media: null }],
      video: null,
    };
    const layout = buildEpisodeNodes({
      pool: [{ key: "character:a", asset, groups: [group.id] }],
      visibleGroups: [group],
      activeGroup: null,
      floating: [],
      loading: false,
      referencesOf: (g) => g.references,
      isNewer: () => false,
      texts: { referencedAssets: "", currentAssets: "", newerAssets: "", noReferences: "", noGroups: "", loading: "" },
      assetData: (a, { muted, newer }) => ({ asset: a, projectPath: "", newer, muted, connectedToActive: false }),
      groupData: (g) => ({ group: g, projectPath: "", active: false, muted: false, onSelect() {} }),
      supplementData: (g) => ({ group: g, projectPath: "", onPlay() {} }),
    });
    expect(drawnEnds(layout.nodes, layout.edges, episodeNodeTypes)).toEqual([
      { id: `reference:character:a->${group.id}`, from: "right", to: "left" },
      { id: `supplement:${group.id}`, from: "right", to: "left" },
    ]);
  });
});

describe("a character's card", () => {
  it("focuses the card from its name and gives the voice a strip of its own", () => {
    const onFocus = vi.fn();
    const voice = { ...picture("资产/角色/音色/李雷.mp3"), role: "voice" as const };
    const slots = [
      { slot: "main", label: "Main", media: character.main },
      { slot: "voice", label: "Voice tone", media: voice },
    ];
    const nodes: Node[] = [
      {
        id: character.id,
        type: "character",
        position: { x: 0, y: 0 },
        width: 1248,
        height: 310,
        data: { ...cardData, name: "李雷", slots, onFocus, ...uploads },
      },
    ];
    drawnEnds(nodes, [], assetNodeTypes);
    fireEvent.click(screen.getByTestId("character-name"));
    expect(onFocus).toHaveBeenCalled();
    expect(screen.getByTestId("asset-media-voice").textContent).toContain("Voice tone");
    expect(screen.getAllByTestId(/^asset-media-/).map((el) => el.getAttribute("data-testid"))).toEqual([
      "asset-media-main",
      "asset-media-voice",
    ]);
  });
});

const cardData = {
  projectPath: "",
  resize: { sizes: {}, begin() {} },
  sizes: {},
  busy: false,
  error: "",
  highlighted: false,
  width: 336,
  height: 230,
  onOpen() {},
};
const uploads = { onRename() {}, onUploadMain() {}, onUploadTurnaround() {}, onUploadAudio() {} };

// Everything the drama panel shows, built in one pass from the project index,
// the read semantic documents and the path contract.
import type { WorkspaceEntry, WorkspaceFilePreview } from "../../bridge";
import { normalizeProjectPath } from "../../shared/lib/projectPath";
import type { AssetKind } from "../assetDefinitions";
import type { CanvasAssetTarget } from "../handlers";
import { matchAssetMedia, missingAssetMedia, type IndexFile } from "../assetMedia";
import { narratorVoiceCandidates, newAssetSuggestions, type NewAssetSuggestion } from "../assetSuggestions";
import type { DramaPathContract } from "../model/pathContract";
import {
  buildDramaWorkspaceModel,
  normalizeGroupKey,
  type DramaSemanticDocuments as ModelDocuments,
  type DramaWorkspaceModel,
} from "../model/workspaceModel";
import { readDramaSemanticDocuments, type DramaSemanticDocuments } from "../semanticDocuments";
import { wardrobeImageEntries } from "../wardrobeImages";
import { pendingWardrobeEpisodes, type WardrobeSuggestion } from "../wardrobes";

/** One category of the asset media summary. */
export interface AssetMediaCategory {
  kind: AssetKind | "wardrobe";
  generated: number;
  total: number;
  /** Assets still lacking media, with the labels of what they lack and where the canvas finds them. */
  missing: { name: string; labels: string[]; target: CanvasAssetTarget }[];
}

/** A file that defines assets, lists ignored ones or describes wardrobe changes, with how many it holds. */
export interface AssetDesignFile {
  path: string;
  kind: AssetKind | "ignored" | "wardrobe";
  count: number;
}

export interface DramaPanelModel {
  model: DramaWorkspaceModel;
  documents: DramaSemanticDocuments;
  newAssets: NewAssetSuggestion[];
  pendingWardrobes: WardrobeSuggestion[];
  assetMedia: AssetMediaCategory[];
  narratorCandidates: { name: string; hasVoice: boolean }[];
  designFiles: AssetDesignFile[];
}

function designFilesOf(read: DramaSemanticDocuments): AssetDesignFile[] {
  const files = new Map<string, AssetDesignFile>();
  const count = (path: string, kind: AssetDesignFile["kind"], n = 1) => {
    const file = files.get(path) ?? { path, kind, count: 0 };
    file.count += n;
    files.set(path, file);
  };
  for (const d of read.assetDefinitions) count(d.sourcePath, d.kind);
  for (const f of read.ignoredAssetFiles) count(f.path, "ignored", f.count);
  for (const w of read.wardrobeSummaries) count(w.sourcePath, "wardrobe");
  return [...files.values()];
}

function modelDocumentsOf(read: DramaSemanticDocuments): ModelDocuments {
  const durations: Record<string, number[]> = {};
  for (const scene of read.storyboardScenes) {
    const path = normalizeProjectPath(scene.sourcePath);
    (durations[path] ??= []).push(scene.duration);
  }
  return {
    videoGroups: read.videoGroups.map((g) => ({ id: g.groupId, part: g.part, sceneIds: g.sceneIds })),
    videoIndex: read.videoIndexEntries.map((v) => ({
      sceneId: v.sceneId,
      groupKey: normalizeGroupKey(v.videoPath) ?? "",
      videoPath: v.videoPath,
    })),
    lastFrameIndex: read.lastFrameEntries.map((f) => ({ groupKey: f.groupKey, videoPath: f.videoPath })),
    storyboardSceneDurations: durations,
    assetDefinitions: read.assetDefinitions,
    assetDesignFiles: designFilesOf(read).map((f) => f.path),
    wardrobeSummaries: read.wardrobeSummaries,
    wardrobeSuggestions: read.wardrobeSuggestions,
    ignoredNewAssets: [],
    characterVoices: read.characterVoices,
    narratorVoices: read.narratorVoices,
    storyboardSceneSummaries: read.storyboardScenes,
    projectArtifacts: read.projectArtifacts,
    projectArtifactRelationships: read.projectArtifactRelationships,
  };
}

const CANVAS_KINDS = { character: "characters", scene: "scenes", prop: "props" } as const;

function assetMediaOf(read: DramaSemanticDocuments, files: IndexFile[]): AssetMediaCategory[] {
  const kinds: AssetKind[] = ["character", "scene", "prop"];
  const categories: AssetMediaCategory[] = kinds.map((kind) => {
    const definitions = read.assetDefinitions.filter((d) => d.kind === kind && !d.voiceOnly);
    const states = definitions.map((d) => ({
      name: d.name,
      target: { kind: CANVAS_KINDS[kind], name: d.name, sourcePath: d.sourcePath } satisfies CanvasAssetTarget,
      ...missingAssetMedia(matchAssetMedia(d, files)),
    }));
    return {
      kind,
      total: states.length,
      generated: states.filter((s) => s.generated).length,
      missing: states
        .filter((s) => s.missing.length > 0)
        .map((s) => ({ name: s.name, labels: s.missing, target: s.target })),
    };
  });
  const wardrobes = read.wardrobeSummaries.map((w) => ({
    name: [w.characterName, [w.fromScene, w.toScene].filter(Boolean).join(" -> ")].filter(Boolean).join(" "),
    has: wardrobeImageEntries(w, files).some((e) => e.exists),
    target: {
      kind: "wardrobes",
      characterName: w.characterName,
      fromScene: w.fromScene,
      toScene: w.toScene,
    } satisfies CanvasAssetTarget,
  }));
  categories.push({
    kind: "wardrobe",
    total: wardrobes.length,
    generated: wardrobes.filter((w) => w.has).length,
    missing: wardrobes.filter((w) => !w.has).map((w) => ({ name: w.name, labels: ["wardrobe"], target: w.target })),
  });
  return categories;
}

export function buildDramaPanelModel(
  index: readonly WorkspaceEntry[],
  semanticFiles: readonly WorkspaceFilePreview[],
  contract: DramaPathContract,
): DramaPanelModel {
  const p = contract.paths;
  const documents = readDramaSemanticDocuments([...semanticFiles], {
    characterDefinitions: p.characterDefinitions,
    sceneDefinitions: p.sceneDefinitions,
    propDefinitions: p.propDefinitions,
    narratorVoiceMapping: p.narratorVoiceMapping,
    videoGroupPrompts: p.videoGroupPrompts,
    ignoredAssets: p.ignoredAssets,
  });
  const model = buildDramaWorkspaceModel([...index], modelDocumentsOf(documents), contract);
  const files = index.filter((e) => !e.isDir).map((e) => ({ ...e, path: normalizeProjectPath(e.path) }));
  return {
    model,
    documents,
    newAssets: newAssetSuggestions({
      scenes: documents.storyboardScenes,
      definitions: documents.assetDefinitions,
      ignored: documents.ignoredNewAssets,
    }),
    pendingWardrobes: pendingWardrobeEpisodes({
      suggestions: documents.wardrobeSuggestions,
      wardrobes: documents.wardrobeSummaries,
      filePaths: files.map((f) => f.path),
    }),
    assetMedia: assetMediaOf(documents, files),
    narratorCandidates: narratorVoiceCandidates({
      definitions: documents.assetDefinitions,
      characterVoices: documents.characterVoices,
    }),
    designFiles: designFilesOf(documents),
  };
}

// Turns the drama workspace's JSON documents into records. Each document is
// routed to its reader by its path; a document that does not parse gives
// nothing, since the scripts may be mid-write.
import { parseJsonText } from "../shared/lib/projectPath";
import { missingReferenceIgnoreLists } from "./model/semanticFiles";
import type { WorkspaceFileText } from "../shared/lib/workspaceFile";
import { definitionKindOf, parseAssetDefinitions, type AssetDefinition } from "./assetDefinitions";
import {
  addIgnoredAssets,
  artifactsDocumentPath,
  emptyIgnoredAssets,
  parseProjectArtifacts,
  type ArtifactRelationship,
  type IgnoredAssets,
  type ProjectArtifact,
} from "./projectArtifacts";
import { parseStoryboardScenes, type StoryboardScene } from "./storyboardScenes";
import {
  isVideoGroupDocument,
  isVideoPromptDocument,
  keepPromptFiles,
  parseVideoGroups,
  parseVideoPromptFile,
  type VideoGroup,
  type VideoPromptFile,
} from "./videoGroups";
import {
  lastFrameIndexPaths,
  parseLastFrameIndex,
  parseVideoIndex,
  videoIndexPaths,
  type LastFrameEntry,
  type VideoIndexEntry,
} from "./videoIndex";
import {
  characterVoiceDocumentPaths,
  narratorVoiceDocumentPaths,
  parseCharacterVoices,
  parseNarratorVoices,
  type CharacterVoice,
  type NarratorVoice,
} from "./voices";
import {
  isWardrobeDocument,
  parseWardrobeSuggestion,
  parseWardrobeSummaries,
  type WardrobeSuggestion,
  type WardrobeSummary,
} from "./wardrobes";

// The contract paths these readers need (the project's path contract).
export type DramaDocumentPaths = {
  characterDefinitions?: string;
  sceneDefinitions?: string;
  propDefinitions?: string;
  narratorVoiceMapping?: string;
  videoGroupPrompts?: string;
  ignoredAssets?: string;
};

export type DramaSemanticDocuments = {
  assetDefinitions: AssetDefinition[];
  wardrobeSummaries: WardrobeSummary[];
  wardrobeSuggestions: WardrobeSuggestion[];
  storyboardScenes: StoryboardScene[];
  characterVoices: CharacterVoice[];
  narratorVoices: NarratorVoice[];
  videoGroups: VideoGroup[];
  videoPromptFiles: VideoPromptFile[];
  videoIndexEntries: VideoIndexEntry[];
  lastFrameEntries: LastFrameEntry[];
  projectArtifacts: ProjectArtifact[];
  projectArtifactRelationships: ArtifactRelationship[];
  ignoredNewAssets: IgnoredAssets;
  /** The ignore documents that counted, with how many names each ignores. */
  ignoredAssetFiles: { path: string; count: number }[];
};

const samePath = (a: string, b: string | undefined) => !!b && a.toLowerCase() === b.toLowerCase();
const inList = (path: string, list: Array<string | undefined>) => list.some((item) => samePath(path, item));

export function readDramaSemanticDocuments(
  files: WorkspaceFileText[],
  paths: DramaDocumentPaths = {},
): DramaSemanticDocuments {
  const parsed = files.flatMap((file) => {
    try {
      return [{ path: file.path.replace(/\\/g, "/"), value: parseJsonText(file.content) }];
    } catch {
      return [];
    }
  });
  const result: DramaSemanticDocuments = {
    assetDefinitions: [],
    wardrobeSummaries: [],
    wardrobeSuggestions: [],
    storyboardScenes: [],
    characterVoices: [],
    narratorVoices: [],
    videoGroups: [],
    videoPromptFiles: [],
    videoIndexEntries: [],
    lastFrameEntries: [],
    projectArtifacts: [],
    projectArtifactRelationships: [],
    ignoredNewAssets: emptyIgnoredAssets(),
    ignoredAssetFiles: [],
  };
  const contractKinds = {
    character: paths.characterDefinitions,
    scene: paths.sceneDefinitions,
    prop: paths.propDefinitions,
  };
  const promptFiles: VideoPromptFile[] = [];
  for (const { path, value } of parsed) {
    const kind = definitionKindOf(path, contractKinds);
    if (kind) result.assetDefinitions.push(...parseAssetDefinitions(value, kind, path));
    result.storyboardScenes.push(...parseStoryboardScenes(value, path));
    const suggestion = parseWardrobeSuggestion(value, path);
    if (suggestion) result.wardrobeSuggestions.push(suggestion);
    if (isWardrobeDocument(path)) result.wardrobeSummaries.push(...parseWardrobeSummaries(value, path));
    if (inList(path, characterVoiceDocumentPaths)) result.characterVoices.push(...parseCharacterVoices(value, path));
    if (inList(path, [paths.narratorVoiceMapping, ...narratorVoiceDocumentPaths])) {
      result.narratorVoices.push(...parseNarratorVoices(value, path));
    }
    if (isVideoPromptDocument(path)) {
      const promptFile = parseVideoPromptFile(value, path);
      if (promptFile) promptFiles.push(promptFile);
    }
    if (inList(path, videoIndexPaths)) result.videoIndexEntries.push(...parseVideoIndex(value, path));
    if (inList(path, lastFrameIndexPaths)) result.lastFrameEntries.push(...parseLastFrameIndex(value, path));
    if (samePath(path, artifactsDocumentPath)) {
      const { artifacts, relationships } = parseProjectArtifacts(value, path);
      result.projectArtifacts.push(...artifacts);
      result.projectArtifactRelationships.push(...relationships);
    }
  }
  result.videoPromptFiles = keepPromptFiles(promptFiles, paths.videoGroupPrompts);
  for (const { path, value } of parsed) {
    if (isVideoGroupDocument(path)) result.videoGroups.push(...parseVideoGroups(value, path, result.videoPromptFiles));
  }
  const ignoreDocument = parsed.find(({ path }) => samePath(path, paths.ignoredAssets));
  const ignoreSources = ignoreDocument
    ? [ignoreDocument]
    : parsed.filter(({ path }) => inList(path, missingReferenceIgnoreLists));
  for (const { path, value } of ignoreSources) {
    const own = addIgnoredAssets(value, emptyIgnoredAssets());
    const count = own.character.size + own.scene.size + own.prop.size;
    result.ignoredAssetFiles.push({ path, count });
    addIgnoredAssets(value, result.ignoredNewAssets);
  }
  return result;
}

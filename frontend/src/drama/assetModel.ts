// The drama asset model: the characters, scenes, props and wardrobes of a
// drama project, gathered from its folders and definition files.
import { IMAGE_PATH_KEYS } from "../canvas/documentKeys";
import {
  isAudioPath,
  isImagePath,
  isVideoPath,
  mediaRefOf,
  videoThumbnailOf,
  type CanvasMediaRef,
  type CanvasMediaRole,
  type WorkspaceEntry,
} from "../canvas/media";
import {
  assetNameKey,
  cleanAssetName,
  compareNames,
  episodeCodeOf,
  fileNameOf,
  normalizePath,
  sceneTokens,
  stripExtension,
} from "../canvas/names";
import {
  booleanText,
  definitionRecords,
  firstText,
  parseJsonOrNull,
  recordNames,
  textList,
  trimmedText,
  type JsonRecord,
} from "../canvas/tolerantJson";
import {
  NARRATOR_FOLDERS,
  WARDROBE_ROOTS,
  definitionKindOf,
  isDefinitionName,
  isDirectlyIn,
  isNarratorMappingFile,
  isUnder,
  isWardrobeHistoryPath,
  type DramaAssetPaths,
} from "./assetFiles";
import { parseNarratorVoices, type NarratorVoice, type NarratorVoiceSourceKind } from "./voices";

export interface DramaCharacter {
  id: string;
  name: string;
  lookupNames: string[];
  main: CanvasMediaRef | null;
  turnaround: CanvasMediaRef | null;
  video: CanvasMediaRef | null;
  voice: CanvasMediaRef | null;
  fallbackMedia: CanvasMediaRef | null;
  wardrobes: CanvasMediaRef[];
  sourcePath: string;
  voiceOnlyNarrator: boolean;
  voicePrompt: string;
  voiceSourceKind: NarratorVoiceSourceKind;
  voiceSourceCharacter: string;
}

export interface DramaPlaceAsset {
  id: string;
  kind: "scenes" | "props";
  name: string;
  lookupNames: string[];
  media: CanvasMediaRef | null;
  path: string;
  sourcePath: string;
  meta: string;
}

export interface DramaWardrobe {
  id: string;
  kind: "wardrobes";
  name: string;
  characterName: string;
  fromScene: string;
  toScene: string;
  lookupNames: string[];
  media: CanvasMediaRef | null;
  path: string;
  sourcePath: string;
  meta: string;
  referenceImagePath: string;
}

export interface DramaAssetModel {
  characters: DramaCharacter[];
  scenes: DramaPlaceAsset[];
  props: DramaPlaceAsset[];
  wardrobes: DramaWardrobe[];
}

export interface DefinitionFile {
  path: string;
  content: string;
}

const NARRATOR_NAMES = new Set(["旁白", "narrator", "voiceover", "voice-over", "vo", "v.o."]);
export const isNarratorName = (name: string) => NARRATOR_NAMES.has(cleanAssetName(name).toLowerCase());

const MEDIA_FOLDER_NAMES = new Set([
  "多视图",
  "三视图",
  "视频参考",
  "音色",
  "multi-view",
  "turnaround",
  "turnarounds",
  "reference-video",
  "reference-videos",
  "reference video",
  "reference videos",
  "video",
  "videos",
  "voice",
  "voices",
]);
export const isMediaFolderName = (name: string) => MEDIA_FOLDER_NAMES.has(name.toLowerCase());

const unique = (values: readonly string[]) => [...new Set(values.filter(Boolean))];

export function newCharacter(name: string): DramaCharacter {
  return {
    id: `character:${name}`,
    name,
    lookupNames: [],
    main: null,
    turnaround: null,
    video: null,
    voice: null,
    fallbackMedia: null,
    wardrobes: [],
    sourcePath: "",
    voiceOnlyNarrator: false,
    voicePrompt: "",
    voiceSourceKind: "",
    voiceSourceCharacter: "",
  };
}

/** Characters by lower-cased cleaned name, found again under any of their names. */
class CharacterTable {
  readonly byKey = new Map<string, DramaCharacter>();

  find(names: readonly string[]): DramaCharacter | undefined {
    const key = (cleanAssetName(names[0] ?? "") || (names[0] ?? "").trim()).toLowerCase();
    const direct = this.byKey.get(key);
    if (direct) return direct;
    const keys = new Set(names.map(assetNameKey).filter(Boolean));
    return [...this.byKey.values()].find((character) =>
      [character.name, ...character.lookupNames].some((name) => keys.has(assetNameKey(name))),
    );
  }

  lookup(names: readonly string[]): DramaCharacter | undefined {
    // A name made only of a suffix word ("Voice") keeps its own text.
    const cleaned = cleanAssetName(names[0] ?? "") || (names[0] ?? "").trim();
    if (!cleaned) return undefined;
    let character = this.find(names);
    if (!character) {
      character = newCharacter(cleaned);
      this.byKey.set(cleaned.toLowerCase(), character);
    }
    character.lookupNames = unique([...character.lookupNames, cleaned, ...names.map((name) => name.trim())]);
    return character;
  }
}

function isNarratorRecord(record: JsonRecord, primary: string): boolean {
  if (booleanText(record.voiceOnly ?? record.voice_only) === true) return true;
  const role = firstText(record, ["roleType", "role_type", "assetType", "asset_type"]).toLowerCase();
  if (role === "narrator" || role === "voice-only") return true;
  if (!isNarratorName(primary)) return false;
  return (
    booleanText(record.generateMainImage ?? record.generate_main_image) === false ||
    booleanText(record.generateTurnaround ?? record.generate_turnaround) === false
  );
}

function bareEntry(path: string): WorkspaceEntry {
  return { name: fileNameOf(path), path, isDir: false };
}

function imageHints(record: JsonRecord): string[] {
  return unique(
    [
      ...IMAGE_PATH_KEYS.map((key) => trimmedText(record[key])),
      ...["image_paths", "imagePaths", "images"].flatMap((key) => textList(record[key])),
    ].map(normalizePath),
  );
}

const REUSED_BASE_CLOTHING = /默认服装|基础服装|初始服装|原始服装|default clothing|base clothing/i;

const stripEpisodePrefixes = (text: string) => text.replace(/^(?:(?:EP|SC)[\s_-]*\d+[\s_-]*)+/i, "");

/** The character a wardrobe file name names: the part after episode codes and before a wardrobe word. */
function characterNamedInWardrobeFile(name: string): string {
  const stripped = stripEpisodePrefixes(name);
  return cleanAssetName(stripped.split(/EP[\s_-]*\d+|换装|wardrobe|costume|outfit/i)[0] ?? "");
}

const keysOf = (names: readonly string[]) => new Set(names.map(assetNameKey).filter(Boolean));
const sharesKey = (a: readonly string[], b: readonly string[]) => {
  const keys = keysOf(a);
  return b.some((name) => keys.has(assetNameKey(name)));
};

export function buildDramaAssetModel(
  entries: readonly WorkspaceEntry[],
  definitionFiles: readonly DefinitionFile[],
  paths: DramaAssetPaths,
): DramaAssetModel {
  const characters = new CharacterTable();
  const scenes: DramaPlaceAsset[] = [];
  const props: DramaPlaceAsset[] = [];
  const wardrobes: DramaWardrobe[] = [];
  const files = entries.filter((entry) => !entry.isDir);
  const byPath = new Map(files.map((entry) => [normalizePath(entry.path).toLowerCase(), entry]));
  const entryAt = (path: string) => byPath.get(normalizePath(path).toLowerCase());
  const images = files.filter((entry) => isImagePath(entry.path));

  const documents = definitionFiles.map((file) => ({
    path: normalizePath(file.path),
    document: parseJsonOrNull(file.content),
  }));

  // 1. Characters named by the definition files.
  for (const { path, document } of documents) {
    if (definitionKindOf(path) !== "character") continue;
    for (const record of definitionRecords(document, "character")) {
      const names = recordNames(record);
      const character = names.length > 0 ? characters.lookup(names) : undefined;
      if (!character) continue;
      character.sourcePath ||= path;
      if (isNarratorRecord(record, names[0])) character.voiceOnlyNarrator = true;
    }
  }

  // 2. Narrator voice mappings.
  const mappings = documents.flatMap(({ path, document }) =>
    isNarratorMappingFile(path, paths) ? parseNarratorVoices(document, path) : [],
  );
  const applyMapping = (character: DramaCharacter, mapping: NarratorVoice) => {
    character.voiceOnlyNarrator = true;
    character.voicePrompt ||= mapping.prompt;
    character.voiceSourceCharacter ||= mapping.sourceCharacter;
    character.voiceSourceKind ||= mapping.voiceSourceKind;
  };
  for (const mapping of mappings) {
    const character = characters.lookup([mapping.roleName, "旁白", "NARRATOR"]);
    if (!character) continue;
    applyMapping(character, mapping);
    const audioPath = normalizePath(mapping.audioPath);
    if (audioPath && isAudioPath(audioPath) && !character.voice) {
      character.voice = mediaRefOf(entryAt(audioPath) ?? bareEntry(audioPath), "voice", "音色");
    }
  }

  // 3. Media files of the index, first file found wins.
  const setMedia = (
    character: DramaCharacter | undefined,
    slot: "main" | "turnaround" | "video" | "voice",
    entry: WorkspaceEntry,
    role: CanvasMediaRole,
    label: string,
    fallback: boolean,
    thumbnail?: WorkspaceEntry | null,
  ) => {
    if (!character) return;
    const media = mediaRefOf(entry, role, label, thumbnail);
    character[slot] ??= media;
    if (fallback) character.fallbackMedia ??= media;
  };
  const characterNamed = (name: string) => characters.lookup([cleanAssetName(name)]);
  const placeAsset = (
    list: DramaPlaceAsset[],
    kind: "scenes" | "props",
    name: string,
    entry: WorkspaceEntry,
    label: string,
    meta: string,
  ) => {
    if (!name) return;
    const path = normalizePath(entry.path);
    if (list.some((asset) => asset.path === path)) return;
    list.push({
      id: `${kind}:${path}`,
      kind,
      name,
      lookupNames: [name],
      media: mediaRefOf(entry, "image", label),
      path,
      sourcePath: "",
      meta,
    });
  };

  const narratorFolders = [paths.narratorVoices, ...NARRATOR_FOLDERS];
  for (const entry of files) {
    const path = normalizePath(entry.path);
    const lower = path.toLowerCase();
    const parts = path.split("/");
    const stem = stripExtension(fileNameOf(path));
    const image = isImagePath(path);

    if (isAudioPath(path) && narratorFolders.some((folder) => isUnder(path, folder))) {
      const mapping = mappings.find((candidate) => candidate.audioPath.toLowerCase() === lower);
      if (mappings.length > 0 && !mapping) continue;
      const role = mapping?.roleName ?? (lower.startsWith("assets/") ? "NARRATOR" : "旁白");
      const character = characters.lookup([role, "旁白", "NARRATOR"]);
      if (!character) continue;
      character.voiceOnlyNarrator = true;
      if (mapping) applyMapping(character, mapping);
      setMedia(character, "voice", entry, "voice", "音色", false);
      continue;
    }
    if (image && isDirectlyIn(path, paths.characters) && !isDefinitionName(path)) {
      setMedia(characterNamed(stem), "main", entry, "image", "主图", true);
      continue;
    }
    const folder = parts.length >= 2 ? parts[parts.length - 2] : "";
    const inCharacterSubfolder =
      image &&
      isDirectlyIn(parts.slice(0, -1).join("/"), paths.characters) &&
      !isMediaFolderName(folder) &&
      ![paths.characterTurnarounds, paths.characterReferenceVideos, paths.characterVoices].some((media) =>
        isUnder(path, media),
      );
    if (inCharacterSubfolder) {
      setMedia(characterNamed(folder), "main", entry, "image", "主图", false);
      continue;
    }
    if (
      image &&
      [paths.characterTurnarounds, "assets/characters/turnarounds", "assets/characters/multi-view"].some((media) =>
        isUnder(path, media),
      )
    ) {
      setMedia(characterNamed(stem), "turnaround", entry, "turnaround", "三视图", true);
      continue;
    }
    if (
      isVideoPath(path) &&
      !lower.includes("/thumbnails/") &&
      [paths.characterReferenceVideos, "assets/characters/reference-videos", "assets/characters/videos"].some((media) =>
        isUnder(path, media),
      )
    ) {
      setMedia(characterNamed(stem), "video", entry, "video", "参考视频", false, videoThumbnailOf(path, images));
      continue;
    }
    if (
      isAudioPath(path) &&
      [paths.characterVoices, "assets/characters/voices"].some((media) => isUnder(path, media))
    ) {
      setMedia(characterNamed(stem), "voice", entry, "voice", "音色", false);
      continue;
    }
    if (image && isDirectlyIn(path, "assets/characters")) {
      setMedia(characterNamed(stem), "main", entry, "image", "主图", false);
      continue;
    }
    if (image && isDirectlyIn(path, paths.scenes) && !isDefinitionName(path)) {
      placeAsset(scenes, "scenes", cleanAssetName(stem), entry, "场景图", "");
      continue;
    }
    if (image && isUnder(path, "assets/env")) {
      placeAsset(scenes, "scenes", cleanAssetName(stem), entry, "场景图", "legacy");
      continue;
    }
    if (image && isDirectlyIn(path, paths.props) && !isDefinitionName(path)) {
      placeAsset(props, "props", cleanAssetName(stem), entry, "道具图", "");
      continue;
    }
    if (image && isUnder(path, "assets/props")) {
      placeAsset(props, "props", cleanAssetName(stem.replace(/^prop[_\-\s]*/i, "")), entry, "道具图", "legacy");
      continue;
    }
    const inWardrobe = [paths.wardrobe, ...WARDROBE_ROOTS].some((root) => isUnder(path, root));
    if (image && inWardrobe && !isWardrobeHistoryPath(path)) {
      const name = cleanAssetName(stem);
      const key = assetNameKey(`${path} ${name}`);
      const known = [...characters.byKey.values()].find((character) => {
        const characterKey = assetNameKey(character.name);
        return characterKey.length >= 2 && key.includes(characterKey);
      });
      const root = [paths.wardrobe, ...WARDROBE_ROOTS].find((candidate) => isUnder(path, candidate)) ?? "";
      const rootDepth = normalizePath(root).replace(/\/+$/, "").split("/").length;
      const folderName = parts.slice(rootDepth, -1).find((part) => !/^\d+$/.test(part) && !/^EP\d+$/i.test(part));
      const characterName = known?.name || characterNamedInWardrobeFile(stem) || cleanAssetName(folderName ?? "");
      const media = mediaRefOf(entry, "wardrobe", "换装");
      const character = characterName ? characters.lookup([characterName]) : undefined;
      if (character) {
        character.wardrobes.push(media);
        character.fallbackMedia ??= media;
      }
      wardrobes.push({
        id: `wardrobes:${path}`,
        kind: "wardrobes",
        name,
        characterName: character?.name ?? characterName,
        fromScene: "",
        toScene: "",
        lookupNames: [name],
        media,
        path,
        sourcePath: "",
        meta: episodeCodeOf(path),
        referenceImagePath: "",
      });
    }
  }

  // 4. Scene, prop and wardrobe records of the definition files.
  const existingMedia = (hints: string[], role: CanvasMediaRole, label: string) => {
    const found = hints.map(entryAt).find((entry): entry is WorkspaceEntry => entry !== undefined);
    return found ? mediaRefOf(found, role, label) : null;
  };
  for (const { path: sourcePath, document } of documents) {
    const kind = definitionKindOf(sourcePath);
    if (kind !== "scene" && kind !== "prop" && kind !== "wardrobe") continue;
    for (const record of definitionRecords(document, kind)) {
      const names = recordNames(record);
      if (names.length === 0) continue;
      const hints = imageHints(record);
      if (kind === "wardrobe") {
        const reused = booleanText(record.reuse_existing ?? record.reuseExisting) === true;
        if (reused && REUSED_BASE_CLOTHING.test(firstText(record, ["reuse_source", "reuseSource"]))) continue;
        addWardrobeRecord(record, names, hints, sourcePath);
        continue;
      }
      const list = kind === "scene" ? scenes : props;
      const assetKind = kind === "scene" ? "scenes" : "props";
      const existing = list.find(
        (asset) =>
          hints.includes(asset.path) ||
          (asset.media !== null && hints.includes(asset.media.path)) ||
          sharesKey([asset.name, ...asset.lookupNames], names),
      );
      if (existing) {
        existing.lookupNames = unique([...existing.lookupNames, ...names]);
        existing.sourcePath ||= sourcePath;
        continue;
      }
      const media = existingMedia(hints, "image", kind === "scene" ? "场景图" : "道具图");
      list.push({
        id: `${kind}s-definition:${sourcePath}:${names[0]}`,
        kind: assetKind,
        name: names[0],
        lookupNames: names,
        media,
        path: media?.path ?? "",
        sourcePath,
        meta: "",
      });
    }
  }

  function addWardrobeRecord(record: JsonRecord, names: string[], hints: string[], sourcePath: string) {
    const primary = names[0];
    const fromScene = firstText(record, ["from_sc", "fromSc", "start_scene", "startScene"]);
    const toScene = firstText(record, ["to_sc", "toSc", "end_scene", "endScene"]);
    const label = [primary, fromScene, toScene].filter(Boolean).join(" ");
    const recordScenes = sceneTokens(`${fromScene} ${toScene}`).filter((token) => token.includes("sc"));
    const characterKey = assetNameKey(primary);
    // Only scene tokens (ep2sc5) narrow a match: an episode code alone does not.
    const tokensOf = (wardrobe: DramaWardrobe) =>
      new Set(
        sceneTokens([wardrobe.path, wardrobe.fromScene, wardrobe.toScene, ...wardrobe.lookupNames].join(" ")).filter(
          (token) => token.includes("sc"),
        ),
      );
    const covers = (tokens: Set<string>) => recordScenes.every((token) => tokens.has(token));
    const existing = wardrobes.find((wardrobe) => {
      const tokens = tokensOf(wardrobe);
      if (hints.includes(wardrobe.path) && (tokens.size === 0 || covers(tokens))) return true;
      const key = assetNameKey(wardrobe.lookupNames.join(" "));
      return characterKey !== "" && key.includes(characterKey) && covers(tokens);
    });
    const media = existing?.media ?? existingMedia(hints, "wardrobe", "换装");
    if (existing) {
      existing.characterName ||= primary;
      existing.fromScene ||= fromScene;
      existing.toScene ||= toScene;
      existing.lookupNames = unique([...existing.lookupNames, ...names, label]);
      existing.media ??= media;
      existing.sourcePath ||= sourcePath;
    } else {
      wardrobes.push({
        id: `wardrobe-definition:${sourcePath}:${label}`,
        kind: "wardrobes",
        name: label,
        characterName: primary,
        fromScene,
        toScene,
        lookupNames: unique([primary, label]),
        media,
        path: media?.path ?? "",
        sourcePath,
        meta: fromScene || toScene ? `${fromScene} -> ${toScene}` : episodeCodeOf(sourcePath),
        referenceImagePath: "",
      });
    }
    const character = characters.lookup([primary]);
    if (character && media && !character.wardrobes.some((item) => item.path === media.path)) {
      character.wardrobes.push(media);
    }
  }

  // 5. A wardrobe is drawn over its character's three-view, else main image.
  const allCharacters = [...characters.byKey.values()];
  for (const wardrobe of wardrobes) {
    const wanted = [wardrobe.characterName, stripEpisodePrefixes(wardrobe.characterName)].map(assetNameKey);
    const haystack = assetNameKey([...wardrobe.lookupNames, wardrobe.path].join(" "));
    const character =
      allCharacters.find((candidate) => wanted.includes(assetNameKey(candidate.name)) && wanted[0] !== "") ??
      allCharacters.find((candidate) => {
        const key = assetNameKey(candidate.name);
        return key.length >= 2 && haystack.includes(key);
      });
    wardrobe.referenceImagePath = character?.turnaround?.path ?? character?.main?.path ?? "";
  }

  // 6. Sorted by name, one entry per kind, name and path.
  const byName = <T extends { name: string }>(list: T[]) => list.sort((a, b) => compareNames(a.name, b.name));
  return {
    characters: byName(allCharacters),
    scenes: byName(dedupeAssets(scenes)),
    props: byName(dedupeAssets(props)),
    wardrobes: byName(dedupeAssets(wardrobes)),
  };
}

function dedupeAssets<T extends { kind: string; name: string; path: string }>(list: T[]): T[] {
  const seen = new Set<string>();
  return list.filter((asset) => {
    const key = `${asset.kind}\n${asset.name.toLowerCase()}\n${asset.path}`;
    if (seen.has(key)) return false;
    seen.add(key);
    return true;
  });
}

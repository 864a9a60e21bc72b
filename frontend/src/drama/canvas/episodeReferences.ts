// The assets a group of the episode canvas references: the ones its entry in
// the video-prompt file lists, and the ones of the asset model its shots name
// (characters, scenes, props, the wardrobes worn in its scenes).
import {
  isAudioPath,
  isImagePath,
  isVideoPath,
  mediaRefOf,
  videoThumbnailOf,
  type EpisodeAsset,
  type EpisodeAssetKind,
  type WorkspaceEntry,
} from "../../canvas/media";
import { assetNameKey, fileNameOf, stripExtension } from "../../canvas/names";
import { firstText, isPlainObject, textList, type JsonRecord } from "../../canvas/tolerantJson";
import { isNarratorName, type DramaAssetModel, type DramaCharacter } from "../assetModel";
import { ASSET_KIND_WORDS, REFERENCE_LIST_KEYS, REFERENCE_NAME_KEYS } from "../../canvas/documentKeys";
import { referencePathOf } from "../../canvas/groupReferences";

const SCENE_NUMBER_KEYS = ["scene_number", "sceneNumber", "scene_id", "sceneId", "shot_id", "shotId"];

export interface InferContext {
  model: DramaAssetModel;
  episode: number;
  commentary: boolean;
  texts: { definitionPending: string; narratorPending: string };
}

/** A shot's scene number in upper case, or "". */
export const sceneNumberOf = (record: JsonRecord) => firstText(record, SCENE_NUMBER_KEYS).toUpperCase();

function kindOfWords(words: string, path: string): EpisodeAssetKind {
  const text = words.toLowerCase();
  if (/音频|音色|audio|voice/.test(text) || isAudioPath(path)) return "audio";
  if (/换装|wardrobe|costume|outfit/.test(text)) return "wardrobe";
  if (/角色|character|role/.test(text)) return "character";
  if (/场景|scene|environment|location|set/.test(text)) return "scene";
  if (/道具|prop/.test(text)) return "prop";
  return "asset";
}

function mediaOf(path: string, entries: ReadonlyMap<string, WorkspaceEntry>, images: readonly WorkspaceEntry[]) {
  if (!isImagePath(path) && !isVideoPath(path) && !isAudioPath(path)) return null;
  const entry = entries.get(path.toLowerCase()) ?? { name: fileNameOf(path), path, isDir: false };
  const role = isVideoPath(path) ? "video" : isAudioPath(path) ? "voice" : "image";
  return mediaRefOf(
    entry,
    role,
    stripExtension(fileNameOf(path)),
    role === "video" ? videoThumbnailOf(path, images) : null,
  );
}

/** The references a group entry lists itself. */
export function explicitReferences(
  value: unknown,
  entries: ReadonlyMap<string, WorkspaceEntry>,
  images: readonly WorkspaceEntry[],
): EpisodeAsset[] {
  if (!isPlainObject(value)) return [];
  const list = REFERENCE_LIST_KEYS.map((key) => value[key]).find(Array.isArray) ?? [];
  const seen = new Set<string>();
  return list.flatMap((record): EpisodeAsset[] => {
    if (!isPlainObject(record)) return [];
    const path = referencePathOf(record);
    const words = firstText(record, [
      "kind",
      "assetKind",
      "asset_kind",
      "assetType",
      "asset_type",
      "type",
      "category",
      "media_type",
    ]);
    const kind = kindOfWords(`${words} ${path}`, path);
    const name = firstText(record, REFERENCE_NAME_KEYS) || stripExtension(fileNameOf(path)) || ASSET_KIND_WORDS[kind];
    const key = `${kind}:${(path || name).toLowerCase()}`;
    if (seen.has(key)) return [];
    seen.add(key);
    const detail =
      firstText(record, ["reference_subtype", "referenceSubtype", "reference_type", "referenceType", "media_type"]) ||
      ASSET_KIND_WORDS[kind];
    return [
      {
        id: `reference:${key}`,
        kind,
        name,
        detail,
        path: path || undefined,
        media: path ? mediaOf(path, entries, images) : null,
      },
    ];
  });
}

/** A scene as one comparable number: EP2 SC5 (or SC5, or 5, in this episode) is 2005. */
export function sceneOrdinal(text: string, episode: number): number | null {
  const full = /EP\s*0*(\d{1,3})[\s_-]*SC\s*0*(\d{1,3})/i.exec(text);
  if (full) return Number(full[1]) * 1000 + Number(full[2]);
  const bare = /^(?:SC)?[\s_-]*0*(\d{1,3})$/i.exec(text.trim());
  return bare ? episode * 1000 + Number(bare[1]) : null;
}

/** Whether a wardrobe worn from one scene to another (either end may be open) covers one of the scenes. */
export function wardrobeCoversScene(from: string, to: string, scenes: readonly string[], episode: number): boolean {
  const start = sceneOrdinal(from, episode);
  const end = sceneOrdinal(to, episode);
  if (start === null && end === null) return false;
  return scenes.some((scene) => {
    const at = sceneOrdinal(scene, episode);
    return at !== null && (start === null || at >= start) && (end === null || at <= end);
  });
}

const isNarrator = (character: DramaCharacter, commentary: boolean) =>
  character.voiceOnlyNarrator || (commentary && [character.name, ...character.lookupNames].some(isNarratorName));

/** Whether a narrative mode is the commentary (narrated) mode. */
export const isCommentaryMode = (mode: string | undefined) =>
  !!mode && (["commentary", "narration"].includes(mode.trim().toLowerCase()) || mode.includes("解说"));

/** Assets of the asset model named by the group's shots (characters, scenes, props, wardrobes). */
export function inferredReferences(shots: readonly JsonRecord[], context: InferContext): EpisodeAsset[] {
  const { model, episode, texts } = context;
  const names = { character: new Set<string>(), scene: new Set<string>(), prop: new Set<string>() };
  const add = (set: Set<string>, value: unknown) => {
    const list = isPlainObject(value) ? [firstText(value, ["name"])] : textList(value);
    for (const name of list) if (!["无", "none", "null"].includes(name.toLowerCase())) set.add(assetNameKey(name));
  };
  for (const shot of shots) {
    for (const key of ["characters", "character", "roles", "role", "角色"]) add(names.character, shot[key]);
    for (const key of ["set", "scene", "scene_name", "sceneName", "location", "场景"]) add(names.scene, shot[key]);
    for (const key of ["props", "prop", "items", "道具"]) add(names.prop, shot[key]);
  }
  const sceneNumbers = shots.map(sceneNumberOf).filter(Boolean);
  const matches = (set: Set<string>, lookup: readonly string[]) => lookup.some((name) => set.has(assetNameKey(name)));
  const out: EpisodeAsset[] = [];
  for (const character of model.characters) {
    if (!matches(names.character, [character.name, ...character.lookupNames])) continue;
    if (isNarrator(character, context.commentary)) {
      out.push({
        id: character.id,
        kind: "audio",
        name: character.name,
        detail: texts.narratorPending,
        path: character.voice?.path,
        media: character.voice,
      });
      continue;
    }
    const media = character.turnaround ?? character.main ?? character.video ?? character.fallbackMedia;
    out.push({
      id: character.id,
      kind: "character",
      name: character.name,
      detail: media ? media.label : texts.definitionPending,
      path: media?.path,
      media,
    });
  }
  for (const [kind, list] of [
    ["scene", model.scenes],
    ["prop", model.props],
  ] as const) {
    for (const item of list) {
      if (!matches(names[kind], [item.name, ...item.lookupNames])) continue;
      out.push({
        id: item.id,
        kind,
        name: item.name,
        detail: item.media ? ASSET_KIND_WORDS[kind] : texts.definitionPending,
        path: item.media?.path,
        media: item.media,
      });
    }
  }
  for (const wardrobe of model.wardrobes) {
    if (!matches(names.character, [wardrobe.characterName])) continue;
    if (!wardrobeCoversScene(wardrobe.fromScene, wardrobe.toScene, sceneNumbers, episode)) continue;
    out.push({
      id: wardrobe.id,
      kind: "wardrobe",
      name: wardrobe.name,
      detail: wardrobe.media ? ASSET_KIND_WORDS.wardrobe : texts.definitionPending,
      path: wardrobe.media?.path,
      media: wardrobe.media,
    });
  }
  return out;
}

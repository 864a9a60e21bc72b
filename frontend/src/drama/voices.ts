// Character and narrator voice mappings.
import { firstText, isJsonObject, type JsonObject } from "./semanticValues";

export type CharacterVoice = {
  characterName: string;
  voiceName: string;
  source: string;
  audioPath: string;
  referenceVideoPath: string;
  assetPath: string;
  sourcePath: string;
};

export type NarratorVoiceSourceKind = "character" | "upload" | "independent" | "";

export type NarratorVoice = {
  roleName: string;
  source: string;
  sourceCharacter: string;
  prompt: string;
  audioPath: string;
  voiceSourceKind: NarratorVoiceSourceKind;
  sourcePath: string;
};

export const characterVoiceDocumentPaths = [
  "资产/角色/音色/character_voice_mapping.json",
  "assets/script/character_voice_mapping.json",
  "assets/characters/voices/character_voice_mapping.json",
];
export const narratorVoiceDocumentPaths = [
  "资产/旁白/音色/narrator_voice_mapping.json",
  "assets/narrator/voices/narrator_voice_mapping.json",
];

function mappingOf(document: unknown, keys: string[]): JsonObject {
  if (!isJsonObject(document)) return {};
  const nested = keys.map((key) => document[key]).find(isJsonObject);
  return nested ?? document;
}

export function parseCharacterVoices(document: unknown, sourcePath: string): CharacterVoice[] {
  const mapping = mappingOf(document, ["character_voice_mapping", "voiceMapping"]);
  return Object.entries(mapping).flatMap(([key, value]) => {
    const characterName = key.trim();
    if (!characterName || key === "config_info") return [];
    const entry = isJsonObject(value) ? value : {};
    const voiceName = typeof value === "string" ? value.trim() : firstText(entry, ["voice_name", "voiceName", "name"]);
    const audioPath = firstText(entry, ["path", "filePath", "file_path", "audioPath", "audio_path"]);
    const referenceVideoPath = firstText(entry, ["referenceVideoPath", "reference_video_path"]);
    return [
      {
        characterName,
        voiceName,
        source: firstText(entry, ["voice_source", "voiceSource", "source"]) || (voiceName ? "mirevak" : ""),
        audioPath,
        referenceVideoPath,
        assetPath: audioPath || referenceVideoPath,
        sourcePath,
      },
    ];
  });
}

function sourceKindOf(source: string, sourceCharacter: string, prompt: string): NarratorVoiceSourceKind {
  if (sourceCharacter) return "character";
  const lower = source.toLowerCase();
  const has = (words: string[]) => words.some((word) => lower.includes(word));
  if (has(["角色", "character", "reuse"])) return "character";
  if (has(["上传", "upload"])) return "upload";
  if (has(["独立", "independent", "seed", "生成", "generated"]) || prompt) return "independent";
  return "";
}

export function parseNarratorVoices(document: unknown, sourcePath: string): NarratorVoice[] {
  const mapping = mappingOf(document, ["narrator_voice_mapping", "narratorVoiceMapping"]);
  return Object.entries(mapping).flatMap(([key, value]) => {
    const roleName = key.trim();
    if (!roleName || !isJsonObject(value)) return [];
    const source = firstText(value, [
      "voice_source",
      "voiceSource",
      "confirmed_voice_source",
      "confirmedVoiceSource",
      "source",
    ]);
    const sourceCharacter = firstText(value, ["source_character", "sourceCharacter"]);
    const prompt = firstText(value, ["prompt", "seed_audio_prompt"]);
    return [
      {
        roleName,
        source,
        sourceCharacter,
        prompt,
        audioPath: firstText(value, ["audio_path", "audioPath", "path", "filePath"]),
        voiceSourceKind: sourceKindOf(source, sourceCharacter, prompt),
        sourcePath,
      },
    ];
  });
}

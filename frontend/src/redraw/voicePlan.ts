// Which voice each redrawn character speaks with: the voice mappings written
// by the workflow and the voice plan the user confirmed.
import { normalizePath } from "../canvas/names";
import { normalizeAssetName } from "./model/assetRecords";
import { firstText, isPlainObject, trimmedText, type JsonRecord } from "../canvas/tolerantJson";

export type VoicePlanMethod = "referenceVideo" | "uploadedAudio" | "existingAudio" | "unbound" | "pending";

export interface RedrawVoiceBinding {
  audioPath: string;
  bound: boolean;
  fixedVoiceRequired: boolean | undefined;
  planMethod: VoicePlanMethod;
  required: boolean;
  segmentCount: number;
}

export interface RedrawVoicePlan {
  /** Normalised character name → audio path; the first mapping of a name wins. */
  audioByName: Map<string, string>;
  /** Normalised character name → the confirmed plan method. */
  methodByName: Map<string, Exclude<VoicePlanMethod, "pending">>;
}

export const VOICE_PLAN_FILE = ".mirevak/redraw/character_voice_plan.json";

const MAPPING_NAME_KEYS = [
  "targetName",
  "target_name",
  "characterName",
  "character_name",
  "localizedName",
  "localized_name",
  "characterId",
  "character_id",
  "targetCharacterId",
  "target_character_id",
  "sourceCharacterId",
  "source_character_id",
];

const PLAN_LISTS: [string, string, Exclude<VoicePlanMethod, "pending">][] = [
  ["selectedReferenceVideoCharacters", "selected_reference_video_characters", "referenceVideo"],
  ["uploadedAudioCharacters", "uploaded_audio_characters", "uploadedAudio"],
  ["existingAudioCharacters", "existing_audio_characters", "existingAudio"],
  ["unboundVoiceCharacters", "unbound_voice_characters", "unbound"],
];

function addMappings(document: JsonRecord, audioByName: Map<string, string>) {
  const container = [document.character_voice_mapping, document.characterVoiceMapping].find(isPlainObject) ?? document;
  for (const [key, value] of Object.entries(container)) {
    const audio = isPlainObject(value)
      ? firstText(value, ["audio_path", "audioPath", "audioRef", "audio_ref", "path"])
      : trimmedText(value);
    if (!audio) continue;
    const names = [key, ...(isPlainObject(value) ? MAPPING_NAME_KEYS.map((name) => firstText(value, [name])) : [])];
    for (const name of names.map(normalizeAssetName).filter(Boolean)) {
      if (!audioByName.has(name)) audioByName.set(name, normalizePath(audio));
    }
  }
}

/** A voice plan counts only once the user (or an existing voice state) confirmed this very scope. */
function isConfirmedPlan(plan: JsonRecord): boolean {
  const scopeHash = trimmedText(plan.scopeHash ?? plan.scope_hash);
  return (
    trimmedText(plan.selectionStatus ?? plan.selection_status) === "confirmed" &&
    trimmedText(plan.confirmationId ?? plan.confirmation_id) !== "" &&
    scopeHash !== "" &&
    trimmedText(plan.confirmedScopeHash ?? plan.confirmed_scope_hash) === scopeHash &&
    ["user", "existing_voice_state"].includes(trimmedText(plan.confirmationSource ?? plan.confirmation_source))
  );
}

function planMethods(plan: JsonRecord): Map<string, Exclude<VoicePlanMethod, "pending">> {
  const methods = new Map<string, Exclude<VoicePlanMethod, "pending">>();
  const conflicting = new Set<string>();
  for (const [camel, snake, method] of PLAN_LISTS) {
    const list = plan[camel] ?? plan[snake];
    if (!Array.isArray(list)) continue;
    for (const name of list.map((item) => normalizeAssetName(trimmedText(item))).filter(Boolean)) {
      if (methods.has(name) && methods.get(name) !== method) conflicting.add(name);
      methods.set(name, method);
    }
  }
  // A name listed under two methods has none.
  for (const name of conflicting) methods.delete(name);
  return methods;
}

/** The voice plan from the parsed voice-plan files, as {path, document}. */
export function buildRedrawVoicePlan(files: readonly { path: string; document: unknown }[]): RedrawVoicePlan {
  const audioByName = new Map<string, string>();
  let methodByName = new Map<string, Exclude<VoicePlanMethod, "pending">>();
  for (const { path, document } of files) {
    if (!isPlainObject(document)) continue;
    if (normalizePath(path).toLowerCase() === VOICE_PLAN_FILE) {
      if (isConfirmedPlan(document)) methodByName = planMethods(document);
    } else {
      addMappings(document, audioByName);
    }
  }
  return { audioByName, methodByName };
}

/** A character's voice binding from its names, segment ids and fixed-voice flag. */
export function voiceBindingOf(
  names: readonly string[],
  segmentIds: readonly string[],
  fixedVoiceRequired: boolean | undefined,
  plan: RedrawVoicePlan,
): RedrawVoiceBinding {
  const keys = [...new Set(names.map(normalizeAssetName).filter(Boolean))];
  let audioPath = keys.map((key) => plan.audioByName.get(key)).find(Boolean) ?? "";
  if (!audioPath) {
    const loose = [...plan.audioByName.entries()].find(
      ([mapped]) =>
        mapped.length >= 2 && keys.some((key) => key.length >= 2 && (mapped.includes(key) || key.includes(mapped))),
    );
    audioPath = loose?.[1] ?? "";
  }
  const segmentCount = segmentIds.length;
  return {
    audioPath,
    bound: audioPath !== "",
    fixedVoiceRequired,
    planMethod: keys.map((key) => plan.methodByName.get(key)).find(Boolean) ?? "pending",
    required: fixedVoiceRequired ?? segmentCount > 3,
    segmentCount,
  };
}

// Readers and writers of the redraw project's configuration file. Writers
// change only the members they own, keep the others in place with their
// values as written (the agent's scripts read the same file), and lay the
// file out in the project's form: two-space JSON with a final line feed.
import { ROOT_CONFIG_FILE } from "../canvas/documentKeys";
import { formatJsonFile, setJsonMembers } from "../shared/lib/jsonEdit";
import { isJsonObject, parseJsonFile, type JsonObject, type WorkspaceFileText } from "../shared/lib/workspaceFile";
import { storedRedrawPolicy, type RedrawExecutionPolicy } from "./executionPolicy";

export const redrawConfigFileName = ROOT_CONFIG_FILE;
const rootMustBeObject = `${ROOT_CONFIG_FILE} root must be an object`;

export type ConfigWriteResult = { ok: true; text: string } | { ok: false; error: string };

export const redrawAspectKeys = ["16:9", "4:3", "3:4", "9:16"] as const;
export type RedrawAspectKey = (typeof redrawAspectKeys)[number];

type AspectPreset = { width: number; height: number; aspect_ratio: RedrawAspectKey; description: string; name: string };
const preset = (width: number, height: number, aspect_ratio: RedrawAspectKey, description: string): AspectPreset => ({
  width,
  height,
  aspect_ratio,
  description,
  name: `${width}_${height}`,
});
export const redrawAspectPresets: Record<RedrawAspectKey, AspectPreset> = {
  "16:9": preset(1280, 720, "16:9", "横屏16:9"),
  "4:3": preset(1112, 834, "4:3", "横屏4:3"),
  "3:4": preset(834, 1112, "3:4", "竖屏3:4"),
  "9:16": preset(720, 1280, "9:16", "竖屏9:16"),
};

export type RedrawVideoModelState = {
  model: string;
  confirmed: boolean;
  unitCredits: number | null;
  priceUnit: string | null;
};

const serialize = (config: JsonObject) => `${JSON.stringify(config, null, 2)}\n`;

function readConfig(file: WorkspaceFileText | null | undefined): JsonObject | null {
  const parsed = parseJsonFile(file);
  return parsed.kind === "value" && isJsonObject(parsed.value) ? parsed.value : null;
}

const trimmedText = (value: unknown) => (typeof value === "string" ? value.trim() : "");
const firstPresent = (object: JsonObject, keys: string[]) =>
  keys.map((key) => object[key]).find((value) => value !== undefined);

// Rewrites members of an existing file; blank text starts from an empty object.
function editConfig(file: WorkspaceFileText, edits: ReadonlyArray<readonly [string, unknown]>): ConfigWriteResult {
  const parsed = parseJsonFile(file);
  if (parsed.kind === "blank") return { ok: true, text: serialize(Object.fromEntries(edits)) };
  if (parsed.kind === "invalid") return { ok: false, error: parsed.error };
  if (!isJsonObject(parsed.value)) return { ok: false, error: rootMustBeObject };
  const edited = setJsonMembers(file.content, edits);
  return edited.ok ? { ok: true, text: formatJsonFile(edited.text) } : edited;
}

export function newRedrawProjectConfig(policy: RedrawExecutionPolicy): string {
  return serialize({
    schemaVersion: 1,
    workflow: "redraw",
    source_videos: [],
    redraw_target_description: "",
    redraw_delivery_spec_confirmation: null,
    redraw_style_prompt: "",
    redraw_style_prompt_confirmation: null,
    video_model: "",
    video_model_confirmation: null,
    redraw_target_language: "",
    redraw_target_region: "",
    redraw_execution_policy: storedRedrawPolicy(policy),
    redraw_target: {},
  });
}

export function withRedrawExecutionPolicy(file: WorkspaceFileText, policy: RedrawExecutionPolicy): ConfigWriteResult {
  return editConfig(file, [["redraw_execution_policy", storedRedrawPolicy(policy)]]);
}

export function readRedrawStylePrompt(file: WorkspaceFileText | null | undefined): string {
  return trimmedText(readConfig(file)?.redraw_style_prompt);
}

export function withRedrawStylePrompt(file: WorkspaceFileText, prompt: string): ConfigWriteResult {
  const next = prompt.trim();
  const stored = readRedrawStylePrompt(file);
  const edits: Array<[string, unknown]> = [["redraw_style_prompt", next]];
  // A new style needs the agent to ask for confirmation again.
  if (next !== stored) edits.push(["redraw_style_prompt_confirmation", null]);
  return editConfig(file, edits);
}

export function readRedrawAspectRatio(file: WorkspaceFileText | null | undefined): RedrawAspectKey | "" {
  const config = readConfig(file);
  if (!config) return "";
  const nested = (key: string) => (isJsonObject(config[key]) ? (config[key] as JsonObject) : {});
  const candidates = [
    nested("video_resolution").aspect_ratio,
    nested("video_resolution").aspectRatio,
    nested("image_resolution").aspect_ratio,
    nested("image_resolution").aspectRatio,
    config.aspect_ratio,
    config.aspectRatio,
  ];
  return (
    (candidates.find((value) => (redrawAspectKeys as readonly unknown[]).includes(value)) as RedrawAspectKey) ?? ""
  );
}

export function withRedrawAspectRatio(
  file: WorkspaceFileText | null | undefined,
  key: RedrawAspectKey,
): ConfigWriteResult {
  const edits: Array<[string, unknown]> = [
    ["video_resolution", { ...redrawAspectPresets[key] }],
    ["image_resolution", { ...redrawAspectPresets[key] }],
  ];
  if (file) return editConfig(file, edits);
  return {
    ok: true,
    text: serialize({
      schemaVersion: 1,
      workflow: "redraw",
      source_videos: [],
      redraw_target_description: "",
      redraw_style_prompt: "",
      video_model: "",
      video_model_confirmation: null,
      redraw_target_language: "",
      redraw_target_region: "",
      ...Object.fromEntries(edits),
    }),
  };
}

export function readRedrawVideoModel(file: WorkspaceFileText | null | undefined): RedrawVideoModelState | null {
  const config = readConfig(file);
  if (!config) return null;
  const modelValue = firstPresent(config, ["video_model", "videoModel"]);
  const model = trimmedText(modelValue);
  const confirmationValue = firstPresent(config, ["video_model_confirmation", "videoModelConfirmation"]);
  const confirmation = isJsonObject(confirmationValue) ? confirmationValue : {};
  const creditsValue = firstPresent(confirmation, ["unit_credits", "unitCredits"]);
  const credits =
    creditsValue === null || creditsValue === undefined || creditsValue === "" ? NaN : Number(creditsValue);
  const unitCredits = Number.isFinite(credits) && credits >= 0 ? credits : null;
  const priceUnit = trimmedText(firstPresent(confirmation, ["price_unit", "priceUnit"])) || null;
  const confirmed =
    model !== "" &&
    confirmation.confirmed === true &&
    trimmedText(confirmation.source) === "user" &&
    trimmedText(confirmation.model) === model &&
    trimmedText(firstPresent(confirmation, ["catalog_fingerprint", "catalogFingerprint"])) !== "" &&
    unitCredits !== null &&
    priceUnit === "per_second";
  return { model, confirmed, unitCredits, priceUnit };
}

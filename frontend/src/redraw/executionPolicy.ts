// The redraw execution policy: which workflow checkpoints wait for the user
// and which the agent may pass within a credit budget. Pure functions of the
// stored configuration; nothing here touches files.
import type { TOptions } from "i18next";
import { i18next } from "../locales";
import type { TextName } from "../shared/lib/textKeys";
import { isJsonObject, parseJsonFile, type WorkspaceFileText } from "../shared/lib/workspaceFile";

export const redrawPolicySchemaVersion = "redraw-execution-policy/v1";
export const defaultAutoBudget = 100000;

export const redrawCheckpointOrder = [
  "requirements",
  "delivery_spec",
  "target_style",
  "asset_definitions",
  "storyboard_generation",
  "storyboard_review",
  "asset_image_source",
  "character_main_images",
  "target_asset_images",
  "voice_plan",
  "character_voice_assets",
  "video_grouping",
  "video_quote",
  "final_assembly",
] as const;
export type RedrawCheckpoint = (typeof redrawCheckpointOrder)[number];

const modes = ["fast", "guided", "custom"] as const;
const assetImageStrategies = ["generate", "user_upload", "mixed"] as const;
const voiceStrategies = ["auto", "generate_reference", "user_upload", "unbound", "mixed"] as const;
const subtitleStrategies = ["auto", "user_srt", "none"] as const;
export type RedrawMode = (typeof modes)[number];
export type RedrawAssetImageStrategy = (typeof assetImageStrategies)[number];
export type RedrawVoiceStrategy = (typeof voiceStrategies)[number];
export type RedrawSubtitleStrategy = (typeof subtitleStrategies)[number];

// Members in the order they are written to the file.
export type RedrawExecutionPolicy = {
  schemaVersion: string;
  policyId: string;
  mode: RedrawMode;
  episodeScope: string[];
  manualCheckpoints: RedrawCheckpoint[];
  assetImageStrategy: RedrawAssetImageStrategy;
  voiceStrategy: RedrawVoiceStrategy;
  subtitleStrategy: RedrawSubtitleStrategy;
  maxTotalCredits: number | null;
  allowReversibleArchive: boolean;
  confirmedBy: string;
  confirmedAt: string;
  invalidReason?: string;
};

export type RedrawOnboardingStatus = "selected" | "selection_required" | "legacy_guided";

export class RedrawPolicyError extends Error {}

type PolicyText = TextName<"agent.desktop.redrawExecutionPolicy">;
const text = (key: PolicyText, options?: TOptions) => i18next.t(`agent.desktop.redrawExecutionPolicy.${key}`, options);
const fail = (key: PolicyText, options?: TOptions): never => {
  throw new RedrawPolicyError(text(key, options));
};

const isOneOf = <T extends string>(list: readonly T[], value: unknown): value is T =>
  typeof value === "string" && (list as readonly string[]).includes(value);

export function legacyDefaultRedrawPolicy(reason?: string): RedrawExecutionPolicy {
  return {
    schemaVersion: redrawPolicySchemaVersion,
    policyId: "",
    mode: "guided",
    episodeScope: [],
    manualCheckpoints: [...redrawCheckpointOrder],
    assetImageStrategy: "generate",
    voiceStrategy: "auto",
    subtitleStrategy: "auto",
    maxTotalCredits: null,
    allowReversibleArchive: true,
    confirmedBy: "legacy_default",
    confirmedAt: "",
    ...(reason ? { invalidReason: reason } : {}),
  };
}

export type CheckpointChoice = {
  mode: RedrawMode;
  manualCheckpoints?: readonly string[];
  assetImageStrategy?: RedrawAssetImageStrategy;
  voiceStrategy?: RedrawVoiceStrategy;
  subtitleStrategy?: RedrawSubtitleStrategy;
};

export function deriveManualCheckpoints(choice: CheckpointChoice): RedrawCheckpoint[] {
  if (choice.mode === "guided") return redrawCheckpointOrder.filter((id) => id !== "target_style");
  const chosen = new Set<string>(["requirements", "delivery_spec"]);
  if (choice.mode === "custom") {
    for (const id of choice.manualCheckpoints ?? []) if (id !== "target_style") chosen.add(id);
  }
  if (choice.assetImageStrategy === "user_upload" || choice.assetImageStrategy === "mixed") {
    ["asset_image_source", "character_main_images", "target_asset_images"].forEach((id) => chosen.add(id));
  }
  if (choice.voiceStrategy === "user_upload" || choice.voiceStrategy === "mixed") {
    ["voice_plan", "character_voice_assets"].forEach((id) => chosen.add(id));
  }
  if (choice.subtitleStrategy === "user_srt") chosen.add("storyboard_review");
  return redrawCheckpointOrder.filter((id) => chosen.has(id));
}

export type PolicyInput = CheckpointChoice & {
  episodeScope?: readonly string[];
  maxTotalCredits?: number | null;
  allowReversibleArchive?: boolean;
  confirmedBy?: string;
  now?: Date;
  policyId?: string;
};

function newPolicyId(): string {
  return `redraw-policy-${crypto.randomUUID()}`;
}

// Throws RedrawPolicyError (budget rules) or RangeError (invalid date).
export function buildRedrawExecutionPolicy(input: PolicyInput): RedrawExecutionPolicy {
  const assetImageStrategy = input.assetImageStrategy ?? "generate";
  const voiceStrategy = input.voiceStrategy ?? "auto";
  const subtitleStrategy = input.subtitleStrategy ?? "auto";
  const manualCheckpoints = deriveManualCheckpoints({ ...input, assetImageStrategy, voiceStrategy, subtitleStrategy });
  const quotesAutomatic = !manualCheckpoints.includes("video_quote");
  const given = input.maxTotalCredits ?? null;
  const budget = given ?? (quotesAutomatic ? defaultAutoBudget : null);
  if (budget !== null && !(Number.isFinite(budget) && budget >= 0)) {
    fail("nonNegative", { label: text("autoBudgetLabel") });
  }
  if (quotesAutomatic && !budget) fail("autoBudgetRequired");
  const confirmedAt = (input.now ?? new Date()).toISOString();
  const episodeScope = [...new Set((input.episodeScope ?? []).map((code) => code.trim()).filter(Boolean))].sort(
    (a, b) => (a < b ? -1 : a > b ? 1 : 0),
  );
  return {
    schemaVersion: redrawPolicySchemaVersion,
    policyId: input.policyId?.trim() || newPolicyId(),
    mode: input.mode,
    episodeScope,
    manualCheckpoints,
    assetImageStrategy,
    voiceStrategy,
    subtitleStrategy,
    maxTotalCredits: budget,
    allowReversibleArchive: input.allowReversibleArchive ?? true,
    confirmedBy: input.confirmedBy?.trim() || "user",
    confirmedAt,
  };
}

export function normalizeRedrawExecutionPolicy(value: unknown): RedrawExecutionPolicy {
  if (value === undefined || value === null) return legacyDefaultRedrawPolicy();
  if (!isJsonObject(value)) return legacyDefaultRedrawPolicy(text("invalidPolicyObject"));
  if (value.schemaVersion !== redrawPolicySchemaVersion) {
    return legacyDefaultRedrawPolicy(text("unsupportedPolicyVersion"));
  }
  try {
    const mode = isOneOf(modes, value.mode) ? value.mode : fail("invalidMode");
    const episodeScope = Array.isArray(value.episodeScope)
      ? value.episodeScope.filter((code): code is string => typeof code === "string")
      : [];
    if (!Array.isArray(value.manualCheckpoints)) fail("checkpointsMustBeArray");
    const manualCheckpoints = (value.manualCheckpoints as unknown[]).map((id) =>
      isOneOf(redrawCheckpointOrder, id) ? id : fail("unknownCheckpoint", { checkpoint: String(id) }),
    );
    const assetImageStrategy = isOneOf(assetImageStrategies, value.assetImageStrategy)
      ? value.assetImageStrategy
      : fail("invalidAssetImageStrategy");
    const voiceStrategy = isOneOf(voiceStrategies, value.voiceStrategy)
      ? value.voiceStrategy
      : fail("invalidVoiceStrategy");
    const subtitleStrategy = isOneOf(subtitleStrategies, value.subtitleStrategy)
      ? value.subtitleStrategy
      : fail("invalidSubtitleStrategy");
    const stored = value.maxTotalCredits;
    const maxTotalCredits =
      stored === undefined || stored === null ? null : typeof stored === "number" ? stored : fail("budgetMustBeNumber");
    // A stored blank confirmedBy counts as the user's, like a policy built in the page.
    return buildRedrawExecutionPolicy({
      mode,
      episodeScope,
      manualCheckpoints,
      assetImageStrategy,
      voiceStrategy,
      subtitleStrategy,
      maxTotalCredits,
      allowReversibleArchive: value.allowReversibleArchive !== false,
      confirmedBy: typeof value.confirmedBy === "string" ? value.confirmedBy : "",
      now: new Date(typeof value.confirmedAt === "string" ? value.confirmedAt : Number.NaN),
      policyId: typeof value.policyId === "string" ? value.policyId : "",
    });
  } catch (error) {
    return legacyDefaultRedrawPolicy((error as Error).message);
  }
}

export function parseRedrawExecutionPolicy(file: WorkspaceFileText | null | undefined): RedrawExecutionPolicy {
  const parsed = parseJsonFile(file);
  if (parsed.kind === "blank") return legacyDefaultRedrawPolicy();
  if (parsed.kind === "invalid") return legacyDefaultRedrawPolicy(parsed.error);
  if (!isJsonObject(parsed.value)) return legacyDefaultRedrawPolicy(text("invalidProjectConfig"));
  return normalizeRedrawExecutionPolicy(parsed.value.redraw_execution_policy);
}

export function isRedrawPolicyConfirmed(policy: RedrawExecutionPolicy): boolean {
  return (
    !policy.invalidReason &&
    policy.policyId.trim() !== "" &&
    policy.confirmedBy === "user" &&
    policy.confirmedAt.trim() !== ""
  );
}

export function redrawOnboardingStatus(input: {
  manifestFile: WorkspaceFileText | null | undefined;
  policy: RedrawExecutionPolicy;
}): RedrawOnboardingStatus {
  if (isRedrawPolicyConfirmed(input.policy)) return "selected";
  const manifest = parseJsonFile(input.manifestFile);
  if (manifest.kind !== "value" || !isJsonObject(manifest.value)) return "legacy_guided";
  const version = manifest.value.redrawExecutionModeOnboardingVersion;
  return typeof version === "number" && Number.isInteger(version) && version > 0
    ? "selection_required"
    : "legacy_guided";
}

// The policy as stored: the written members only, in their order.
export function storedRedrawPolicy(policy: RedrawExecutionPolicy): Omit<RedrawExecutionPolicy, "invalidReason"> {
  // eslint-disable-next-line @typescript-eslint/no-unused-vars
  const { invalidReason, ...stored } = policy;
  return stored;
}

import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { useQueryClient } from "@tanstack/react-query";
import { invokeCommand, type AppSettings, type CodexSkillReference, type GatewayModel } from "../bridge";
import { uncheckedText } from "../shared/lib/textKeys";
import { useStableCallback } from "../shared/useStableCallback";
import { saveSettings, useGatewayModels } from "./data/nativeQueries";
import { shownError } from "../shared/lib/nativeRefusals";

export type PermissionMode = "safe" | "confirm" | "full-auto";
const PERMISSION_MODES = new Set(["safe", "confirm", "full-auto"]);

export interface ModelOption {
  id: string;
  name: string;
  description: string;
}

export function modelOptionOf(model: GatewayModel, providerLabel: string): ModelOption {
  const name = model.displayName?.trim() || model.modelName;
  return { id: model.id, name, description: `${providerLabel} · ${model.modelName}` };
}

/** The first-known choice: the remembered model when it is offered, else the first one. */
export function chooseModel(models: GatewayModel[], remembered: unknown): string | null {
  if (models.length === 0) return null;
  return models.some((m) => m.id === remembered) ? (remembered as string) : models[0].id;
}

export interface ComposerRecord {
  modelId?: string;
  permissionMode?: PermissionMode;
  permissionModeFullAutoDefaultApplied?: true;
}

/** What the remembered record keeps: a non-blank model, a valid permission mode, a true default flag. */
export function cleanComposerRecord(value: unknown): ComposerRecord {
  const raw = value && typeof value === "object" ? (value as Record<string, unknown>) : {};
  const record: ComposerRecord = {};
  if (typeof raw.modelId === "string" && raw.modelId.trim()) record.modelId = raw.modelId;
  if (PERMISSION_MODES.has(String(raw.permissionMode))) record.permissionMode = raw.permissionMode as PermissionMode;
  if (raw.permissionModeFullAutoDefaultApplied === true) record.permissionModeFullAutoDefaultApplied = true;
  return record;
}

const sameRecord = (a: ComposerRecord, b: ComposerRecord) =>
  a.modelId === b.modelId &&
  a.permissionMode === b.permissionMode &&
  a.permissionModeFullAutoDefaultApplied === b.permissionModeFullAutoDefaultApplied;

/**
 * The composer's choices that the desktop loads at start: the gateway models
 * with the chosen one, the permission mode (full-auto unless the user's own
 * choice was recorded after that default), and the skills of the project folder.
 */
export function useComposerChoices(settings: AppSettings | null, projectPath: string | null) {
  const { t } = useTranslation();
  const client = useQueryClient();
  const onModelsError = useStableCallback((error: unknown) =>
    toast.error(t("agent.desktop.modelLoadFailed", { error: shownError(error, t) })),
  );
  const { models, reload: loadModels } = useGatewayModels(onModelsError);
  const [selectedModelId, setSelectedModelId] = useState<string | null>(null);
  const [permissionMode, setPermissionMode] = useState<PermissionMode>("full-auto");
  const [skills, setSkills] = useState<CodexSkillReference[]>([]);
  const modelsKnown = useRef(false);
  const permissionFixed = useRef(false);
  const rememberedRecord = useRef<ComposerRecord | null>(null);
  const saveSequence = useRef(0);

  // Merges a change into the remembered choices and writes them over the newest
  // settings, so nothing else written meanwhile is lost; of overlapping saves only
  // the newest is written.
  const remember = useStableCallback(async (change: ComposerRecord) => {
    const base = rememberedRecord.current ?? cleanComposerRecord(settings?.lastChatComposerSettings);
    const next = cleanComposerRecord({ ...base, ...change });
    if (sameRecord(base, next)) return;
    rememberedRecord.current = next;
    const sequence = ++saveSequence.current;
    try {
      const latest = await invokeCommand("get_settings").catch(() => settings);
      if (sequence !== saveSequence.current) return;
      const rest = { ...(latest ?? {}) };
      delete rest.lastChatComposerSettings;
      await saveSettings(
        client,
        Object.keys(next).length > 0 ? { ...rest, lastChatComposerSettings: { ...next } } : rest,
      );
    } catch (error) {
      console.error("[AgentDesktopPage] Failed to save chat composer settings", error);
    }
  });

  const remembered = settings?.lastChatComposerSettings ?? null;
  useEffect(() => {
    setSelectedModelId((current) => {
      if (models.length === 0) return null;
      if (!modelsKnown.current) {
        modelsKnown.current = true;
        return chooseModel(models, remembered?.modelId);
      }
      return current && models.some((m) => m.id === current) ? current : chooseModel(models, remembered?.modelId);
    });
  }, [models, remembered]);

  useEffect(() => {
    if (!settings || permissionFixed.current) return;
    permissionFixed.current = true;
    const stored = remembered?.permissionMode;
    if (
      cleanComposerRecord(remembered).permissionModeFullAutoDefaultApplied === true &&
      PERMISSION_MODES.has(String(stored))
    ) {
      setPermissionMode(stored as PermissionMode);
      return;
    }
    setPermissionMode("full-auto");
    void remember({ permissionMode: "full-auto", permissionModeFullAutoDefaultApplied: true });
  }, [settings, remembered, remember]);

  useEffect(() => {
    let current = true;
    setSkills([]);
    if (!projectPath) return;
    invokeCommand("codex_list_skills", { cwd: projectPath }).then(
      (list) => current && setSkills(Array.isArray(list) ? list : []),
      (error) => current && console.error("[AgentDesktopPage] Failed to load Codex skills", error),
    );
    return () => {
      current = false;
    };
  }, [projectPath]);

  const providerLabel = uncheckedText(t, "agent.desktop.mirevakGatewayProvider", { defaultValue: "Mirevak Gateway" });
  return {
    models,
    modelOptions: models.map((m) => modelOptionOf(m, providerLabel)),
    selectedModelId,
    /** Chooses a model and remembers it for the next start. */
    selectModel: (id: string) => {
      setSelectedModelId(id);
      void remember({ modelId: id });
    },
    /** Asks the gateway for its models again. */
    reloadModels: () => void loadModels(),
    permissionMode,
    skills,
  };
}
export type ModelChoices = ReturnType<typeof useComposerChoices>;

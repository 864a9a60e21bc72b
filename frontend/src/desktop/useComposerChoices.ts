import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { gatewayApi } from "../account/accountApi";
import {
  errorMessageOf,
  invokeCommand,
  type AppSettings,
  type CodexSkillReference,
  type GatewayModel,
} from "../bridge";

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

/**
 * The composer's choices that the desktop loads at start: the gateway models
 * with the chosen one, the permission mode (full-auto unless the user's own
 * choice was recorded after that default), and the skills of the project folder.
 */
export function useComposerChoices(settings: AppSettings | null, projectPath: string | null) {
  const { t } = useTranslation();
  const [models, setModels] = useState<GatewayModel[]>([]);
  const [selectedModelId, setSelectedModelId] = useState<string | null>(null);
  const [permissionMode, setPermissionMode] = useState<PermissionMode>("full-auto");
  const [skills, setSkills] = useState<CodexSkillReference[]>([]);
  const modelsKnown = useRef(false);
  const permissionFixed = useRef(false);

  useEffect(() => {
    gatewayApi
      .listModels()
      .then(setModels, (error) => toast.error(t("agent.desktop.modelLoadFailed", { error: errorMessageOf(error) })));
  }, [t]);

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
    if (remembered?.permissionModeFullAutoDefaultApplied === true && PERMISSION_MODES.has(String(stored))) {
      setPermissionMode(stored as PermissionMode);
      return;
    }
    setPermissionMode("full-auto");
    // Saved over the newest settings, so nothing else written meanwhile is lost.
    invokeCommand("get_settings")
      .then((latest) =>
        invokeCommand("save_settings", {
          settings: {
            ...latest,
            lastChatComposerSettings: {
              ...(latest.lastChatComposerSettings ?? {}),
              permissionMode: "full-auto",
              permissionModeFullAutoDefaultApplied: true,
            },
          },
        }),
      )
      .catch((error) => console.error("[AgentDesktopPage] Failed to save composer settings", error));
  }, [settings, remembered]);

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

  const providerLabel = t("agent.desktop.mirevakGatewayProvider", { defaultValue: "Mirevak Gateway" });
  return {
    models,
    modelOptions: models.map((m) => modelOptionOf(m, providerLabel)),
    selectedModelId,
    setSelectedModelId,
    permissionMode,
    skills,
  };
}

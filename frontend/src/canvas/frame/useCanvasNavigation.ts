import { useEffect, useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { invokeCommand } from "../../bridge";
import { buildCanvasNavigation, type NavigationInput, type NavigationTexts } from "./navigation";

const K = "agent.desktop.skillCanvas";

/** The text of the workflow skill's navigation file; a failure or a stale answer leaves none. */
export function useNavigationSource(workflowSkillPath: string): string | null {
  const [source, setSource] = useState<{ path: string; text: string | null }>({ path: "", text: null });
  const path = workflowSkillPath.trim();
  useEffect(() => {
    if (!path) return;
    let live = true;
    invokeCommand("codex_read_skill_canvas_navigation", { workflowSkillPath: path }).then(
      (text) => live && setSource({ path, text: typeof text === "string" ? text : null }),
      () => live && setSource({ path, text: null }),
    );
    return () => {
      live = false;
    };
  }, [path]);
  return source.path === path ? source.text : null;
}

export function useNavigationTexts(projectName: string): NavigationTexts {
  const { t, i18n } = useTranslation();
  return useMemo(
    () => ({
      language: i18n.language,
      projectTitle: t(`${K}.projectTitle`, { project: projectName }),
      assets: t(`${K}.assets`),
      assetsDescription: t(`${K}.assetsDescription`),
      redrawAssetsDescription: t(`${K}.redrawAssetsDescription`),
      overview: t(`${K}.overview`),
      overviewDescription: t(`${K}.overviewDescription`),
      episodeMenu: t(`${K}.episodeMenu`),
      redrawEpisodeMenu: t(`${K}.redrawEpisodeMenu`),
      redrawSegmentMenu: t(`${K}.redrawSegmentMenu`),
      dramaSubtitle: t(`${K}.dramaSubtitle`),
      redrawSubtitle: t(`${K}.redrawSubtitle`),
      genericSubtitle: t(`${K}.genericSubtitle`),
      episodeDescription: (number) => t(`${K}.episodeDescription`, { number }),
      redrawEpisodeDescription: (episode) => t(`${K}.redrawEpisodeDescription`, { episode }),
      redrawSegmentDescription: (segment) => t(`${K}.redrawSegmentDescription`, { segment }),
    }),
    [i18n.language, projectName, t],
  );
}

export function useCanvasNavigation(input: Omit<NavigationInput, "source" | "texts"> & { projectName: string }) {
  const source = useNavigationSource(input.workflowSkillPath);
  const texts = useNavigationTexts(input.projectName);
  const { projectId, projectType, projectWorkflowSkillPath, workflowSkillPath, scriptEpisodes } = input;
  const { redrawVariant, redrawEpisodes, redrawSegments } = input;
  return useMemo(
    () =>
      buildCanvasNavigation({
        projectId,
        projectType,
        projectWorkflowSkillPath,
        workflowSkillPath,
        source,
        scriptEpisodes,
        redrawVariant,
        redrawEpisodes,
        redrawSegments,
        texts,
      }),
    [
      projectId,
      projectType,
      projectWorkflowSkillPath,
      workflowSkillPath,
      source,
      scriptEpisodes,
      redrawVariant,
      redrawEpisodes,
      redrawSegments,
      texts,
    ],
  );
}

const NONE: never[] = [];

/** The navigation of a project without a redraw variant: drama episodes when it has that workflow, else the overview. */
export function useStandardNavigation(
  project: { id: string; name: string; projectType: string | null; workflowSkillPath: string | null },
  workflowSkillPath: string,
  scriptEpisodes: number[] = NONE,
) {
  return useCanvasNavigation({
    projectId: project.id,
    projectName: project.name,
    projectType: project.projectType ?? "",
    projectWorkflowSkillPath: project.workflowSkillPath ?? "",
    workflowSkillPath,
    scriptEpisodes,
    redrawVariant: null,
    redrawEpisodes: NONE,
    redrawSegments: NONE,
  });
}

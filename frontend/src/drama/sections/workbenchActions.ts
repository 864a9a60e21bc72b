// The action buttons of the drama sections: each hands the next production
// step to the agent, as an instruction for the composer or as a guide the
// agent posts in the chat. Some guides are built from what the project holds.
import type { AgentGuide } from "../handlers";
import type { DramaPanelModel } from "../panel/panelModel";
import { episodeKey } from "../model/episodeNumber";
import { episodeNumberOf } from "../model/episodeNumber";
import { dramaWorkspaceKey as k, type DramaWorkspaceTextName } from "../../locales";
import type { Translate } from "../../shared/lib/textKeys";

// A guide's texts share the name of its button: <label>Guide, <label>Draft, <label>ConversationTitle.
const part = (label: DramaWorkspaceTextName, suffix: string) => k(`${label}${suffix}` as DramaWorkspaceTextName);

export interface WorkbenchAction {
  id: string;
  label: string;
  instruction?: string;
  guide?: AgentGuide;
  highlight?: boolean;
  notificationCount?: number;
  help?: { label: string; content: string };
}

const hasCjk = (text: string) => /[\u3400-\u9fff]/.test(text);

/** The label with its count: full-width brackets right after a Chinese label, else " (n)". */
export function labelWithCount(label: string, count: number | undefined): string {
  if (!count || count <= 0) return label;
  return hasCjk(label) ? `${label}（${count}）` : `${label} (${count})`;
}

const codes = (numbers: Iterable<number>) => [...new Set(numbers)].sort((a, b) => a - b).map(episodeKey);

function plainGuide(t: Translate, label: DramaWorkspaceTextName, guide: string): AgentGuide {
  return {
    message: t(part(label, "Guide")),
    composerDraft: t(part(label, "Draft")),
    conversationTitle: t(part(label, "ConversationTitle")),
    metadata: { guide },
  };
}

export function storyboardGuide(panel: DramaPanelModel, t: Translate): AgentGuide {
  const { model } = panel;
  const partsOf = (entries: { path: string }[]) =>
    entries.map((e) => episodeNumberOf(e.path)).filter((n): n is number => n !== null);
  const existing = codes(partsOf(model.storyboardParts));
  const scriptParts = codes(partsOf(model.scriptParts));
  const missing = scriptParts.filter((code) => !existing.includes(code));
  const join = (list: string[]) => list.join("、");
  const lines = [
    t(k("actionGenerateStoryboardsGuideIntro")),
    existing.length
      ? t(k("actionGenerateStoryboardsGuideExisting"), { parts: join(existing) })
      : t(k("actionGenerateStoryboardsGuideExistingNone")),
    missing.length
      ? t(k("actionGenerateStoryboardsGuideMissing"), { parts: join(missing) })
      : scriptParts.length
        ? t(k("actionGenerateStoryboardsGuideMissingNone"))
        : t(k("actionGenerateStoryboardsGuideNoScriptParts")),
    t(k("actionGenerateStoryboardsGuideOutro")),
  ];
  return {
    message: lines.join("\n"),
    composerDraft: missing.length
      ? t(k("actionGenerateStoryboardsDraftMissing"), { parts: join(missing) })
      : t(k("actionGenerateStoryboardsDraft")),
    conversationTitle: t(k("actionGenerateStoryboardsConversationTitle")),
    metadata: {
      guide: "storyboard-generation",
      existingParts: existing,
      missingParts: missing,
      scriptParts,
      storyboardSources: model.storyboardParts.map((e) => e.path),
    },
  };
}

function newAssetsGuide(panel: DramaPanelModel, t: Translate): AgentGuide {
  const text = t(k("actionProcessNewAssetsDraft"));
  return {
    message: text,
    composerDraft: text,
    metadata: {
      guide: "new-asset-processing",
      composerOnly: true,
      suggestions: panel.newAssets.map((a) => ({
        kind: a.kind,
        name: a.name,
        episodes: a.episodeLabels,
        scenes: a.sceneIds,
        sceneCount: a.sceneIds.length,
      })),
    },
  };
}

function wardrobeGuide(panel: DramaPanelModel, t: Translate): AgentGuide {
  const sorted = [...panel.model.wardrobeSuggestions]
    .map((s) => s as { part?: number; sourcePath?: string; useDefaultClothing?: boolean | null })
    .sort((a, b) => (a.part ?? 0) - (b.part ?? 0) || (a.sourcePath ?? "").localeCompare(b.sourcePath ?? ""));
  const episodes = codes(sorted.filter((s) => s.useDefaultClothing === false && s.part).map((s) => s.part!));
  const files = episodes.map((code) => `${code}_换装.json`);
  const text = episodes.length
    ? t(k("actionGenerateWardrobeDraftSuggested"), { episodes: episodes.join("、"), files: files.join("  ") })
    : t(k("actionGenerateWardrobeDraft"));
  return {
    message: text,
    composerDraft: text,
    metadata: {
      guide: "wardrobe-processing",
      composerOnly: true,
      suggestedEpisodes: episodes,
      suggestedWardrobeFiles: files,
      suggestionSources: sorted.map((s) => s.sourcePath ?? ""),
    },
  };
}

function supplementGuide(t: Translate): AgentGuide {
  return {
    message: [
      t(k("actionSupplementShotsGuide")),
      "",
      "<system-reminder>",
      t(k("actionSupplementShotsGuideInternal")),
      t(k("actionSupplementShotsVornContract")),
      "</system-reminder>",
    ].join("\n"),
    composerDraft: t(k("actionSupplementShotsDraft")),
    conversationTitle: t(k("actionSupplementShotsConversationTitle")),
    metadata: { guide: "supplement-shots" },
  };
}

function mergeGuide(panel: DramaPanelModel, t: Translate): AgentGuide {
  const ready = panel.model.videoClipSummaries.length > 0;
  const text = t(k(ready ? "actionMergeVideoDraft" : "actionMergeVideoUnavailableHint"));
  return {
    message: text,
    composerDraft: text,
    metadata: { guide: "merge-video", composerOnly: true, ...(ready ? {} : { composerInlineHint: true }) },
  };
}

/** The actions of each section that has some, in their order. */
export function sectionActions(panel: DramaPanelModel, t: Translate): Record<string, WorkbenchAction[]> {
  const action = (
    id: string,
    label: DramaWorkspaceTextName,
    extra: Partial<WorkbenchAction> = {},
  ): WorkbenchAction => ({
    id,
    label: t(k(label)),
    ...extra,
  });
  const help = (label: DramaWorkspaceTextName) => ({
    label: t(part(label, "HelpLabel")),
    content: t(part(label, "Help")),
  });
  const pendingParts = new Set(panel.pendingWardrobes.map((w) => w.part)).size;
  return {
    assets: [
      action("identify-assets", "actionIdentifyAssets", { instruction: t(k("actionIdentifyAssetsPrompt")) }),
      action("generate-assets", "actionGenerateAssets", { instruction: t(k("actionGenerateAssetsDraft")) }),
      action("add-asset", "actionAddAsset", { instruction: t(k("actionAddAssetPrompt")) }),
      action("upload-asset-references", "actionUploadAssetReferences", {
        guide: plainGuide(t, "actionUploadAssetReferences", "asset-reference-image-upload"),
      }),
    ],
    storyboards: [
      action("generate-storyboards", "actionGenerateStoryboards", {
        instruction: t(k("actionGenerateStoryboardsPrompt")),
        guide: storyboardGuide(panel, t),
      }),
      action("process-new-assets", "actionProcessNewAssets", {
        instruction: t(k("actionProcessNewAssetsPrompt")),
        guide: newAssetsGuide(panel, t),
        highlight: panel.newAssets.length > 0,
        notificationCount: panel.newAssets.length,
        help: help("actionProcessNewAssets"),
      }),
      action("generate-wardrobe", "actionGenerateWardrobe", {
        instruction: t(k("actionGenerateWardrobePrompt")),
        guide: wardrobeGuide(panel, t),
        highlight: pendingParts > 0,
        notificationCount: pendingParts,
        help: help("actionGenerateWardrobe"),
      }),
    ],
    videoGroups: [
      action("generate-groups", "actionGenerateGroups", {
        guide: plainGuide(t, "actionGenerateGroups", "video-grouping"),
      }),
      action("adjust-group-prompts", "actionAdjustGroupPrompts", {
        guide: plainGuide(t, "actionAdjustGroupPrompts", "video-prompt-adjustment"),
      }),
      action("generate-videos", "actionGenerateVideos", {
        guide: plainGuide(t, "actionGenerateVideos", "video-generation"),
      }),
      action("remove-clip-subtitles", "actionRemoveClipSubtitles", {
        guide: plainGuide(t, "actionRemoveClipSubtitles", "video-clip-subtitle-removal"),
      }),
    ],
    supplement: [
      action("supplement-shots", "actionSupplementShots", {
        instruction: `${t(k("actionSupplementShotsPrompt"))}\n${t(k("actionSupplementShotsVornContract"))}`,
        guide: supplementGuide(t),
      }),
    ],
    merge: [
      action("merge-video", "actionMergeVideo", {
        instruction: t(k("actionMergeVideoPrompt")),
        guide: mergeGuide(panel, t),
      }),
    ],
    cover: [action("generate-cover", "actionGenerateCover", { instruction: t(k("actionGenerateCoverDraft")) })],
  };
}

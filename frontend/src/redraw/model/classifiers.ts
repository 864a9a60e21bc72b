// Recognises the redraw workflow's production files by path: the project's
// own contract first, then fixed names of the canonical and older layouts.
import { normalizeProjectPath } from "../../shared/lib/projectPath";
import { episodeCode, readRedrawPathContract, renderPathRule, type RedrawPathContract } from "./pathContract";

const defaultContract = readRedrawPathContract(null);

const escape = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");

/**
 * A whole-path pattern, case-insensitive. In the template "‹EP›" is an
 * episode token, "‹N›" a number; the rest is literal unless wrapped in
 * "⟦…⟧", which is raw regular-expression text.
 */
function pathPattern(template: string): RegExp {
  const source = template
    .split(/(⟦[^⟧]*⟧)/)
    .map((part) =>
      part.startsWith("⟦")
        ? part.slice(1, -1)
        : escape(part).replace(/‹EP›/g, "ep\\s*0*\\d{1,3}").replace(/‹N›/g, "0*\\d{1,3}"),
    )
    .join("");
  return new RegExp(`^${source}$`, "i");
}

const anyOf = (templates: string[]) => {
  const patterns = templates.map(pathPattern);
  return (path: string) => patterns.some((re) => re.test(path));
};

export const isVideoPath = (path: string): boolean => /\.(?:mp4|mov|m4v|webm)$/i.test(path.trim());

const episodeToken = /(?:^|[/_ -])ep\s*0*(\d{1,3})(?!\d)/i;

/** The first episode token of a path, when it is a number above 0. */
export function episodeNumberOfPath(path: string): number | null {
  const match = episodeToken.exec(normalizeProjectPath(path));
  const n = match ? Number(match[1]) : 0;
  return n > 0 ? n : null;
}

function renderedForPath(contract: RedrawPathContract, ruleKey: string, path: string): string | null {
  const rule = contract.pathRules[ruleKey];
  if (!rule) return null;
  const episode = episodeNumberOfPath(path);
  if (rule.includes("EPXX") && episode === null) return null;
  const rendered = normalizeProjectPath(
    renderPathRule(contract, ruleKey, episode ? { EPXX: episodeCode(episode) } : {}),
  );
  return rendered.toLowerCase();
}

const matchesRule = (contract: RedrawPathContract, ruleKey: string, path: string) =>
  renderedForPath(contract, ruleKey, path) === path.toLowerCase();
const liesInRule = (contract: RedrawPathContract, ruleKey: string, path: string) => {
  const rendered = renderedForPath(contract, ruleKey, path);
  return rendered !== null && rendered !== "" && path.toLowerCase().startsWith(`${rendered}/`);
};

/** Directly inside one of the folders (no deeper). */
function directlyIn(path: string, folders: string[]): boolean {
  const lower = path.toLowerCase();
  const parent = lower.includes("/") ? lower.slice(0, lower.lastIndexOf("/")) : "";
  return folders.some((folder) => normalizeProjectPath(folder).toLowerCase() === parent);
}

type Classifier = (path: string, contract?: RedrawPathContract) => boolean;

function classifier(test: (path: string, contract: RedrawPathContract) => boolean): Classifier {
  return (path, contract = defaultContract) => test(normalizeProjectPath(path), contract);
}

const storyboardPart = "⟦(?:voice_scenes_out|storyboard)[-_]?part0*\\d{1,3}⟧.json";
const targetStoryboardForms = anyOf([
  "目标分镜/storyboard-‹EP›.json",
  "target-storyboards/storyboard-‹EP›.json",
  `目标分镜/${storyboardPart}`,
  "目标分镜/‹EP›.json",
  "转绘后内容/目标分镜/storyboard-‹EP›.json",
  `转绘后内容/目标分镜/${storyboardPart}`,
  "转绘后内容/目标分镜/‹EP›.json",
  `assets/script/${storyboardPart}`,
  "转绘方案/‹EP›/⟦(?:目标分镜/)?(?:storyboard|voice_scenes_out)[^/]*⟧.json",
]);
export const isTargetStoryboardPath = classifier(
  (path, contract) => matchesRule(contract, "targetStoryboardPattern", path) || targetStoryboardForms(path),
);

const sourceCheckedForms = anyOf([
  "目标分镜/storyboard-‹EP›_根据原片自检版.json",
  "target-storyboards/storyboard-‹EP›-source-check.json",
]);
export const isSourceCheckedStoryboardPath = classifier(
  (path, contract) => matchesRule(contract, "sourceCheckedStoryboardPattern", path) || sourceCheckedForms(path),
);

const groupingForms = anyOf([
  "⟦(?:转绘后内容/)?⟧视频片段/分组方案/‹EP›⟦(?: 视频分组方案)?⟧.json",
  "video-clips/grouping-plans/‹EP›⟦-(?:video-)?⟧grouping-plan.json",
  "⟦(?:转绘后内容/)?⟧视频片段/分组方案/video_group_part‹N›.json",
  "转绘方案/‹EP›/分段/generation_units.json",
]);
export const isGroupingPlanPath = classifier(
  (path, contract) => matchesRule(contract, "groupingPattern", path) || groupingForms(path),
);

const videoPromptForms = anyOf([
  "⟦(?:转绘后内容/)?⟧视频片段/视频提示词/‹EP›⟦(?: 视频提示词)?⟧.json",
  "video-clips/video-prompts/‹EP›-video-prompts.json",
  "⟦(?:转绘后内容/)?⟧视频片段/视频提示词/video_group_prompt_part‹N›.json",
  "转绘方案/‹EP›/提示词/prompt_drafts.json",
  "转绘方案/‹EP›/提示词/⟦[^/]*⟧.prompt.txt",
]);
export const isVideoPromptsPath = classifier(
  (path, contract) => matchesRule(contract, "videoPromptsPattern", path) || videoPromptForms(path),
);

const groupVideoName = "⟦(?:group|gu|unit|g|u)[-_ ]?⟧‹N›⟦[^/]*⟧";
const groupVideoForms = anyOf([
  `视频片段/视频/‹EP›/${groupVideoName}`,
  `video-clips/videos/‹EP›/${groupVideoName}`,
  `转绘后内容/视频片段/视频/‹EP›/${groupVideoName}`,
]);
const resultClipForms = anyOf(["结果/视频片段/‹EP›/⟦[^/]+⟧"]);
export const isEpisodeGroupVideoPath = classifier(
  (path, contract) =>
    (isVideoPath(path) && liesInRule(contract, "episodeVideoDirPattern", path)) ||
    groupVideoForms(path) ||
    (isVideoPath(path) && resultClipForms(path)),
);

const finalVideoForms = anyOf(["⟦(?:合成|final|转绘后内容/合成|结果/成片)⟧/‹EP›/⟦[^/]+⟧"]);
const finalVideoFiles = anyOf(["⟦(?:结果/成片|合成)⟧/‹EP›⟦\\.(?:mp4|mov|m4v|webm)⟧"]);
export const isFinalVideoPath = classifier(
  (path, contract) =>
    (isVideoPath(path) && (matchesRule(contract, "finalVideoPattern", path) || finalVideoForms(path))) ||
    finalVideoFiles(path),
);

export const isGroupVideoHistoryPath = classifier((path) => {
  if (!isVideoPath(path)) return false;
  const lower = path.toLowerCase();
  const parent = lower.slice(0, lower.lastIndexOf("/"));
  return (
    parent === ".mirevak/redraw/history/video-groups" ||
    parent.endsWith("/.mirevak/redraw/history/video-groups") ||
    directlyIn(path, ["视频片段/视频/history", "video-clips/videos/history"])
  );
});

function pickupShotMatch(path: string, contract: RedrawPathContract): RegExpExecArray | null {
  const folders = [contract.paths.supplements, "补镜头", "pickup-shots"].map((f) =>
    escape(normalizeProjectPath(f ?? "")),
  );
  const re = new RegExp(
    `^(?:${folders.join("|")})/ep\\s*0*(\\d{1,3})/group0*\\d{1,3}(?:_补镜头|-pickup-)\\d+\\.(?:mp4|mov|m4v|webm|json)$`,
    "i",
  );
  return re.exec(path);
}
export const isPickupShotPath = classifier((path, contract) => pickupShotMatch(path, contract) !== null);

function sourceVideoMatch(path: string, contract: RedrawPathContract): boolean {
  if (!isVideoPath(path)) return false;
  const folders = [contract.paths.sourceVideos, "原视频", "source-videos"].map((f) =>
    escape(normalizeProjectPath(f ?? "")),
  );
  return new RegExp(`^(?:${folders.join("|")})/(?:ep\\s*0*\\d{1,3}/)?[^/]+$`, "i").test(path);
}
export const isSourceVideoPath = classifier(sourceVideoMatch);

const wardrobeFolders = [
  "目标资产/换装",
  "转绘后内容/目标资产/换装",
  "转绘后内容/目标资产/资产/换装",
  "target-assets/wardrobe",
];
export const isWardrobePath = classifier((path, contract) => {
  if (!/\.json$/i.test(path)) return false;
  const lower = path.toLowerCase();
  return [contract.paths.targetWardrobe, ...wardrobeFolders].some((folder) => {
    const f = normalizeProjectPath(folder ?? "").toLowerCase();
    return f !== "" && lower.startsWith(`${f}/`);
  });
});

export type RedrawStage = "storyboard" | "groups" | "prompts" | "videos" | "merge";

const legacyPlan = pathPattern("转绘方案/‹EP›/⟦.*⟧");
const legacyPrompts = pathPattern("转绘方案/‹EP›/提示词/⟦.*⟧");
const legacyUnits = pathPattern("转绘方案/‹EP›/分段/⟦.*⟧");

export function redrawStageOfPath(rawPath: string, contract: RedrawPathContract = defaultContract): RedrawStage | null {
  const path = normalizeProjectPath(rawPath);
  const lower = path.toLowerCase();
  if (isFinalVideoPath(path, contract)) return "merge";
  if (isEpisodeGroupVideoPath(path, contract)) return "videos";
  if (isVideoPromptsPath(path, contract)) return "prompts";
  if (isGroupingPlanPath(path, contract)) return "groups";
  if (isTargetStoryboardPath(path, contract)) return "storyboard";
  if (
    legacyPrompts.test(path) ||
    lower.endsWith("/prompt_drafts.json") ||
    /(?:^|\/)提示词\/[^/]*\.prompt\.txt$/i.test(path)
  )
    return "prompts";
  if (legacyUnits.test(path) || lower.endsWith("/generation_units.json")) return "groups";
  if (legacyPlan.test(path)) return "storyboard";
  return null;
}

const partNumber = /(?:voice_scenes_out|storyboard|video_group|video_group_prompt)[-_]?part\s*0*(\d{1,3})(?!\d)/i;

export function redrawEpisodeOfPath(path: string, contract: RedrawPathContract = defaultContract): number | null {
  if (redrawStageOfPath(path, contract) === null) return null;
  const episode = episodeNumberOfPath(path);
  if (episode !== null) return episode;
  const match = partNumber.exec(path);
  const n = match ? Number(match[1]) : 0;
  return n > 0 ? n : null;
}

export function pickupShotEpisodeOfPath(path: string, contract: RedrawPathContract = defaultContract): number | null {
  const match = pickupShotMatch(normalizeProjectPath(path), contract);
  const n = match ? Number(match[1]) : 0;
  return n > 0 ? n : null;
}

export function sourceVideoEpisodeOfPath(path: string, contract: RedrawPathContract = defaultContract): number | null {
  return isSourceVideoPath(path, contract) ? episodeNumberOfPath(path) : null;
}

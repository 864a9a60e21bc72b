// The menu of a skill canvas: a fixed "assets" entry and a section of episodes
// (or redraw segments). A workflow skill may describe its own menu in
// references/canvas-navigation.json; otherwise the built-in menu of the
// project's workflow is used.
import { parseJsonText } from "../../shared/lib/projectPath";
import { isPlainObject } from "../tolerantJson";

export type CanvasNavigationIcon = "package" | "film" | "frame";

export interface CanvasNavigationOption {
  id: string;
  kind: "item" | "episode" | "segment";
  icon: CanvasNavigationIcon;
  label: string;
  shortLabel: string;
  description: string;
  episodeNumber?: number;
  episodeCode?: string;
  segmentKey?: string;
  segmentIndex?: number;
}

export interface CanvasNavigationSection {
  id: string;
  label: string;
  icon: CanvasNavigationIcon;
  quickJumpSize: number;
  options: CanvasNavigationOption[];
}

export interface CanvasNavigation {
  id: string;
  title: string;
  subtitle: string;
  primaryOptions: CanvasNavigationOption[];
  episodeSection?: CanvasNavigationSection;
  options: CanvasNavigationOption[];
  defaultOptionId: string;
}

export interface RedrawEpisode {
  code: string;
  number: number;
}

export interface RedrawSegment {
  episodeCode: string;
  episodeNumber?: number;
  key: string;
  index: number;
  label: string;
}

/** The texts the menu is built with, already in the interface language. */
export interface NavigationTexts {
  language: string;
  projectTitle: string;
  assets: string;
  assetsDescription: string;
  redrawAssetsDescription: string;
  overview: string;
  overviewDescription: string;
  episodeMenu: string;
  redrawEpisodeMenu: string;
  redrawSegmentMenu: string;
  dramaSubtitle: string;
  redrawSubtitle: string;
  genericSubtitle: string;
  /** The description of an episode, given its number. */
  episodeDescription(number: number): string;
  redrawEpisodeDescription(code: string): string;
  redrawSegmentDescription(label: string): string;
}

export interface NavigationInput {
  projectId: string;
  projectType: string;
  projectWorkflowSkillPath: string;
  workflowSkillPath: string;
  /** The text of the skill's navigation file, when it has one. */
  source: string | null;
  scriptEpisodes: readonly number[];
  /** Redraw flavour of the project, or null for any other workflow. */
  redrawVariant: string | null;
  redrawEpisodes: readonly RedrawEpisode[];
  redrawSegments: readonly RedrawSegment[];
  texts: NavigationTexts;
}

const escapeRegExp = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");

/** The episode numbers that have script files, ascending. */
export function scriptEpisodeNumbers(paths: readonly string[], scriptParts: string): number[] {
  const parts = scriptParts.replace(/\\/g, "/").replace(/\/+$/, "");
  const pattern = new RegExp(`^(${escapeRegExp(parts)}|剧本|screenplay)/EP(\\d+)(\\.txt|_part\\d+\\.txt)$`, "i");
  const numbers = new Set<number>();
  for (const path of paths) {
    const match = pattern.exec(path.replace(/\\/g, "/").trim());
    const value = match ? Number(match[2]) : 0;
    if (Number.isInteger(value) && value > 0) numbers.add(value);
  }
  return [...numbers].sort((a, b) => a - b);
}

const trimmed = (value: unknown) => (typeof value === "string" ? value.trim() : "");

/** A text or a {zh, en, …} object in the interface language. */
export function localisedValue(value: unknown, language: string, fallback: string): string {
  if (trimmed(value)) return trimmed(value);
  if (!isPlainObject(value)) return fallback;
  const wanted = language.toLowerCase().startsWith("zh") ? "zh" : "en";
  for (const key of [wanted, "zh", "en"]) if (trimmed(value[key])) return trimmed(value[key]);
  return Object.values(value).map(trimmed).find(Boolean) ?? fallback;
}

function integerOf(value: unknown): number | null {
  if (typeof value === "number" && Number.isInteger(value)) return value;
  if (typeof value === "string" && /^\s*-?\d+\s*$/.test(value)) return Number(value);
  return null;
}

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));
const iconOf = (value: unknown, fallback: CanvasNavigationIcon): CanvasNavigationIcon =>
  value === "film" || value === "frame" || value === "package" ? value : fallback;
const fillTemplate = (template: string, values: Record<string, string | number>) =>
  template.replace(/\{\{\s*(\w+)\s*\}\}/g, (whole, name: string) => (name in values ? String(values[name]) : whole));

function sectionBase(item: Record<string, unknown>, fallbackId: string, label: string, texts: NavigationTexts) {
  return {
    id: trimmed(item.id) || fallbackId,
    label: localisedValue(item.label, texts.language, label),
    icon: iconOf(item.icon, "film"),
    itemIcon: iconOf(item.itemIcon ?? item.icon, "film"),
    quickJumpSize: clamp(integerOf(item.quickJumpSize) ?? 10, 1, 100),
  };
}

function scriptEpisodeSection(
  item: Record<string, unknown>,
  implicitRange: boolean,
  input: NavigationInput,
  idPrefix?: string,
): CanvasNavigationSection | null {
  const { texts } = input;
  const base = sectionBase(item, "episodes", texts.episodeMenu, texts);
  const rangeObject = isPlainObject(item.fallbackRange) ? item.fallbackRange : item;
  const explicit = isPlainObject(item.fallbackRange) || "start" in rangeObject || "end" in rangeObject;
  const start = integerOf(rangeObject.start) ?? (implicitRange || explicit ? 1 : 0);
  const end = Math.min(500, integerOf(rangeObject.end) ?? (implicitRange ? 60 : start - 1));
  let numbers = [...input.scriptEpisodes];
  if (numbers.length === 0 && start >= 1 && end >= start) {
    numbers = Array.from({ length: end - start + 1 }, (_, i) => start + i);
  }
  if (numbers.length === 0) return null;
  const prefix = trimmed(item.prefix) || "EP";
  const pad = clamp(integerOf(item.pad) ?? 2, 1, 4);
  const template =
    isPlainObject(item.descriptionTemplate) || trimmed(item.descriptionTemplate) ? item.descriptionTemplate : null;
  const options = numbers.map((number): CanvasNavigationOption => {
    const code = `${prefix}${String(number).padStart(pad, "0")}`;
    return {
      id: `${idPrefix ?? `${base.id}:`}${code.toLowerCase()}`,
      kind: "episode",
      icon: base.itemIcon,
      label: code,
      shortLabel: code,
      description: template
        ? fillTemplate(localisedValue(template, texts.language, ""), { number })
        : texts.episodeDescription(number),
      episodeNumber: number,
    };
  });
  return { id: base.id, label: base.label, icon: base.icon, quickJumpSize: base.quickJumpSize, options };
}

function redrawEpisodeSection(
  item: Record<string, unknown>,
  input: NavigationInput,
  idPrefix?: string,
): CanvasNavigationSection | null {
  if (input.redrawEpisodes.length === 0) return null;
  const { texts } = input;
  const base = sectionBase(item, "episodes", texts.redrawEpisodeMenu, texts);
  const template = localisedValue(item.descriptionTemplate, texts.language, "");
  const options = input.redrawEpisodes.map((episode): CanvasNavigationOption => ({
    id: `${idPrefix ?? `${base.id}:`}${episode.code.toLowerCase()}`,
    kind: "episode",
    icon: base.itemIcon,
    label: episode.code,
    shortLabel: episode.code,
    description: template
      ? fillTemplate(template, { episode: episode.code, number: episode.number })
      : texts.redrawEpisodeDescription(episode.code),
    episodeCode: episode.code,
    episodeNumber: episode.number,
  }));
  return { id: base.id, label: base.label, icon: base.icon, quickJumpSize: base.quickJumpSize, options };
}

function segmentSection(
  item: Record<string, unknown>,
  input: NavigationInput,
  idPrefix?: string,
): CanvasNavigationSection | null {
  if (input.redrawSegments.length === 0) return null;
  const { texts } = input;
  const base = sectionBase(item, "segments", texts.redrawSegmentMenu, texts);
  const template = localisedValue(item.descriptionTemplate, texts.language, "");
  const options = input.redrawSegments.map((segment): CanvasNavigationOption => ({
    id: `${idPrefix ?? `${base.id}:`}${[segment.episodeCode, segment.key].filter(Boolean).join(":").toLowerCase()}`,
    kind: "segment",
    icon: base.itemIcon,
    label: segment.label,
    shortLabel: segment.label,
    description: template
      ? fillTemplate(template, { segment: segment.label, key: segment.key, index: segment.index })
      : texts.redrawSegmentDescription(segment.label),
    episodeCode: segment.episodeCode,
    episodeNumber: segment.episodeNumber,
    segmentKey: segment.key,
    segmentIndex: segment.index,
  }));
  return { id: base.id, label: base.label, icon: base.icon, quickJumpSize: base.quickJumpSize, options };
}

const joinedOr = (list: readonly string[]) => (list.length > 0 ? list.join(",") : "default");

function configuredNavigation(input: NavigationInput): CanvasNavigation | null {
  if (!input.source) return null;
  let document: unknown;
  try {
    document = parseJsonText(input.source);
  } catch {
    return null;
  }
  if (!isPlainObject(document) || !Array.isArray(document.navigation)) return null;
  const { texts } = input;
  const items: CanvasNavigationOption[] = [];
  let section: CanvasNavigationSection | null = null;
  let sectionSeen = false;
  for (const item of document.navigation) {
    if (!isPlainObject(item)) continue;
    const type = trimmed(item.type);
    if (type === "item") {
      const id = trimmed(item.id);
      if (!id) continue;
      const label = localisedValue(item.label, texts.language, texts.overview);
      items.push({
        id,
        kind: "item",
        icon: iconOf(item.icon, "frame"),
        label,
        shortLabel: localisedValue(item.shortLabel, texts.language, label),
        description: localisedValue(item.description, texts.language, ""),
      });
    } else if ((type === "dynamicEpisodes" || type === "episodeRange") && !sectionSeen) {
      sectionSeen = true;
      section =
        trimmed(item.source) === "redrawPlanEpisodes"
          ? redrawEpisodeSection(item, input)
          : scriptEpisodeSection(item, type === "episodeRange", input);
    } else if (type === "dynamicSegments" && !sectionSeen) {
      sectionSeen = true;
      section = segmentSection(item, input);
    }
  }
  const options = [...items, ...(section?.options ?? [])];
  if (options.length === 0) return null;
  const wantedDefault = trimmed(document.defaultOptionId);
  const version = trimmed(document.version) || "1";
  const segments = input.redrawSegments.map((s) => `${s.episodeCode || "global"}:${s.key}`);
  return {
    id: [
      "configured",
      input.projectId,
      version,
      joinedOr(input.scriptEpisodes.map(String)),
      joinedOr(input.redrawEpisodes.map((e) => e.code)),
      joinedOr(segments),
    ].join(":"),
    title: texts.projectTitle,
    subtitle: localisedValue(document.subtitle, texts.language, texts.genericSubtitle),
    primaryOptions: items,
    episodeSection: section ?? undefined,
    options,
    defaultOptionId: options.some((o) => o.id === wantedDefault) ? wantedDefault : options[0].id,
  };
}

const DRAMA_WORDS = ["drama-gen", "short-drama-gen", "voz", "短剧"];

function builtInNavigation(input: NavigationInput): CanvasNavigation {
  const { texts } = input;
  const assets = (description: string): CanvasNavigationOption => ({
    id: "assets",
    kind: "item",
    icon: "package",
    label: texts.assets,
    shortLabel: texts.assets,
    description,
  });
  const withSection = (
    id: string,
    subtitle: string,
    primary: CanvasNavigationOption,
    section: CanvasNavigationSection | null,
  ): CanvasNavigation => ({
    id,
    title: texts.projectTitle,
    subtitle,
    primaryOptions: [primary],
    episodeSection: section ?? undefined,
    options: [primary, ...(section?.options ?? [])],
    defaultOptionId: primary.id,
  });

  if (input.redrawVariant) {
    const segments = input.redrawSegments.map((s) => `${s.episodeCode}:${s.key}`);
    const id = `redraw:${input.projectId}:${joinedOr(input.redrawEpisodes.map((e) => e.code))}:${joinedOr(segments)}`;
    const section = redrawEpisodeSection({}, input, "episode:") ?? segmentSection({}, input, "segment:");
    return withSection(id, texts.redrawSubtitle, assets(texts.redrawAssetsDescription), section);
  }
  const words = [input.workflowSkillPath, input.projectWorkflowSkillPath, input.projectType].join(" ").toLowerCase();
  if (DRAMA_WORDS.some((word) => words.includes(word))) {
    const id = `drama:${input.projectId}:${joinedOr(input.scriptEpisodes.map(String))}`;
    const section = scriptEpisodeSection({}, true, input, "");
    return withSection(id, texts.dramaSubtitle, assets(texts.assetsDescription), section);
  }
  const overview: CanvasNavigationOption = {
    id: "overview",
    kind: "item",
    icon: "frame",
    label: texts.overview,
    shortLabel: texts.overview,
    description: texts.overviewDescription,
  };
  return { ...withSection(`fallback:${input.projectId}`, texts.genericSubtitle, overview, null) };
}

export function buildCanvasNavigation(input: NavigationInput): CanvasNavigation {
  return configuredNavigation(input) ?? builtInNavigation(input);
}

/** An earlier chosen option among the current ones: the same id, else the same episode or segment. */
export function matchOption(
  chosen: CanvasNavigationOption | null,
  options: readonly CanvasNavigationOption[],
): CanvasNavigationOption | null {
  if (!chosen) return null;
  const same = options.find((option) => option.id === chosen.id);
  if (same) return same;
  if (chosen.kind === "episode") {
    return options.find((o) => o.kind === "episode" && o.episodeNumber === chosen.episodeNumber) ?? null;
  }
  if (chosen.kind === "segment") {
    return (
      options.find(
        (o) =>
          o.kind === "segment" &&
          o.episodeNumber === chosen.episodeNumber &&
          o.episodeCode === chosen.episodeCode &&
          o.segmentKey === chosen.segmentKey &&
          o.segmentIndex === chosen.segmentIndex,
      ) ?? null
    );
  }
  return null;
}

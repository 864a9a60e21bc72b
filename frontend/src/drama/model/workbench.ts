// The workbench file orders, renames, hides and adds the drama panel's
// sections; what it leaves out keeps its built-in place.
import type { WorkspaceEntry } from "../../bridge/records";
import { compareNatural, fileNameOf, isPlainObject, isUnderFolder, parseJsonText } from "../../shared/lib/projectPath";
import type { TextName, Translate } from "../../shared/lib/textKeys";
import type { ProjectFileText } from "./pathContract";

export interface WorkbenchSectionDefinition {
  id: string;
  title: string;
  hidden: boolean;
  builtIn: string;
  pathPrefixes: string[];
  namePatterns: string[];
  keywords: string[];
}

export interface WorkbenchDefinition {
  schemaVersion: number;
  title: string;
  description: string;
  sections: WorkbenchSectionDefinition[];
}

export type BuiltInSectionId =
  "scripts" | "assets" | "storyboards" | "videoGroups" | "supplement" | "merge" | "cover" | "artifacts";

export type WorkbenchSection =
  | { id: BuiltInSectionId; kind: "builtIn"; title: string; source: "builtIn" | "definition" }
  | { id: string; kind: "custom"; title: string; source: "definition"; entries: WorkspaceEntry[] };

const textOf = (value: unknown): string => (typeof value === "string" ? value : "");
const firstText = (obj: Record<string, unknown>, keys: string[]): string =>
  keys.map((k) => textOf(obj[k]).trim()).find((v) => v !== "") ?? "";
const textList = (obj: Record<string, unknown>, keys: string[]): string[] => {
  const value = keys.map((k) => obj[k]).find((v) => v !== undefined);
  const list = Array.isArray(value) ? value : [value];
  return list.filter((v): v is string => typeof v === "string" && v.trim() !== "").map((v) => v.trim());
};

function readSection(raw: unknown): WorkbenchSectionDefinition | null {
  if (!isPlainObject(raw)) return null;
  const id = firstText(raw, ["id", "key", "builtIn", "builtin"]);
  if (!id) return null;
  return {
    id,
    title: firstText(raw, ["title", "label"]),
    hidden: raw.hidden === true,
    builtIn: firstText(raw, ["builtIn", "builtin", "type"]),
    pathPrefixes: textList(raw, ["pathPrefixes", "path_prefixes", "paths"]),
    namePatterns: textList(raw, ["namePatterns", "name_patterns", "filePatterns", "file_patterns"]),
    keywords: textList(raw, ["keywords"]),
  };
}

export function readWorkbenchDefinition(file: ProjectFileText | null | undefined): WorkbenchDefinition | null {
  if (!file) return null;
  let doc: unknown;
  try {
    doc = parseJsonText(file.content);
  } catch {
    return null;
  }
  if (!isPlainObject(doc)) return null;
  const rawSections = Array.isArray(doc.sections)
    ? doc.sections
    : isPlainObject(doc.layout) && Array.isArray(doc.layout.sections)
      ? doc.layout.sections
      : [];
  const title = textOf(doc.title);
  return {
    schemaVersion: typeof doc.schemaVersion === "number" ? doc.schemaVersion : 1,
    title: title === "voz工作台" ? "短剧短片工作台" : title,
    description: textOf(doc.description),
    sections: rawSections.map(readSection).filter((s): s is WorkbenchSectionDefinition => s !== null),
  };
}

const builtInOrder: [BuiltInSectionId, TextName<"agent.desktop.dramaWorkspace">][] = [
  ["scripts", "scriptWorkspace"],
  ["assets", "assetPool"],
  ["storyboards", "storyboardWorkspace"],
  ["videoGroups", "videoGroupWorkspace"],
  ["supplement", "supplementWorkspace"],
  ["merge", "mergeWorkspace"],
  ["cover", "coverWorkspace"],
  ["artifacts", "sessionArtifacts"],
];

type KnownName = BuiltInSectionId | "contract" | "finishing" | "browser";

const sectionAliases: Record<string, KnownName> = {};
const alias = (name: KnownName, keys: string[]) => keys.forEach((k) => (sectionAliases[k] = name));
alias("contract", ["contract", "projectcontract", "projectcontracts", "metadata"]);
alias("scripts", ["scripts", "script", "scriptworkspace"]);
alias("assets", ["assets", "asset", "assetpool"]);
alias("storyboards", ["storyboards", "storyboard", "storyboardworkspace"]);
alias("videoGroups", ["videogroups", "videogroup", "groups"]);
alias("supplement", ["supplements", "supplement", "supplementshots", "shotrevision", "shotrevisions"]);
alias("merge", ["mergesection", "mergedvideos", "mergevideos", "merge"]);
alias("finishing", ["finishing", "finish"]);
alias("cover", ["covers", "cover", "coverimage", "coverimages"]);
alias("artifacts", ["artifacts", "artifact"]);
alias("browser", ["files", "filebrowser", "browser"]);

const knownNameOf = (section: WorkbenchSectionDefinition): KnownName | undefined =>
  sectionAliases[(section.builtIn || section.id).toLowerCase().replace(/[^\p{L}\p{N}]/gu, "")];

function globToRegExp(glob: string): RegExp {
  const body = glob
    .replace(/[.+^${}()|[\]\\]/g, "\\$&")
    .replace(/\*/g, ".*")
    .replace(/\?/g, ".");
  return new RegExp(`^${body}$`, "i");
}

function customEntries(section: WorkbenchSectionDefinition, index: WorkspaceEntry[]): WorkspaceEntry[] {
  const { pathPrefixes, namePatterns, keywords } = section;
  if (!pathPrefixes.length && !namePatterns.length && !keywords.length) return [];
  const patterns = namePatterns.map(globToRegExp);
  const words = keywords.map((k) => k.toLowerCase());
  return index
    .filter((entry) => {
      if (entry.isDir) return false;
      const name = fileNameOf(entry.path);
      const lowerPath = entry.path.toLowerCase();
      return (
        pathPrefixes.some((prefix) => isUnderFolder(entry.path, prefix)) ||
        patterns.some((re) => re.test(entry.path) || re.test(name)) ||
        words.some((w) => lowerPath.includes(w) || name.toLowerCase().includes(w))
      );
    })
    .sort((a, b) => compareNatural(a.path, b.path));
}

export function resolveWorkbenchSections(
  definition: WorkbenchDefinition | null,
  index: WorkspaceEntry[],
  t: Translate,
): WorkbenchSection[] {
  const builtInTitle = (id: BuiltInSectionId) =>
    t(`agent.desktop.dramaWorkspace.${builtInOrder.find(([b]) => b === id)![1]}`);
  const used = new Set<BuiltInSectionId>();
  const sections: WorkbenchSection[] = [];
  let coverPlaced = false;
  const place = (id: BuiltInSectionId, title: string | null) => {
    if (!used.has(id)) {
      used.add(id);
      sections.push({
        id,
        kind: "builtIn",
        title: title || builtInTitle(id),
        source: title ? "definition" : "builtIn",
      });
    }
    if (id === "cover") coverPlaced = true;
  };
  for (const section of definition?.sections ?? []) {
    if (coverPlaced) break;
    const name = knownNameOf(section);
    if (name === "browser" || name === "contract") continue;
    if (name === undefined) {
      if (section.hidden) continue;
      const entries = customEntries(section, index);
      sections.push({
        id: section.id,
        kind: "custom",
        title: section.title || section.id,
        source: "definition",
        entries,
      });
      continue;
    }
    const targets: BuiltInSectionId[] =
      name === "finishing" ? ["supplement", "merge", "cover"] : name === "merge" ? ["merge", "cover"] : [name];
    if (section.hidden) {
      targets.forEach((id) => used.add(id));
      continue;
    }
    for (const id of targets) {
      // A finishing group keeps the built-in titles of what it places.
      place(id, name === "finishing" ? null : section.title || null);
      if (coverPlaced) break;
    }
  }
  // Built-ins the definition left out keep their order, up to the cover.
  for (const [id] of builtInOrder) {
    if (!used.has(id)) place(id, null);
    if (id === "cover") break;
  }
  return sections;
}

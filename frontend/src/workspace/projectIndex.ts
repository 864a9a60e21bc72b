// The whole project's file list: the native index when it answers, else a
// breadth-first walk of folder listings that enters the workflow folders
// first and stops at a fixed size, so a huge project never stalls the page.
import { frontendLogger, type WorkspaceEntry } from "../bridge";
import { projectClient } from "../bridge/projectClient";
import { compareNatural } from "../shared/lib/projectPath";

export const INDEX_LIMIT = 5000;
export const WALK_DEPTH_LIMIT = 8;
const NEVER_WALKED = new Set([
  ".git",
  ".cache",
  ".next",
  ".venv",
  "__pycache__",
  "build",
  "dist",
  "node_modules",
  "target",
  "venv",
]);

const under = (path: string, folder: string) => path === folder || path.startsWith(`${folder}/`);

/** How early the walk enters a path: 0 and 1 are the workflow folders, 4 the app's own folder. */
export function indexRank(rawPath: string): number {
  const path = rawPath.replace(/\\/g, "/").replace(/^\/+/, "");
  if (
    under(path, "资产") ||
    path === "assets" ||
    ["characters", "scenes", "props", "wardrobe"].some((f) => path.startsWith(`assets/${f}/`)) ||
    under(path, "结果/资产")
  )
    return 0;
  if (
    under(path, "剧本") ||
    under(path, "分镜") ||
    path === "视频片段" ||
    ["分组方案", "视频提示词", "视频"].some((f) => path.startsWith(`视频片段/${f}/`))
  )
    return 1;
  if ([".mirevak/project.json", ".mirevak/workbench.json", ".mirevak/artifacts.json"].includes(path)) return 2;
  if (under(path, ".mirevak")) return 4;
  return 3;
}

const byPath = (a: WorkspaceEntry, b: WorkspaceEntry) => compareNatural(a.path, b.path);

export interface ProjectIndexSource {
  collectWorkspaceIndex(projectId: string): Promise<WorkspaceEntry[]>;
  listWorkspaceEntries(projectId: string, path?: string): Promise<WorkspaceEntry[]>;
}

/**
 * Every entry of the project, sorted by path. With a skip test the walk runs
 * at once (the native index has no filter), and skipped entries are neither
 * kept nor entered.
 */
export async function indexProjectFiles(
  projectId: string,
  skip?: (entry: WorkspaceEntry) => boolean,
  source: ProjectIndexSource = projectClient,
): Promise<WorkspaceEntry[]> {
  if (!skip) {
    try {
      const collected: unknown = await source.collectWorkspaceIndex(projectId);
      if (Array.isArray(collected)) return [...(collected as WorkspaceEntry[])].sort(byPath);
    } catch (error) {
      frontendLogger.debug("[useWorkspacePanel] Falling back to incremental workspace index", error);
    }
  }
  const queue: { path?: string; depth: number }[] = [{ depth: 0 }];
  const seen = new Set<string>();
  const result: WorkspaceEntry[] = [];
  while (queue.length > 0 && result.length < INDEX_LIMIT) {
    const item = queue.shift()!;
    const listed: unknown = await source.listWorkspaceEntries(projectId, item.path);
    const batch = Array.isArray(listed) ? [...(listed as WorkspaceEntry[])] : [];
    batch.sort((a, b) => indexRank(a.path) - indexRank(b.path) || Number(b.isDir) - Number(a.isDir) || byPath(a, b));
    for (const entry of batch) {
      if (seen.has(entry.path)) continue;
      seen.add(entry.path);
      if (skip?.(entry)) continue;
      result.push(entry);
      if (result.length >= INDEX_LIMIT) break;
      if (entry.isDir && !NEVER_WALKED.has(entry.name) && item.depth < WALK_DEPTH_LIMIT) {
        const next = { path: entry.path, depth: item.depth + 1 };
        if (indexRank(entry.path) <= 1) queue.unshift(next);
        else queue.push(next);
      }
    }
  }
  return result.sort(byPath);
}

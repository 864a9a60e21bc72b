// Links in agent replies turned into project files: loopback web addresses,
// file URLs, absolute paths inside the project and relative paths, resolved
// against the project's index.
import type { WorkspaceEntry } from "../bridge";
import { isPreviewableWorkspacePath } from "../shared/lib/workspacePaths";

const LOOPBACK_HOSTS = new Set(["localhost", "127.0.0.1", "[::1]", "::1"]);
const SYSTEM_ROOTS = /^(users|volumes|applications|system|library|private|var|tmp|opt|home|mnt|[a-z]:)$/i;
const DRIVE_PATH = /^[A-Za-z]:\//;

function decodeSafe(text: string): string {
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}

/** The link's path, or "" for links that are no file: in-page fragments, mail, web addresses off this machine. */
export function normalizeWorkspaceLink(link: string): { path: string; fromWeb: boolean } {
  const text = link.trim().replace(/^</, "").replace(/>$/, "");
  if (text === "" || text.startsWith("#") || /^mailto:/i.test(text)) return { path: "", fromWeb: false };
  let raw = text;
  let fromWeb = false;
  if (/^https?:\/\//i.test(text)) {
    let url: URL;
    try {
      url = new URL(text);
    } catch {
      return { path: "", fromWeb: false };
    }
    if (!LOOPBACK_HOSTS.has(url.hostname.toLowerCase())) return { path: "", fromWeb: false };
    raw = url.pathname;
    fromWeb = true;
  } else if (/^file:\/\//i.test(text)) {
    try {
      raw = new URL(text).pathname;
    } catch {
      raw = text.replace(/^file:\/\//i, "");
    }
  }
  const path = decodeSafe(raw.split(/[?#]/)[0])
    .replace(/\\/g, "/")
    .replace(/^\/(?=[A-Za-z]:\/)/, "")
    .replace(/\/+$/, "");
  return { path, fromWeb };
}

/**
 * The project-relative path a link names, or "". A loopback address serves the
 * project's files at its root unless its path starts in a system folder; an
 * absolute path counts only inside the project.
 */
export function workspaceLinkPath(link: string, projectPath: string): string {
  const { path, fromWeb } = normalizeWorkspaceLink(link);
  if (path === "") return "";
  const firstSegment = path.split("/").find((s) => s !== "") ?? "";
  const absolute = path.startsWith("/") || DRIVE_PATH.test(path);
  if ((fromWeb && !SYSTEM_ROOTS.test(firstSegment)) || !absolute) return path.trim().replace(/^\/+|\/+$/g, "");
  // The project's own folder, in any case: links are written by hand and by tools that fold case.
  const head = `${normalizeWorkspaceLink(projectPath).path}/`;
  if (head === "/" || path.length <= head.length) return "";
  return path.slice(0, head.length).toLowerCase() === head.toLowerCase() ? path.slice(head.length) : "";
}

const lowerSegments = (path: string) => path.toLowerCase().split("/");

function plainLower(path: string): string | null {
  const lower = path.replace(/\\/g, "/").toLowerCase();
  if (lower === "" || lower.endsWith(".") || lower.split("/").some((s) => s.startsWith("."))) return null;
  return lower;
}

const underAny = (path: string, folders: string[]) => folders.some((f) => path === f || path.startsWith(`${f}/`));

/** A folder of redraw results that opens in the file tree rather than as a preview. */
export function isRedrawResultFolderPath(path: string): boolean {
  const lower = plainLower(path);
  if (lower === null) return false;
  return (
    underAny(lower, ["结果/资产/角色", "结果/资产/场景", "结果/资产/道具"]) || /^转绘方案\/ep\d{1,3}(\/|$)/.test(lower)
  );
}

const ASSET_CANVAS_FOLDERS = [
  ...["角色", "场景", "道具", "换装"].flatMap((f) => [`目标资产/${f}`, `转绘后内容/目标资产/${f}`]),
  ...["characters", "scenes", "props", "wardrobe"].map((f) => `target-assets/${f}`),
  ...["角色", "场景", "道具"].map((f) => `结果/资产/${f}`),
];

/**
 * The redraw canvas a path belongs to: "assets", "episode:epNN", or "".
 * `episodeOf` is the project's own episode reading of a path, when it has one.
 */
export function redrawLinkCanvasOption(path: string, episodeOf?: (path: string) => number | null): string {
  const lower = path
    .replace(/\\/g, "/")
    .replace(/^\/+|\/+$/g, "")
    .toLowerCase();
  if (lower === "转绘方案/全剧/资产确认表.md" || underAny(lower, ASSET_CANVAS_FOLDERS)) return "assets";
  const episode = episodeOf?.(path) ?? Number(/^(?:转绘方案\/)?ep(\d{1,3})(?:\/|$)/.exec(lower)?.[1] ?? 0);
  return episode > 0 ? `episode:ep${String(episode).padStart(2, "0")}` : "";
}

export interface WorkspaceLinkTarget {
  workspacePath: string;
  kind: "files" | "preview";
  absolutePath: string;
}

/** The project path joined with a relative path, with backslashes for a drive path written so. */
export function absoluteWorkspacePath(projectPath: string, workspacePath: string): string {
  const windows = /^[A-Za-z]:\\/.test(projectPath);
  const root = projectPath.replace(/[\\/]+$/, "");
  return windows ? `${root}\\${workspacePath.replace(/\//g, "\\")}` : `${root}/${workspacePath}`;
}

export type LinkResolution = { kind: "target"; target: WorkspaceLinkTarget } | { kind: "ambiguous" } | { kind: "none" };

const lastSegment = (path: string) => path.slice(path.lastIndexOf("/") + 1);

/** A relative path looked up in the project's index. */
export function resolveWorkspaceLink(
  rawPath: string,
  projectPath: string,
  index: readonly WorkspaceEntry[],
): LinkResolution {
  const path = rawPath
    .trim()
    .replace(/\\/g, "/")
    .replace(/^\/+|\/+$/g, "");
  if (path === "") return { kind: "none" };
  const found = (workspacePath: string, kind: WorkspaceLinkTarget["kind"]): LinkResolution => ({
    kind: "target",
    target: { workspacePath, kind, absolutePath: absoluteWorkspacePath(projectPath, workspacePath) },
  });
  const lower = path.toLowerCase();
  const same = index.find((e) => e.path.replace(/\\/g, "/").toLowerCase() === lower);
  if (same?.isDir) return isRedrawResultFolderPath(path) ? found(same.path, "files") : { kind: "none" };
  if (!isPreviewableWorkspacePath(path)) return { kind: "none" };
  if (same) return isPreviewableWorkspacePath(same.path) ? found(same.path, "preview") : { kind: "none" };
  if (path.includes("/")) {
    const first = lowerSegments(path)[0];
    const holdsFirst = index.some((e) => lowerSegments(e.path.replace(/\\/g, "/"))[0] === first);
    return index.length === 0 || holdsFirst ? found(path, "preview") : { kind: "none" };
  }
  const candidates = index
    .filter((e) => !e.isDir && isPreviewableWorkspacePath(e.path))
    .filter((e) => [e.name, lastSegment(e.path)].some((n) => n.toLowerCase().endsWith(lower)))
    .sort((a, b) => a.path.length - b.path.length);
  if (candidates.length === 0) return { kind: "none" };
  const exact = candidates.filter((e) => [e.name, lastSegment(e.path)].some((n) => n.toLowerCase() === lower));
  if (exact.length >= 2) return { kind: "ambiguous" };
  return found((exact[0] ?? candidates[0]).path, "preview");
}

import { isAbsoluteFilePath } from "../mediaSource";

/**
 * A link target as a path inside the project, or null when it lies outside.
 * POSIX paths compare with case, as the file system does; Windows paths
 * without.
 */
export function projectRelativePath(target: string, projectPath: string): string | null {
  let path = target.trim().replace(/^<|>$/g, "");
  if (path.startsWith("file://")) {
    try {
      path = decodeURIComponent(new URL(path).pathname);
    } catch {
      return null;
    }
  }
  if (!isAbsoluteFilePath(path)) {
    const relative = path.replace(/\\/g, "/").replace(/^\.\//, "");
    return relative.split("/").includes("..") ? null : relative;
  }
  const windows = /^[A-Za-z]:|^\\\\/.test(projectPath);
  const norm = (p: string) => {
    const slashed = p.replace(/\\/g, "/").replace(/\/+$/, "");
    return windows ? slashed.toLowerCase() : slashed;
  };
  const root = norm(projectPath);
  const candidate = norm(path);
  if (!candidate.startsWith(root + "/")) return null;
  const relative = path.replace(/\\/g, "/").slice(root.length + 1);
  return relative.split("/").includes("..") ? null : relative;
}

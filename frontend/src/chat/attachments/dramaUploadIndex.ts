// The drama project's record of uploaded files (".mirevak/uploads/index.json"),
// which the drama workflow reads to classify what the user brought. The newest
// upload goes first; members of the stored document and of an entry already
// recorded for the path keep their place and their number texts.
import {
  memberOf,
  nodeOf,
  parseListDocument,
  setMember,
  writeJsonDocument,
  type JsonNode,
} from "../../shared/lib/jsonTree";
import { readWorkspaceText, writeWorkspaceText, type Invoke } from "./workspaceFiles";

export const UPLOAD_INDEX_PATH = ".mirevak/uploads/index.json";
export const LEGACY_UPLOAD_INDEX_PATH = "inputs/uploads/index.json";
const UPLOAD_FOLDERS = [".mirevak/uploads/", "inputs/uploads/"];
export const DEFAULT_USAGE_KINDS = [
  "unclassified",
  "character_reference",
  "scene_asset",
  "prop_asset",
  "wardrobe_reference",
  "storyboard_reference",
  "video_reference",
  "cover_base",
  "cover_style_reference",
];

/** Whether a project-relative path is an upload the index records (the index files themselves are not). */
export function isDramaUploadPath(path: string): boolean {
  return (
    UPLOAD_FOLDERS.some((folder) => path.startsWith(folder)) &&
    path !== UPLOAD_INDEX_PATH &&
    path !== LEGACY_UPLOAD_INDEX_PATH
  );
}

export interface DramaUpload {
  path: string;
  name: string;
  size: number | null;
  uploadedAt: string;
  sourceKind: "local_file" | "browser_file";
  sourcePath?: string;
  conversationId?: string;
}

const isText = (node: JsonNode | undefined) => node?.type === "string";

/** The index text with the upload first, or null when the stored text is not an index to write over. */
export function mergeUploadIndex(stored: string | null, upload: DramaUpload): string | null {
  const document = parseListDocument(stored, "uploads");
  if (!document) return null;
  const { root, items: others } = document;
  const existing = others.find((item) => {
    const path = memberOf(item, "path");
    return path?.type === "string" && path.value === upload.path;
  });

  const entry: JsonNode =
    existing?.type === "object" ? { type: "object", members: [...existing.members] } : { type: "object", members: [] };
  const usageKind = memberOf(existing, "usageKind");
  const fields: Record<string, unknown> = {
    id: upload.path,
    path: upload.path,
    name: upload.name,
    size: upload.size,
    uploadedAt: upload.uploadedAt,
    sourceKind: upload.sourceKind,
    sourcePath: upload.sourcePath,
    conversationId: upload.conversationId,
  };
  for (const [key, value] of Object.entries(fields)) if (value !== undefined) setMember(entry, key, nodeOf(value));
  setMember(entry, "usageKind", isText(usageKind) ? usageKind! : nodeOf("unclassified"));
  setMember(entry, "status", nodeOf("available"));

  const kinds = memberOf(root, "usageKinds");
  const keepKinds = kinds?.type === "array" && kinds.items.some((k) => k.type === "string" && k.value.trim() !== "");
  setMember(root, "schemaVersion", nodeOf(1));
  setMember(root, "projectType", nodeOf("drama-gen"));
  setMember(root, "uploads", { type: "array", items: [entry, ...others.filter((item) => item !== existing)] });
  setMember(root, "usageKinds", keepKinds ? kinds : nodeOf(DEFAULT_USAGE_KINDS));
  return writeJsonDocument(root);
}

/**
 * Records an upload of a drama project. The index is read from its place, else
 * from the older "inputs/uploads" place, else started empty; an index that is
 * there but cannot be read or parsed is left as it is.
 */
export async function recordDramaUpload(
  invoke: Invoke,
  project: { id: string; path: string },
  upload: DramaUpload,
): Promise<boolean> {
  try {
    let stored = await readWorkspaceText(invoke, project, UPLOAD_INDEX_PATH);
    if (stored === null) stored = await readWorkspaceText(invoke, project, LEGACY_UPLOAD_INDEX_PATH);
    const text = stored === undefined ? null : mergeUploadIndex(stored, upload);
    if (text === null) {
      console.error("[AgentDesktopPage] Failed to update drama upload index", "the stored index is unreadable");
      return false;
    }
    await writeWorkspaceText(invoke, project.id, UPLOAD_INDEX_PATH, text, () =>
      console.debug("[AgentDesktopPage] Recreating drama upload index after write failed"),
    );
    return true;
  } catch (error) {
    console.error("[AgentDesktopPage] Failed to update drama upload index", error);
    return false;
  }
}

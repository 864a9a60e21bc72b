// A media file named in a reply that lies outside the project but was
// attached to the chat: found among the composer's attachments, the
// conversation's message attachments and the project's attachment manifest.
import type { ProjectionMessage } from "../bridge";
import { MANIFEST_ENTRY_FIELDS } from "../shared/lib/attachmentManifestShape";
import { fileKindOfName, isMediaKind } from "../shared/lib/fileKinds";
import { isPlainObject, parseJsonObject } from "../shared/lib/projectPath";
import { normalizeWorkspaceLink } from "./workspaceLinks";

export interface MediaCandidate {
  path: string;
  name?: string;
  externalPath?: string;
  isDirectory?: boolean;
  /** The conversation it was attached in; unknown for the composer's. */
  conversationId?: string;
}

const text = (value: unknown) => (typeof value === "string" ? value : "");
const baseName = (path: string) => path.replace(/\\/g, "/").replace(/\/+$/, "").split("/").pop() ?? "";
const isMedia = (path: string) => isMediaKind(fileKindOfName(path));

/** The attachments recorded with messages, as candidates of their conversation. */
export function messageAttachmentCandidates(messages: readonly ProjectionMessage[]): MediaCandidate[] {
  return messages.flatMap((message) => {
    const list = parseJsonObject(message.metadataJson).attachments;
    if (!Array.isArray(list)) return [];
    return list.filter(isPlainObject).map((a) => {
      const path = text(a.path) || text(a.externalPath) || text(a.localPath) || text(a.url);
      return {
        path,
        name: text(a.name) || baseName(path) || "attachment",
        externalPath: text(a.externalPath) || undefined,
        isDirectory: a.isDirectory === true,
        conversationId: message.conversationId,
      };
    });
  });
}

/** The manifest's valid entries; a missing or unreadable manifest has none. */
export function manifestCandidates(manifestText: string | null): MediaCandidate[] {
  const entries = parseJsonObject(manifestText).entries;
  if (!Array.isArray(entries)) return [];
  return entries
    .filter(isPlainObject)
    .filter((e) => MANIFEST_ENTRY_FIELDS.every((key) => typeof e[key] === "string"))
    .map((e) => ({ path: e.path as string, name: e.name as string, conversationId: e.conversationId as string }));
}

/**
 * The absolute media path a link stands for, or null. An absolute media path
 * is its own answer; a relative one is looked up by file name among the
 * candidates, or below an attached folder, the current conversation's first.
 */
export function findAttachmentMediaPath(
  link: string,
  relativePath: string,
  candidates: readonly MediaCandidate[],
  conversationId: string | null,
): string | null {
  const normalized = normalizeWorkspaceLink(link).path;
  if ((normalized.startsWith("/") || /^[A-Za-z]:\//.test(normalized)) && isMedia(normalized)) return normalized;
  if (!isMedia(relativePath)) return null;
  const fileName = baseName(relativePath).toLowerCase();
  const ordered = [
    ...candidates.filter((c) => c.conversationId === undefined || c.conversationId === conversationId),
    ...candidates.filter((c) => c.conversationId !== undefined && c.conversationId !== conversationId),
  ];
  for (const candidate of ordered) {
    const path = candidate.externalPath || candidate.path;
    if (!path) continue;
    if (!candidate.isDirectory) {
      if (baseName(path).toLowerCase() === fileName) return path;
      continue;
    }
    const segments = relativePath.split("/");
    const folderName = baseName(path);
    const rest = segments[0] === folderName || segments[0] === candidate.name ? segments.slice(1) : segments;
    if (rest.length === 0 || !isMedia(rest.join("/"))) continue;
    const backslashes = path.includes("\\") && !path.includes("/");
    const root = path.replace(/[\\/]+$/, "");
    return backslashes ? `${root}\\${rest.join("\\")}` : `${root}/${rest.join("/")}`;
  }
  return null;
}

// Attachment kinds and the reference labels ("@image1", "@file2") under which
// the agent's prompt lists the attachments.
import { fileKindOfName } from "../../shared/lib/fileKinds";

export type AttachmentKind = "image" | "video" | "audio" | "text" | "file" | "folder";

export interface ChatAttachment {
  name: string;
  path: string;
  mode?: "workspace_copy" | "external_reference";
  externalPath?: string;
  isDirectory?: boolean;
  thumbnailUrl?: string;
  previewUrl?: string;
}

export { extensionOf } from "../../shared/lib/fileKinds";

export function attachmentKindOfName(path: string): AttachmentKind {
  return fileKindOfName(path);
}

export function attachmentKind(attachment: Pick<ChatAttachment, "path" | "name" | "isDirectory" | "thumbnailUrl">) {
  if (attachment.isDirectory) return "folder";
  const kind = attachmentKindOfName(attachment.path || attachment.name);
  return kind === "file" && attachment.thumbnailUrl ? "image" : kind;
}

function labelWord(kind: AttachmentKind): string {
  return kind === "text" || kind === "file" ? "file" : kind;
}

export function attachmentReferenceLabel(attachments: ChatAttachment[], index: number): string {
  const target = attachments[index];
  if (!target) return "@file1";
  const word = labelWord(attachmentKind(target));
  const count = attachments.slice(0, index + 1).filter((a) => labelWord(attachmentKind(a)) === word).length;
  return `@${word}${count}`;
}

/** A folder outside the project, referenced where it is. */
export function folderReference(path: string): ChatAttachment {
  const normalized = path.replace(/\\/g, "/").replace(/\/+$/, "") || path;
  return {
    name: normalized.split("/").pop() || normalized || "folder",
    path: normalized,
    externalPath: normalized,
    mode: "external_reference",
    isDirectory: true,
  };
}

/**
 * The composer's list with the added attachments: unique by path, an existing
 * one replaced only when the new one brings a thumbnail it lacks.
 */
export function mergeAttachments(list: ChatAttachment[], added: ChatAttachment[]): ChatAttachment[] {
  const next = [...list];
  for (const attachment of added) {
    const at = next.findIndex((x) => x.path === attachment.path);
    if (at < 0) next.push(attachment);
    else if (attachment.thumbnailUrl && !next[at].thumbnailUrl) next[at] = attachment;
  }
  return next;
}

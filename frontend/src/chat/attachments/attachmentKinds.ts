// Attachment kinds and the reference labels ("@image1", "@file2") under which
// the agent's prompt lists the attachments.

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

const EXTENSIONS: Record<Exclude<AttachmentKind, "file" | "folder">, string[]> = {
  image: "avif bmp gif ico jpeg jpg png svg webp".split(" "),
  video: "m4v mov mp4 webm".split(" "),
  audio: "aac flac m4a mp3 ogg opus wav weba".split(" "),
  text: "csv css htm html js json jsx log md markdown rtf ts tsx txt xml yaml yml docx".split(" "),
};

/** The extension of the last path segment, without query or fragment; 1 to 8 letters or digits, lower-cased. */
export function extensionOf(path: string): string {
  const segment = path.split(/[?#]/)[0].split(/[\\/]/).pop() ?? "";
  return /\.([A-Za-z0-9]{1,8})$/.exec(segment)?.[1].toLowerCase() ?? "";
}

export function attachmentKindOfName(path: string): AttachmentKind {
  const ext = extensionOf(path);
  for (const [kind, list] of Object.entries(EXTENSIONS)) if (list.includes(ext)) return kind as AttachmentKind;
  return "file";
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

// The project's record of what was attached to which message
// (".mirevak/uploads/attachment_manifest.json"). New entries go first, then
// the valid old ones; members and numbers of old entries stay as written. A
// manifest that exists but cannot be read or parsed is left alone rather than
// replaced by a document that would lose its entries.
import { invokeUntyped } from "../../bridge";
import { MANIFEST_DIR, MANIFEST_ENTRY_FIELDS, MANIFEST_PATH } from "../../shared/lib/attachmentManifestShape";
import { attachmentKind, attachmentReferenceLabel, type ChatAttachment } from "./attachmentKinds";
import { readWorkspaceText, writeWorkspaceText, type Invoke } from "./workspaceFiles";
import {
  memberOf,
  nodeOf,
  parseListDocument,
  textOf,
  writeJsonDocument,
  type JsonNode,
} from "../../shared/lib/jsonTree";

export { MANIFEST_DIR, MANIFEST_PATH };
const REQUIRED = MANIFEST_ENTRY_FIELDS;

export interface ManifestContext {
  projectId: string;
  projectPath: string;
  conversationId: string;
  messageId?: string;
  taskId?: string;
  transport: "codex" | "orchestrator-reply";
  now?: Date;
}

export function manifestEntries(attachments: ChatAttachment[], ctx: ManifestContext): JsonNode[] {
  const createdAt = (ctx.now ?? new Date()).toISOString();
  return attachments.map((a, index) => {
    const alias = attachmentReferenceLabel(attachments, index);
    return nodeOf({
      alias,
      displayAlias: alias.slice(1),
      attachmentKind: attachmentKind(a),
      conversationId: ctx.conversationId,
      createdAt,
      messageId: ctx.messageId,
      taskId: ctx.taskId,
      name: a.name,
      path: a.path,
      externalPath: a.externalPath,
      isDirectory: a.isDirectory,
      mode: a.mode,
      previewUrl: a.previewUrl,
      thumbnailUrl: a.thumbnailUrl,
      transport: ctx.transport,
    });
  });
}

const isValidEntry = (entry: JsonNode) => REQUIRED.every((key) => textOf(memberOf(entry, key)) !== undefined);
const identity = (entry: JsonNode) =>
  ["conversationId", "messageId", "taskId", "alias", "path"]
    .map((k) => textOf(memberOf(entry, k)) ?? "")
    .join("\u0000");

/** The manifest text with the new entries in front, or null when the stored text must not be replaced. */
export function mergeManifest(stored: string | null, fresh: JsonNode[]): string | null {
  const document = parseListDocument(stored, "entries");
  if (!document) return null;
  const old = document.items.filter(isValidEntry);
  const seen = new Set<string>();
  const merged = [...fresh, ...old].filter((entry) => {
    const key = identity(entry);
    if (seen.has(key)) return false;
    seen.add(key);
    return true;
  });
  return writeJsonDocument({
    type: "object",
    members: [
      ["schemaVersion", { type: "number", lexeme: "1" }],
      ["entries", { type: "array", items: merged }],
    ],
  });
}

export async function recordAttachmentManifest(
  attachments: ChatAttachment[],
  ctx: ManifestContext,
  invoke: Invoke = invokeUntyped,
): Promise<void> {
  if (attachments.length === 0) return;
  try {
    const stored = await readWorkspaceText(invoke, { id: ctx.projectId, path: ctx.projectPath }, MANIFEST_PATH);
    const text = stored === undefined ? null : mergeManifest(stored, manifestEntries(attachments, ctx));
    if (text === null) {
      console.warn("[AgentDesktopPage] Failed to record attachment manifest", "the stored manifest is unreadable");
      return;
    }
    await writeWorkspaceText(invoke, ctx.projectId, MANIFEST_PATH, text);
  } catch (error) {
    console.warn("[AgentDesktopPage] Failed to record attachment manifest", error);
  }
}

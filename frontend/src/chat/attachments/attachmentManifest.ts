// The project's record of what was attached to which message
// (".mirevak/uploads/attachment_manifest.json"). New entries go first, then
// the valid old ones; members and numbers of old entries stay as written. A
// manifest that exists but cannot be read or parsed is left alone rather than
// replaced by a document that would lose its entries.
import { invokeUntyped } from "../../bridge";
import { attachmentKind, attachmentReferenceLabel, type ChatAttachment } from "./attachmentKinds";
import { memberOf, nodeOf, parseJsonDocument, textOf, writeJsonDocument, type JsonNode } from "./jsonDocument";

export const MANIFEST_DIR = ".mirevak/uploads";
export const MANIFEST_PATH = `${MANIFEST_DIR}/attachment_manifest.json`;
const REQUIRED = [
  "alias",
  "attachmentKind",
  "conversationId",
  "createdAt",
  "displayAlias",
  "name",
  "path",
  "transport",
];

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
  let old: JsonNode[] = [];
  if (stored !== null) {
    let root: JsonNode;
    try {
      root = parseJsonDocument(stored);
    } catch {
      return null;
    }
    const entries = memberOf(root, "entries");
    if (root.type !== "object" || (entries !== undefined && entries.type !== "array")) return null;
    old = entries?.type === "array" ? entries.items.filter(isValidEntry) : [];
  }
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

type Invoke = (cmd: string, args: Record<string, unknown>) => Promise<unknown>;

/** Reads the stored manifest: its text, null when there is none, or undefined when it exists but cannot be read. */
async function readStored(invoke: Invoke, ctx: ManifestContext): Promise<string | null | undefined> {
  try {
    const file = (await invoke("project_read_workspace_file", { projectId: ctx.projectId, path: MANIFEST_PATH })) as {
      content?: unknown;
    };
    return typeof file?.content === "string" ? file.content : undefined;
  } catch {
    const full = `${ctx.projectPath.replace(/[\\/]+$/, "")}/${MANIFEST_PATH}`;
    const exists = await invoke("project_get_local_file_metadata", { path: full }).then(
      () => true,
      () => false,
    );
    return exists ? undefined : null;
  }
}

export async function recordAttachmentManifest(
  attachments: ChatAttachment[],
  ctx: ManifestContext,
  invoke: Invoke = invokeUntyped,
): Promise<void> {
  if (attachments.length === 0) return;
  try {
    const stored = await readStored(invoke, ctx);
    const text = stored === undefined ? null : mergeManifest(stored, manifestEntries(attachments, ctx));
    if (text === null) {
      console.warn("[AgentDesktopPage] Failed to record attachment manifest", "the stored manifest is unreadable");
      return;
    }
    await invoke("project_write_workspace_file", {
      projectId: ctx.projectId,
      path: MANIFEST_PATH,
      content: text,
    }).catch(() =>
      invoke("project_create_workspace_file", {
        projectId: ctx.projectId,
        fileName: "attachment_manifest.json",
        targetDirectory: MANIFEST_DIR,
        contentBase64: base64OfText(text),
      }),
    );
  } catch (error) {
    console.warn("[AgentDesktopPage] Failed to record attachment manifest", error);
  }
}

function base64OfText(text: string): string {
  const bytes = new TextEncoder().encode(text);
  let binary = "";
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(binary);
}

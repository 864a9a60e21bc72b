// The files the workflows report as made in a conversation, read from the
// event payloads kept with its messages.
import type { ProjectionMessage } from "../bridge";
import { isPlainObject, parseJsonObject } from "../shared/lib/projectPath";

export interface ConversationArtifact {
  path: string;
  kind?: string;
  label: string;
  /** A language key or a plain label of the project type the artifact belongs to. */
  projectTypeLabel?: string;
}

const DRAMA_TYPES = ["drama-gen", "drama_gen", "short-drama-gen"];
const REDRAW_TYPES = ["redraw", "video-redraw", "video_redraw", "drama-localization-redraw", "drama-localization"];

function projectTypeLabelOf(type: string): string {
  if (DRAMA_TYPES.includes(type)) return "agent.desktop.projectTemplateDrama";
  if (REDRAW_TYPES.includes(type)) return "agent.desktop.projectTemplateRedraw";
  return type
    .split(/[-_ ]+/)
    .filter((w) => w !== "")
    .map((w) => w[0].toUpperCase() + w.slice(1))
    .join(" ");
}

const firstText = (o: Record<string, unknown>, keys: string[]) =>
  keys.map((k) => o[k]).find((v): v is string => typeof v === "string" && v.trim() !== "");

function artifactOf(item: unknown, fallbackTypeLabel?: string): ConversationArtifact | null {
  if (typeof item === "string") return item.trim() ? { path: item, label: item } : null;
  if (!isPlainObject(item)) return null;
  const path = firstText(item, ["path", "localPath", "filePath", "savedPath", "outputPath", "url"]);
  if (!path) return null;
  const kind = firstText(item, ["kind", "type"]);
  const label = firstText(item, ["label", "name", "title"]) ?? [kind, path].filter(Boolean).join(" · ");
  const type = firstText(item, ["projectType"]);
  const projectTypeLabel =
    firstText(item, ["projectTypeLabel"]) ?? (type ? projectTypeLabelOf(type) : fallbackTypeLabel);
  return { path, label, ...(kind ? { kind } : {}), ...(projectTypeLabel ? { projectTypeLabel } : {}) };
}

/** The artifacts of a conversation's messages; a path reported again keeps its last report. */
export function conversationArtifacts(
  messages: readonly ProjectionMessage[],
  conversationTypeLabel?: string,
): ConversationArtifact[] {
  const byPath = new Map<string, ConversationArtifact>();
  for (const message of messages) {
    const payload = parseJsonObject(message.metadataJson).orchestratorEventPayload;
    if (!isPlainObject(payload)) continue;
    const items = [
      ...(Array.isArray(payload.artifacts) ? payload.artifacts : []),
      ...(Array.isArray(payload.userArtifacts) ? payload.userArtifacts : []),
      ...(payload.artifact !== undefined ? [payload.artifact] : []),
      ...(firstText(payload, ["path", "localPath", "filePath", "savedPath", "outputPath", "url"]) ? [payload] : []),
    ];
    for (const item of items) {
      const artifact = artifactOf(item, conversationTypeLabel);
      if (!artifact) continue;
      byPath.delete(artifact.path);
      byPath.set(artifact.path, artifact);
    }
  }
  return [...byPath.values()];
}

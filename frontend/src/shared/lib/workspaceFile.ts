import type { WorkspaceFilePreview } from "../../bridge";
import { parseJsonText } from "./projectPath";

// What a reader needs of a workspace file as the page reads it.
export type WorkspaceFileText = Pick<WorkspaceFilePreview, "path" | "content">;

export type JsonObject = Record<string, unknown>;

// The readers of semantic documents call the one object test by this name.
export { isPlainObject as isJsonObject } from "./projectPath";

// Parses a file's JSON text; blank text or a missing file gives `blank`.
export function parseJsonFile(
  file: WorkspaceFileText | null | undefined,
): { kind: "blank" } | { kind: "invalid"; error: string } | { kind: "value"; value: unknown } {
  const content = file?.content ?? "";
  if (!content.trim()) return { kind: "blank" };
  try {
    return { kind: "value", value: parseJsonText(content) };
  } catch (error) {
    return { kind: "invalid", error: (error as Error).message };
  }
}

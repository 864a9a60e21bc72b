// The project document's text after the settings changed. Only the members the
// settings own are replaced in the stored text, so everything else the agent
// or the user put there keeps its place, its spacing and its number lexemes.
// A document that is not a JSON object is never written over: whatever it
// holds would be lost.
import { setJsonMembers, type JsonEditResult } from "../shared/lib/jsonEdit";
import { isPlainObject, parseJsonText, withoutByteOrderMark } from "../shared/lib/projectPath";
import { writeDramaProjectConfig, type DramaProjectConfig } from "./model/projectConfig";

const withFinalLineFeed = (text: string) => (text.endsWith("\n") ? text : `${text}\n`);

export function projectConfigText(
  config: DramaProjectConfig,
  currentText: string,
  projectName: string,
): JsonEditResult {
  const text = withoutByteOrderMark(currentText);
  if (text.trim() === "")
    return { ok: true, text: withFinalLineFeed(writeDramaProjectConfig(config, "", projectName)) };
  let current: unknown;
  try {
    current = parseJsonText(text);
  } catch (error) {
    return { ok: false, error: (error as Error).message };
  }
  if (!isPlainObject(current)) return { ok: false, error: "the document is not a JSON object" };
  const written = writeDramaProjectConfig(config, text, projectName);
  const next = JSON.parse(written) as Record<string, unknown>;
  const edits: [string, unknown][] = [["projectConfig", next.projectConfig]];
  if (current.projectName === undefined) edits.unshift(["projectName", next.projectName]);
  const edited = setJsonMembers(text, edits);
  // The whole document written anew still holds every member; only their spelling may change.
  return { ok: true, text: withFinalLineFeed(edited.ok ? edited.text : written) };
}

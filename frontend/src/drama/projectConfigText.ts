// The project document's text after the settings changed. Only the members the
// settings own are replaced in the stored text, so everything else the agent
// or the user put there keeps its place, its spacing and its number lexemes.
import { setJsonMembers } from "../shared/lib/jsonEdit";
import { isPlainObject } from "../shared/lib/projectPath";
import { writeDramaProjectConfig, type DramaProjectConfig } from "./model/projectConfig";

export function projectConfigText(config: DramaProjectConfig, currentText: string, projectName: string): string {
  const written = writeDramaProjectConfig(config, currentText, projectName);
  let current: unknown;
  try {
    current = JSON.parse(currentText);
  } catch {
    return written;
  }
  if (!isPlainObject(current)) return written;
  const next = JSON.parse(written) as Record<string, unknown>;
  const edits: [string, unknown][] = [["projectConfig", next.projectConfig]];
  if (current.projectName === undefined) edits.unshift(["projectName", next.projectName]);
  const edited = setJsonMembers(currentText, edits);
  return edited.ok ? edited.text : written;
}

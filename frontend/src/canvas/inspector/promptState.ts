// What the inspector's editor shows once the project files were searched:
// the text, the system prompt offered by "restore", and where a save goes.
import { normalizePath } from "../names";
import { standaloneSource, type InspectorSelection, type PromptSource } from "./promptSources";
import { PROMPT_DEFINITION_FILES, standalonePromptPath, usesStandalonePrompt } from "./standalonePrompt";

/** Where the workflow script keeps the redraw group storyboards; their prompts are saved through it. */
export const GROUP_STORYBOARDS_FILE = ".mirevak/redraw/group_storyboards.json";

export interface PromptState {
  text: string;
  /** The system prompt. */
  generated: string;
  source: PromptSource | null;
  /** The text the source holds now. */
  saved: string;
}

export interface PromptSearch {
  /** The first candidate that held a filled prompt. */
  loaded: { text: string; source: PromptSource } | null;
  /** Where the prompt goes when no file held one: the first matching record's prompt field. */
  recordSource: PromptSource | null;
  /** The system prompt built from the definition record and the project's style. */
  system: string;
}

const inDefinitionFile = (path: string) =>
  PROMPT_DEFINITION_FILES.character.includes(normalizePath(path).toLowerCase());

export function resolvePromptState(selection: InspectorSelection, search: PromptSearch): PromptState {
  const { loaded, recordSource, system } = search;
  const story = selection.storyboard;
  if (story)
    return {
      text: story.prompt,
      generated: story.prompt,
      saved: story.prompt,
      source: { path: GROUP_STORYBOARDS_FILE, target: "group-storyboard-record", at: [], field: "prompt" },
    };
  const loadedText = loaded?.text ?? "";
  const saved = loadedText;
  if (selection.episodeGroup) {
    const text = loadedText || selection.episodeGroup.promptText;
    if (text) return { text, generated: system || text, source: loaded?.source ?? recordSource, saved };
  }
  if (usesStandalonePrompt(selection)) {
    const kept =
      loaded && (loaded.source.target === "standalone-character-prompt" || inDefinitionFile(loaded.source.path));
    const text = loadedText || system;
    return {
      text,
      generated: text,
      saved,
      source: kept ? loaded.source : standaloneSource(standalonePromptPath(selection), false),
    };
  }
  if (selection.promptKind === "character-turnaround" && system)
    return { text: loadedText || system, generated: system, source: loaded?.source ?? recordSource, saved };
  if (loadedText) return { text: loadedText, generated: system || loadedText, source: loaded!.source, saved };
  return { text: system, generated: system, source: recordSource, saved };
}

// What each command takes and answers. The native commands' arguments and
// answers are generated from the native program's description of its
// commands (commandMap.generated.ts); the shell's facility calls the page
// makes are declared here.
import type { NativeCommandArgs, NativeCommandResults } from "./commandMap.generated";
import type { WorkflowProjectType } from "./records";
import type { UpdateCheckResult } from "./updateRecords";

/** A new window of the page: its label, address, title and sizes. */
export interface WebviewWindowOptions {
  label: string;
  url: string;
  title: string;
  width: number;
  height: number;
  minWidth: number;
  minHeight: number;
  center: boolean;
  resizable: boolean;
}

/** The shell's facility calls the page makes ("plugin:<name>|<command>"). */
export interface ShellCommandArgs {
  "plugin:app|version": Record<string, never>;
  "plugin:app|name": Record<string, never>;
  "plugin:window|minimize": { label?: string };
  "plugin:window|toggle_maximize": { label?: string };
  "plugin:window|start_dragging": { label?: string };
  "plugin:window|close": { label?: string };
  "plugin:window|set_title": { label?: string; value: string };
  "plugin:window|get_all_windows": Record<string, never>;
  "plugin:window|show": { label?: string };
  "plugin:window|set_focus": { label?: string };
  "plugin:webview|create_webview_window": { options: WebviewWindowOptions };
  /** `directory` 21: the user's home folder. */
  "plugin:path|resolve_directory": { directory: number };
  "plugin:process|restart": Record<string, never>;
  "plugin:updater|check": { timeout?: number };
  /** `onEvent`: the progress channel's number ("channel:<number>" events). */
  "plugin:updater|download_and_install": { rid: number; onEvent: number };
}

/** What the shell's facility calls answer. */
export interface ShellCommandResults {
  "plugin:app|version": string;
  "plugin:app|name": string;
  "plugin:window|minimize": null;
  "plugin:window|toggle_maximize": null;
  "plugin:window|start_dragging": null;
  "plugin:window|close": null;
  "plugin:window|set_title": null;
  "plugin:window|get_all_windows": string[];
  "plugin:window|show": null;
  "plugin:window|set_focus": null;
  "plugin:webview|create_webview_window": null;
  "plugin:path|resolve_directory": string;
  "plugin:process|restart": null;
  "plugin:updater|check": UpdateCheckResult | null;
  "plugin:updater|download_and_install": null;
}

/**
 * How the page reads answers that the native side builds as free JSON
 * (typed `JsonValue` in the generated map).
 */
export interface JsonAnswers {
  project_list_workflow_project_types: WorkflowProjectType[];
}

export type CommandArgs = NativeCommandArgs & ShellCommandArgs;
export type CommandResults = Omit<NativeCommandResults, keyof JsonAnswers> & JsonAnswers & ShellCommandResults;
export type CommandName = keyof CommandArgs;
export type CommandResult<K extends CommandName> = CommandResults[K];

/** The argument list of a call: optional when the command takes no required key. */
export type CommandArgList<K extends CommandName> =
  Record<string, never> extends CommandArgs[K] ? [args?: CommandArgs[K]] : [args: CommandArgs[K]];

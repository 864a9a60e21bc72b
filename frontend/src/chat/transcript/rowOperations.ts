// What a command, tool or file row of the agent's activity does, in one word,
// and the runs of such rows that fold into one line of a group.
import type { ActivityRow } from "./activityRows";

export type Operation = "Read" | "Search" | "Delete" | "Create" | "Edit" | "Run";

/** Whole words of a text: camel case split, "_./:-" and other punctuation as spaces, lower-cased. */
export function wordsOf(text: string): Set<string> {
  return new Set(
    text
      .replace(/([a-z0-9])([A-Z])/g, "$1 $2")
      .toLowerCase()
      .split(/[^\p{L}\p{N}]+/u)
      .filter(Boolean),
  );
}

const OPERATION_WORDS: [Operation, string[]][] = [
  ["Read", "read cat sed head tail view open list ls nl".split(" ")],
  ["Search", "search find grep rg fd".split(" ")],
  ["Delete", "delete remove rm".split(" ")],
  ["Create", "create new mkdir touch add generate generated".split(" ")],
  ["Edit", "edit update write patch move mv".split(" ")],
];

export const isOperationRow = (row: ActivityRow) =>
  row.kind === "command" || row.kind === "tool" || row.kind === "file";

export function operationOf(row: ActivityRow): Operation {
  const words = wordsOf(`${row.title}\n${row.body}`);
  for (const [operation, list] of OPERATION_WORDS) if (list.some((w) => words.has(w))) return operation;
  return row.kind === "file" ? "Edit" : "Run";
}

const UNFINISHED = new Set(["item.command.started", "item.command.output", "item.tool.started"]);
const COMPLETION: Record<string, string> = {
  "item.command.started": "item.command.completed",
  "item.command.output": "item.command.completed",
  "item.tool.started": "item.tool.completed",
};

export type RowRun = { kind: "single"; row: ActivityRow } | { kind: "operations"; rows: ActivityRow[] };

/** The group's rows with consecutive command, tool and file rows gathered into runs. */
export function rowRuns(rows: ActivityRow[]): RowRun[] {
  const runs: RowRun[] = [];
  for (const row of rows) {
    const last = runs[runs.length - 1];
    if (!isOperationRow(row)) runs.push({ kind: "single", row });
    else if (last?.kind === "operations") last.rows.push(row);
    else runs.push({ kind: "operations", rows: [row] });
  }
  return runs;
}

/** The run's line: its operations, adjacent repeats once, lower-cased, joined by " & ". */
export function operationsLine(rows: ActivityRow[]): string {
  const names: string[] = [];
  for (const row of rows) {
    const name = operationOf(row).toLowerCase();
    if (names[names.length - 1] !== name) names.push(name);
  }
  return names.join(" & ");
}

/** Whether a started or output row of the run has no completion among the group's rows. */
export function runIsActive(run: ActivityRow[], groupRows: ActivityRow[]): boolean {
  return run.some(
    (row) =>
      UNFINISHED.has(row.eventType) &&
      !groupRows.some(
        (other) =>
          other.eventType === COMPLETION[row.eventType] && other.itemId !== null && other.itemId === row.itemId,
      ),
  );
}

import type { JsonTokenKind } from "./jsonText";

export const TOKEN_CLASS: Record<JsonTokenKind, string> = {
  key: "text-sky-700 dark:text-sky-300",
  string: "text-emerald-700 dark:text-emerald-300",
  number: "text-amber-700 dark:text-amber-300",
  boolean: "text-violet-700 dark:text-violet-300",
  punctuation: "text-muted-foreground",
  plain: "text-muted-foreground",
};

export const MATCH_CLASS = "rounded-sm bg-yellow-200 text-black dark:bg-yellow-700/70 dark:text-white";
export const ACTIVE_MATCH_CLASS = "rounded-sm bg-orange-400 text-black dark:bg-orange-500 dark:text-black";

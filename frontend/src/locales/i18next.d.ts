// i18next types `t` from the English tree: a key en.ts lacks is a type error,
// and zh.ts is held to the same keys by its type. Only the options that keep
// the check cheap are set: no selector API, no strict key checks (a key left
// without an entry on purpose keeps its defaultValue).
import "i18next";
import type { LanguageTree } from "./en";

declare module "i18next" {
  interface CustomTypeOptions {
    defaultNS: "translation";
    resources: { translation: LanguageTree };
  }
}

export { i18next, languageResources } from "./i18n";
export * from "./uiLanguage";
export { useUiLanguage } from "./useUiLanguage";
import type { dramaWorkspaceEn } from "./dramaWorkspace.en";

/** The names of the drama workspace texts. */
export type DramaWorkspaceTextName = keyof typeof dramaWorkspaceEn;

/** The full key of a drama workspace text; a name the trees do not hold is a type error. */
export const dramaWorkspaceKey = <Name extends DramaWorkspaceTextName>(name: Name) =>
  `agent.desktop.dramaWorkspace.${name}` as const;

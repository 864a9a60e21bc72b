export { i18next, languageResources } from "./i18n";
export * from "./uiLanguage";
export { useUiLanguage } from "./useUiLanguage";

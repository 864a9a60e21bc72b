// The page's translation library, started while the module loads: the first
// language is fixed, the document and the native side learn it, and every
// later change goes the same way.
import i18next from "i18next";
import { initReactI18next } from "react-i18next";
import { en } from "./en";
import { applyUiLanguage, initialUiLanguage } from "./uiLanguage";
import { zh } from "./zh";

export const languageResources = {
  en: { translation: en },
  zh: { translation: zh },
} as const;

applyUiLanguage(initialUiLanguage);

void i18next.use(initReactI18next).init({
  resources: languageResources,
  lng: initialUiLanguage,
  fallbackLng: "en",
  // React escapes what it renders; placeholders are substituted as they are.
  interpolation: { escapeValue: false, prefix: "{{", suffix: "}}" },
  debug: false,
  initAsync: false,
});
// Listening only after the start: the first language has already been applied.
i18next.on("languageChanged", applyUiLanguage);

export { i18next };

import "i18next";
import type { LanguageTree } from "./en";

declare module "i18next" {
  interface CustomTypeOptions {
    defaultNS: "translation";
    resources: { translation: LanguageTree };
  }
}

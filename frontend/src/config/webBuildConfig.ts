/**
 * The release settings this build of the page is made for. The native side
 * keeps the same values in its application context; change both together.
 * Every value is a text, so freezing the record freezes it all the way down.
 */
export interface WebBuildConfig {
  readonly channel: string;
  readonly productName: string;
  readonly technicalName: string;
  readonly identifier: string;
  readonly updaterEndpoint: string;
  readonly region: string;
  readonly uiLanguage: string;
  readonly deepLinkScheme: string;
  readonly themeStorageKey: string;
  readonly updateDismissedKey: string;
  readonly regionStorageKey: string;
  readonly uiLanguageStorageKey: string;
  readonly registerUrl: string;
  readonly releaseNotesUrl: string;
}

export const webBuildConfig: WebBuildConfig = Object.freeze({
  channel: "cn",
  productName: "MirevakVorn",
  technicalName: "MirevakVorn",
  identifier: "cn.mirevak.vorn",
  updaterEndpoint: "https://assets.mirevak.cn/mirevak-vorn/version-vorn.json",
  region: "CN",
  uiLanguage: "zh-CN",
  deepLinkScheme: "mirevakvorn",
  themeStorageKey: "MirevakVorn-theme",
  updateDismissedKey: "MirevakVorn:update:dismissedVersion",
  regionStorageKey: "mirevakvorn.region",
  uiLanguageStorageKey: "mirevakvorn.uiLanguage",
  registerUrl: "https://www.mirevak.cn",
  releaseNotesUrl: "https://www.mirevak.cn/",
});

import { expect, it } from "vitest";
import { webBuildConfig } from "./webBuildConfig";

it("lists its fourteen texts in the release order", () => {
  expect(Object.keys(webBuildConfig)).toEqual([
    "channel",
    "productName",
    "technicalName",
    "identifier",
    "updaterEndpoint",
    "region",
    "uiLanguage",
    "deepLinkScheme",
    "themeStorageKey",
    "updateDismissedKey",
    "regionStorageKey",
    "uiLanguageStorageKey",
    "registerUrl",
    "releaseNotesUrl",
  ]);
  for (const value of Object.values(webBuildConfig)) expect(typeof value).toBe("string");
});

it("cannot be changed, added to or emptied", () => {
  const record = webBuildConfig as unknown as Record<string, unknown>;
  expect(() => {
    record.region = "EN";
  }).toThrow(TypeError);
  expect(() => {
    record.extra = "x";
  }).toThrow(TypeError);
  expect(() => delete record.uiLanguage).toThrow(TypeError);
  expect(Reflect.set(record, "region", "EN")).toBe(false);
  expect(webBuildConfig.region).toBe("CN");
  expect(webBuildConfig.uiLanguage).toBe("zh-CN");
  expect("extra" in webBuildConfig).toBe(false);
});

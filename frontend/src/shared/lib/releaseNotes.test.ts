import { expect, it } from "vitest";
import { localizeReleaseNotes } from "./releaseNotes";

it.each([
  ["[zh]修复[/zh][en]Fixes[/en]", "Fixes", "修复"],
  ["[zh]修复[/zh]", "修复", "修复"],
  ["[en]  Fixes\nand more  [/en]", "Fixes\nand more", "Fixes\nand more"],
  ["[zh]\n修复\n[/zh][en]  [/en]", "修复", "修复"],
  ["Plain notes [zh]unclosed", "Plain notes [zh]unclosed", "Plain notes [zh]unclosed"],
  ["", "", ""],
])("notes %j read %j in English and %j in Chinese", (notes, en, zh) => {
  expect(localizeReleaseNotes(notes, "en")).toBe(en);
  expect(localizeReleaseNotes(notes, "zh")).toBe(zh);
});

import { expect, it } from "vitest";
import { localizeReleaseNotes } from "./releaseNotes";
import { updateFailureReason } from "./updateFailureReason";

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

it.each([
  [new TypeError("boom"), "TypeError: boom"],
  [Object.assign(new Error(""), { name: "" }), "none"],
  ["The signature verification failed", "The signature verification failed"],
  [42, "42"],
  [{ error: "  ", reason: " disk full " }, "disk full"],
  [{ code: 7 }, '{"code":7}'],
  ["", "none"],
  ["x".repeat(501), `${"x".repeat(500)}...`],
])("an install failure %j reads %j", (failure, reason) => {
  expect(updateFailureReason(failure, "none")).toBe(reason);
});

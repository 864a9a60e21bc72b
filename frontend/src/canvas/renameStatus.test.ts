import i18next from "i18next";
import { describe, expect, it } from "vitest";
import "../locales/i18n";
import { renameStatusText, type RenameStatus } from "./renameStatus";

describe("renameStatusText", () => {
  const rename = { from: "林舟", to: "林川" };
  it.each<[RenameStatus, string]>([
    [{ ...rename, state: "running" }, 'Scanning the project for "林舟"'],
    [{ ...rename, state: "done", scanned: 12, files: 3 }, "Scanned 12 project files and updated 3 files."],
    // A finished rename that reported no counts reads as nothing scanned, never "undefined".
    [{ ...rename, state: "done" }, "Scanned 0 project files and updated 0 files."],
    [{ ...rename, state: "failed", scanned: 12, files: 3 }, "Character rename failed."],
  ])("says what a %o rename did", async (status, expected) => {
    await i18next.changeLanguage("en");
    const text = renameStatusText(i18next.t, status);
    expect(text).toContain(expected);
    expect(text).not.toContain("undefined");
    if (status.state !== "done") expect(text).not.toContain("Scanned");
  });
});

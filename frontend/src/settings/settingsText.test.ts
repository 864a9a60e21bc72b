import { describe, expect, it } from "vitest";
import type { AppSettings } from "../bridge";
import { firstNumber, firstText, migrationPercent } from "./settingsText";
import { mergeSettings } from "./useSettings";

const readNumber = (v: unknown) =>
  typeof v === "number" ? v : typeof v === "string" ? Number(v.replaceAll(",", "")) || null : null;

describe("settings readings", () => {
  it("turns migration progress into the bar's percentage", () => {
    const cases: [string, number, number, number | null][] = [
      ["moving", 3, 8, 38],
      ["moving", 8, 8, 100],
      ["moving", 9, 8, 100],
      ["moving", 0, 0, null],
      ["preparing", 2, 8, null],
    ];
    for (const [phase, completedEntries, totalEntries, percent] of cases) {
      expect(migrationPercent({ phase, completedEntries, totalEntries, currentEntry: null })).toBe(percent);
    }
  });

  it("reads the first present account value", () => {
    expect(firstText({ username: " ", userName: "mira", nickname: "M" }, ["username", "userName"])).toBe("mira");
    expect(firstText({ memberId: 42 }, ["memberId", "id"])).toBe("42");
    expect(firstText(null, ["a"])).toBeNull();
    expect(firstNumber({ credits: "x", balance: "1,250.5" }, ["credits", "credit", "balance"], readNumber)).toBe(
      1250.5,
    );
  });

  it("removes a member changed to nothing and keeps the rest", () => {
    const loaded = { showInTray: true, orchestratorUrl: "http://x", projects: [] } as unknown as AppSettings;
    expect(mergeSettings(loaded, { orchestratorUrl: undefined, minimizeToTrayOnClose: true })).toEqual({
      showInTray: true,
      projects: [],
      minimizeToTrayOnClose: true,
    });
  });
});

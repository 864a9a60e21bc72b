import i18next from "i18next";
import { beforeAll, describe, expect, it } from "vitest";
import "../../locales/i18n";
import type { AssetMediaCategory } from "../panel/panelModel";
import { missingLines } from "./AssetsSection";

beforeAll(() => i18next.changeLanguage("en"));

const item = (name: string, labels: string[]) => ({
  name,
  labels,
  target: { kind: "characters" as const, name, sourcePath: "资产/角色/角色定义.json" },
});

describe("missing-media lines", () => {
  it("names each asset as a piece of its own, in single and grouped lines", () => {
    const category: AssetMediaCategory = {
      kind: "character",
      generated: 0,
      total: 3,
      missing: [item("Li Lei", ["main"]), item("Han Mei", ["main"]), item("Wang", ["video"])],
    };
    const [grouped, single] = missingLines(category, i18next.t);
    const [liLei, hanMei, wang] = category.missing;
    expect(grouped.text).toBe("Li Lei, Han Mei are missing Main");
    expect(grouped.pieces).toEqual([liLei, ", ", hanMei, " are missing Main"]);
    expect(single.text).toBe("Wang missing Reference video");
    expect(single.pieces).toEqual([wang, " missing Reference video"]);
  });
});

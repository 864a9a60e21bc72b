// The page's structure checks: the layer rule, the rule against native
// tooltips and the rule on unheld text areas of eslint.config.js on small
// fixtures, the import-circle walk of check-import-cycles.mjs, and the
// folder guide against the tree.
import assert from "node:assert/strict";
import { existsSync, readdirSync, readFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, it } from "node:test";
import { ESLint } from "eslint";
import { NATIVE_TOOLTIP_MESSAGE, UNHELD_TEXT_MESSAGE } from "../eslint.config.js";
import { findCycles } from "./check-import-cycles.mjs";

const pageRoot = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const eslint = new ESLint({ cwd: pageRoot });
async function layerErrors(file, code) {
  const [result] = await eslint.lintText(code, { filePath: join(pageRoot, file) });
  return result.messages.filter((m) => m.ruleId === "no-restricted-imports").map((m) => m.message);
}

describe("the page's layer rule", () => {
  const cases = [
    // file, import, allowed
    ["src/chat/x.ts", "../desktop/AgentDesktopPage", false],
    ["src/chat/turn/x.ts", "../../app/App", false],
    ["src/chat/x.ts", "../account/AuthProvider", false],
    ["src/bridge/x.ts", "../app/update/updateTypes", false],
    ["src/bridge/x.ts", "../shared/lib/storage", false],
    ["src/shared/ui/x.ts", "../../locales", false],
    ["src/locales/x.ts", "../chat/useChatSession", false],
    ["src/desktop/x.ts", "../app/App", false],
    ["src/chat/x.ts", "../bridge", true],
    ["src/chat/turn/x.ts", "../../shared/lib/storage", true],
    ["src/chat/turn/x.ts", "../render/agentText", true],
    ["src/desktop/x.ts", "../chat/useChatSession", true],
    ["src/app/x.ts", "../desktop/AgentDesktopPage", true],
    ["src/shared/x.ts", "../bridge", true],
    // The canvas layer: above shared/ and locales/, below the features that use it.
    ["src/shared/lib/x.ts", "../../canvas/tolerantJson", false],
    ["src/locales/x.ts", "../canvas/media", false],
    ["src/canvas/frame/x.ts", "../../drama/assetModel", false],
    ["src/canvas/x.ts", "../supplement/SupplementDialog", false],
    ["src/canvas/inspector/x.ts", "../../shared/lib/textFile", true],
    ["src/canvas/x.ts", "../locales", true],
    ["src/redraw/canvas/x.ts", "../../canvas/frame", true],
    ["src/supplement/x.ts", "../canvas/supplement/model", true],
  ];
  for (const [file, target, allowed] of cases) {
    it(`${file} ${allowed ? "may" : "may not"} import ${target}`, async () => {
      const errors = await layerErrors(file, `import { x } from "${target}";\nexport const y = x;\n`);
      assert.equal(errors.length, allowed ? 0 : 1, errors.join("\n"));
    });
  }
});

describe("native tooltips", () => {
  const cases = [
    // element, refused
    ['<button type="button" title="Zoom in" />', true],
    ['<span className="truncate" title={path}>{path}</span>', true],
    ["<Menu.Trigger title={value}>{value}</Menu.Trigger>", true],
    ['<iframe title="Preview" src="about:blank" />', false],
    ['<Dialog title="Settings" />', false],
    ['<Tooltip label="Zoom in"><button type="button" aria-label="Zoom in" /></Tooltip>', false],
  ];
  for (const [element, refused] of cases) {
    it(`${refused ? "refuses" : "allows"} ${element}`, async () => {
      const code = `export const X = ({ path, value }: { path: string; value: string }) => ${element};\n`;
      const [result] = await eslint.lintText(code, { filePath: join(pageRoot, "src/desktop/x.tsx") });
      const found = result.messages.filter((m) => m.message === NATIVE_TOOLTIP_MESSAGE);
      assert.equal(found.length, refused ? 1 : 0, JSON.stringify(result.messages));
    });
  }
});

describe("import circles", () => {
  it("finds a circle through several files and none in a tree", () => {
    const circle = new Map([
      ["a", ["b"]],
      ["b", ["c"]],
      ["c", ["a", "d"]],
      ["d", []],
    ]);
    assert.deepEqual(findCycles(circle), [["a", "b", "c", "a"]]);
    const tree = new Map([
      ["a", ["b", "c"]],
      ["b", ["c"]],
      ["c", []],
    ]);
    assert.deepEqual(findCycles(tree), []);
  });
});

// Each entry of src/README.md is a line "`folder/` — what it holds", whose
// text names folders below it (or paths from src/).
describe("the folder guide", () => {
  const guide = readFileSync(join(pageRoot, "src/README.md"), "utf8");
  const entries = guide.split("\n").flatMap((line) => {
    const match = /^\s*(?:\d+\.|-) (.*?) — (.*)$/.exec(line);
    const folders = match ? [...match[1].matchAll(/`([\w-]+)\/`/g)].map((m) => m[1]) : [];
    if (folders.length === 0) return [];
    return [{ folders, named: [...match[2].matchAll(/`([\w./-]+\/)`/g)].map((m) => m[1]) }];
  });

  it("has an entry for every folder of src/", () => {
    const folders = readdirSync(join(pageRoot, "src"), { withFileTypes: true })
      .filter((entry) => entry.isDirectory())
      .map((entry) => entry.name);
    assert.deepEqual(entries.flatMap((entry) => entry.folders).sort(), folders.sort());
  });

  it("names only folders that are there", () => {
    const missing = entries.flatMap(({ folders, named }) =>
      named
        .filter((folder) => ![...folders, "."].some((entry) => existsSync(join(pageRoot, "src", entry, folder))))
        .map((folder) => `${folders[0]}/${folder}`),
    );
    assert.deepEqual(missing, []);
  });
});

describe("text areas of editors", () => {
  const cases = [
    // file, code, refused
    ["src/drama/panel/x.tsx", "", true],
    ["src/drama/panel/x.tsx", 'import { useHeldEdit } from "../../shared/lib/useHeldEdit";\n', false],
    ["src/chat/composer/ComposerInput.tsx", "", false],
  ];
  for (const [file, imports, refused] of cases) {
    it(`${refused ? "refuses" : "allows"} a text area in ${file}${imports ? " that holds its edit" : ""}`, async () => {
      const code = `${imports}export const X = ({ v }: { v: string }) => <textarea value={v} readOnly />;\n`;
      const [result] = await eslint.lintText(code, { filePath: join(pageRoot, file) });
      const found = result.messages.filter((m) => m.message === UNHELD_TEXT_MESSAGE);
      assert.equal(found.length, refused ? 1 : 0, JSON.stringify(result.messages));
    });
  }

  it("keeps refusing native tooltips where text areas are checked", async () => {
    const code = 'export const X = () => <button type="button" title="Zoom in" />;\n';
    const [result] = await eslint.lintText(code, { filePath: join(pageRoot, "src/drama/panel/x.tsx") });
    assert.equal(result.messages.filter((m) => m.message === NATIVE_TOOLTIP_MESSAGE).length, 1);
  });
});

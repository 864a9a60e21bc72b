import { describe, expect, it } from "vitest";
import { en } from "./en";
import { zh } from "./zh";

// Every text key the page's code names must exist in both trees: a key that is
// missing shows the bare key (or, in Chinese, English) to the user.
const sources = import.meta.glob<string>(
  ["../**/*.{ts,tsx}", "!../**/*.test.{ts,tsx}", "!../**/*.typecheck.ts", "!../**/*.d.ts"],
  {
    query: "?raw",
    import: "default",
    eager: true,
  },
);

const NAMESPACES = Object.keys(en).join("|");
const KEY = `(?:${NAMESPACES})(?:\\.[A-Za-z0-9_-]+)+`;
// A whole key written as a string: "agent.desktop.newChat".
const literalKey = new RegExp(`(["'\`])(${KEY})\\1`, "g");
// The fixed start of a key built in a template: `agent.desktop.eventCard.${kind}`.
const templatePrefix = new RegExp(`\`(${KEY})\\.\\$\\{`, "g");
// A constant that holds a key's start: const K = "agent.desktop.skillCanvas";
const prefixConstant = new RegExp(`const\\s+(\\w+)\\s*=\\s*(["'])(${KEY})\\2`, "g");
// A helper that puts a name under a fixed prefix: const k = (name: string) => `prefix.${name}`.
const prefixHelper =
  /(?:const|function)\s+(\w+)\s*=?\s*(?:<[^>]*>)?\(\s*(\w+)[^)]*\)\s*(?::\s*\w+\s*)?=>\s*`([\w.]+)\.\$\{\2\}`/g;
// The same made by the shared maker: const k = textKeysIn("agent.desktop.eventCard").
const groupHelper = /const\s+(\w+)\s*=\s*textKeysIn\(\s*(["'])([\w.]+)\2\s*\)/g;

// Keys without an entry on purpose: the default text given where they are used stands in for them.
const DEFAULT_TEXT_KEYS = [
  "agent.desktop.projectLoadFailed",
  "agent.desktop.mirevakGatewayProvider",
  "agent.desktop.conversationLoadFailed",
  "agent.desktop.taskCancelWaitTimeout",
  "agent.desktop.queueResumeFailed",
];

type Tree = { readonly [key: string]: unknown };

function lookup(tree: Tree, key: string): unknown {
  let node: unknown = tree;
  for (const part of key.split(".")) {
    if (typeof node !== "object" || node === null || Array.isArray(node)) return undefined;
    node = (node as Tree)[part];
  }
  return node;
}

const isText = (value: unknown) =>
  typeof value === "string" || (Array.isArray(value) && value.every((v) => typeof v === "string"));
const isBranch = (value: unknown) => typeof value === "object" && value !== null && !Array.isArray(value);

interface KeyUse {
  file: string;
  key: string;
  /** The key only starts a longer key built at run time ("either": a text or a group). */
  prefix: boolean | "either";
}

/** The keys a source file names: whole keys, template prefixes and calls of its own or exported prefix helpers. */
function keysNamedIn(file: string, source: string, helpers: Map<string, string>): KeyUse[] {
  const uses: KeyUse[] = [];
  // The start given to KeysAfter<...> need not be a key; the compiler checks what follows it.
  let text = source.replace(/\bKeysAfter<[^>]*>/g, "");
  const constants = new Map([...text.matchAll(prefixConstant)].map((m) => [m[1], m[3]]));
  for (const [name, prefix] of [...constants]) {
    const derived = new RegExp(`const\\s+(\\w+)\\s*=\\s*\`\\$\\{${name}\\}((?:\\.[A-Za-z0-9_-]+)+)\``, "g");
    for (const m of text.matchAll(derived)) constants.set(m[1], prefix + m[2]);
    text = text.replace(derived, "");
  }
  // A whole key may also name a group that the code completes itself.
  for (const m of text.matchAll(literalKey)) uses.push({ file, key: m[2], prefix: "either" });
  for (const [name, prefix] of constants) {
    const built = new RegExp(`\\$\\{${name}\\}((?:\\.[A-Za-z0-9_-]+)+)(\\.\\$\\{|\`)`, "g");
    for (const m of text.matchAll(built)) uses.push({ file, key: prefix + m[1], prefix: m[2] !== "`" });
  }
  for (const m of text.matchAll(templatePrefix)) uses.push({ file, key: m[1], prefix: true });
  for (const [name, prefix] of helpers) {
    const call = new RegExp(`\\b${name}\\(\\s*(["'])([\\w.]+)\\1\\s*\\)`, "g");
    for (const m of text.matchAll(call)) uses.push({ file, key: `${prefix}.${m[2]}`, prefix: false });
  }
  return uses;
}

function helpersIn(text: string): Map<string, string> {
  const helpers = new Map<string, string>();
  for (const m of text.matchAll(prefixHelper)) helpers.set(m[1], m[3]);
  for (const m of text.matchAll(groupHelper)) helpers.set(m[1], m[3]);
  return helpers;
}

/** The problems of one tree with the keys the code names. */
function missingKeys(tree: Tree, uses: KeyUse[]): string[] {
  return uses
    .filter(({ key, prefix }) => {
      if (DEFAULT_TEXT_KEYS.includes(key)) return false;
      const value = lookup(tree, key);
      if (prefix === "either") return !isText(value) && !isBranch(value);
      return prefix ? !isBranch(value) : !isText(value);
    })
    .map(({ file, key }) => `${file.replace(/^\.\.\//, "")}: ${key}`);
}

function allUses(files: Record<string, string>): KeyUse[] {
  const exported = new Map<string, string>();
  for (const text of Object.values(files)) {
    for (const [name, prefix] of helpersIn(text))
      if (new RegExp(`export const ${name}\\b`).test(text)) exported.set(name, prefix);
  }
  return Object.entries(files).flatMap(([file, text]) => {
    const aliases = [...exported].flatMap(([name, prefix]) =>
      [...text.matchAll(new RegExp(`\\b${name} as (\\w+)`, "g"))].map((m): [string, string] => [m[1], prefix]),
    );
    const helpers = new Map([...exported, ...aliases, ...helpersIn(text)]);
    return keysNamedIn(file, text, helpers);
  });
}

describe("keys named by the code", () => {
  const uses = allUses(sources);

  it("are found in the sources", () => {
    expect(uses.length).toBeGreaterThan(500);
  });

  it.each([
    ["English", en],
    ["Chinese", zh],
  ])("all exist in the %s tree", (_name, tree) => {
    expect(missingKeys(tree, uses)).toEqual([]);
  });

  it("are caught when one tree lacks them", () => {
    const file = [
      "const k = (name: string) => `agent.desktop.dramaWorkspace.${name}`;",
      't(k("title")); t(k("noSuchText")); t("agent.desktop.newChat"); t("agent.desktop.noSuchKey");',
      "t(`agent.noSuchGroup.${kind}`);",
      'const K = "agent.desktop.skillCanvas"; t(`${K}.assetCanvas.navigator`); t(`${K}.assetCanvas.noSuchName`);',
      "const R = `${K}.redrawAssetCanvas`; t(`${R}.characters`); t(`${R}.noSuchSection`);",
      'import { shared as s } from "./y"; t(s("newAssets")); t(s("noSuchLine"));',
      'const a = textKeysIn("agent.desktop.eventCard"); t(a("taskDone")); t(a("noSuchCard"));',
    ].join("\n");
    const found = allUses({
      "../x.tsx": file,
      "../y.ts": "export const shared = (name: Name) => `agent.desktop.storyboardAttention.${name}`;",
    });
    expect(missingKeys(en, found)).toEqual([
      "x.tsx: agent.desktop.noSuchKey",
      "x.tsx: agent.desktop.skillCanvas.assetCanvas.noSuchName",
      "x.tsx: agent.desktop.skillCanvas.redrawAssetCanvas.noSuchSection",
      "x.tsx: agent.noSuchGroup",
      "x.tsx: agent.desktop.storyboardAttention.noSuchLine",
      "x.tsx: agent.desktop.dramaWorkspace.noSuchText",
      "x.tsx: agent.desktop.eventCard.noSuchCard",
    ]);
    const chineseWithoutTitle = { ...zh, agent: { ...zh.agent, desktop: { ...zh.agent.desktop, newChat: undefined } } };
    expect(missingKeys(chineseWithoutTitle, found)).toContain("x.tsx: agent.desktop.newChat");
  });
});

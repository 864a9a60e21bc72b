// Fails when modules under src/ import each other in a circle, type-only
// imports included: a circle between folders means the layers are mixed up.
// Usage: node scripts/check-import-cycles.mjs [root]   (default: src)
import { existsSync, readdirSync, readFileSync, statSync } from "node:fs";
import { dirname, join, relative, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const pageRoot = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const root = resolve(pageRoot, process.argv[2] ?? "src");
const SOURCE = /\.(ts|tsx)$/;
const IMPORT = /(?:^|\n)\s*(?:import|export)\s[^;]*?from\s+["']([^"']+)["']|import\(\s*["']([^"']+)["']\s*\)/g;

function sources(dir) {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return sources(path);
    return SOURCE.test(name) && !name.endsWith(".d.ts") ? [path] : [];
  });
}

function resolveImport(from, specifier) {
  if (!specifier.startsWith(".")) return null;
  const base = resolve(dirname(from), specifier);
  const candidates = [base, `${base}.ts`, `${base}.tsx`, join(base, "index.ts"), join(base, "index.tsx")];
  return candidates.find((c) => SOURCE.test(c) && existsSync(c) && statSync(c).isFile()) ?? null;
}

/** The import graph: each file with the files it imports. */
export function importGraph(files) {
  const graph = new Map();
  for (const file of files) {
    const text = readFileSync(file, "utf8");
    const targets = new Set();
    for (const match of text.matchAll(IMPORT)) {
      const target = resolveImport(file, match[1] ?? match[2]);
      if (target) targets.add(target);
    }
    graph.set(file, [...targets]);
  }
  return graph;
}

/** Circles met by a depth-first walk (at least one whenever the graph has any), each as a list of files. */
export function findCycles(graph) {
  const state = new Map(); // 1: on the walk's path, 2: done
  const path = [];
  const cycles = [];
  const walk = (file) => {
    state.set(file, 1);
    path.push(file);
    for (const next of graph.get(file) ?? []) {
      if (state.get(next) === 1) cycles.push([...path.slice(path.indexOf(next)), next]);
      else if (!state.has(next)) walk(next);
    }
    path.pop();
    state.set(file, 2);
  };
  for (const file of graph.keys()) if (!state.has(file)) walk(file);
  return cycles;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const cycles = findCycles(importGraph(sources(root)));
  for (const cycle of cycles) console.error(`import circle: ${cycle.map((f) => relative(pageRoot, f)).join(" -> ")}`);
  if (cycles.length) process.exit(1);
  console.log(`no import circles under ${relative(pageRoot, root) || "."}`);
}

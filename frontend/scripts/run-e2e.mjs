// Runs the browser flows (e2e/), as many files at a time as the machine has
// cores for this process and memory for: each file holds a Chromium and often
// the headless native process, and most of a flow is waiting on the page, so
// one file a core keeps the cores busy without one flow starving another.
// MV_E2E_CONCURRENCY sets the number instead. Arguments go on to `node --test`.
import { spawn } from "node:child_process";
import { readFileSync, readdirSync, statSync } from "node:fs";
import { availableParallelism, freemem } from "node:os";
import { fileURLToPath } from "node:url";

// Memory one file of flows may take at its peak (Chromium, page, native side).
const BYTES_PER_FILE = 1.5 * 2 ** 30;

function availableMemory() {
  const line = readFileSync("/proc/meminfo", "utf8").match(/^MemAvailable:\s+(\d+) kB/m);
  return line ? Number(line[1]) * 1024 : freemem();
}

function concurrency() {
  const set = Number(process.env.MV_E2E_CONCURRENCY);
  if (Number.isInteger(set) && set > 0) return set;
  // availableParallelism follows the process's CPU affinity (taskset).
  return Math.max(1, Math.min(availableParallelism(), Math.floor(availableMemory() / BYTES_PER_FILE)));
}

// The flow files, the longest first: a long file started last would keep the
// run going on one lane after the others are done. A file's size stands for
// its length well enough.
function longestFirst(dir) {
  const files = readdirSync(dir)
    .filter((name) => name.endsWith(".test.mjs"))
    .map((name) => `${dir}/${name}`);
  return files.sort((a, b) => statSync(b).size - statSync(a).size || a.localeCompare(b));
}

const lanes = concurrency();
console.log(`browser flows: ${lanes} files at a time`);
const root = fileURLToPath(new URL("..", import.meta.url));
const args = ["--test", `--test-concurrency=${lanes}`, "--test-timeout=600000", ...process.argv.slice(2)];
if (!process.argv.slice(2).some((a) => !a.startsWith("-"))) args.push(...longestFirst("e2e"));
const child = spawn(process.execPath, args, { cwd: root, stdio: "inherit" });
child.on("close", (code, signal) => {
  process.exitCode = code ?? (signal ? 1 : 0);
});

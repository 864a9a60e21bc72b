// Runs the page's static checks side by side. Each is a single process that
// keeps one core busy, so on a small machine they end in the time of the
// longest instead of the sum of all. Output is printed per check, in order,
// once it has ended; the exit status fails if any check failed.
import { spawn } from "node:child_process";
import { join } from "node:path";
import { fileURLToPath } from "node:url";

const root = fileURLToPath(new URL("..", import.meta.url));
const bin = (name) => join(root, "node_modules", ".bin", name);

const checks = [
  ["typecheck", bin("tsc"), ["--noEmit"]],
  ["eslint", bin("eslint"), ["."]],
  ["prettier", bin("prettier"), ["--check", "."]],
  ["import cycles", process.execPath, ["scripts/check-import-cycles.mjs"]],
  ["structure", process.execPath, ["--test", "scripts/"]],
];

function run([name, command, args]) {
  return new Promise((resolve) => {
    const child = spawn(command, args, { cwd: root, stdio: ["ignore", "pipe", "pipe"] });
    const output = [];
    child.stdout.on("data", (chunk) => output.push(chunk));
    child.stderr.on("data", (chunk) => output.push(chunk));
    child.on("error", (error) => resolve({ name, ok: false, output: `${error.message}\n` }));
    child.on("close", (code) => resolve({ name, ok: code === 0, output: Buffer.concat(output).toString() }));
  });
}

const results = await Promise.all(checks.map(run));
for (const { name, ok, output } of results) {
  if (output.trim()) process.stdout.write(output.endsWith("\n") ? output : `${output}\n`);
  if (!ok) console.error(`check failed: ${name}`);
}
process.exitCode = results.every((r) => r.ok) ? 0 : 1;

// How long the drama workspace model takes to build for a large project:
// 60 episodes and 2,000 media files, plus scripts, storyboards, plans and
// covers. The page rebuilds the model from scratch on every index change, so
// one build must stay well inside a frame budget (50 ms, median of runs).
// Usage: (cd frontend && npm ci) && node bench/drama_model.mjs
import { mkdtempSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";

const BUDGET_MS = 50;
const RUNS = Number(process.env.MV_BENCH_RUNS ?? 15);
const EPISODES = 60;
const MEDIA_FILES = 2000;

const frontend = new URL("../frontend/", import.meta.url);
const { build } = createRequire(new URL("package.json", frontend))("esbuild");
const outDir = mkdtempSync(join(tmpdir(), "drama-model-bench-"));
const outFile = join(outDir, "model.mjs");
await build({
  stdin: {
    contents: `export * from "./src/drama/model/workspaceModel";
export * from "./src/drama/model/pathContract";
export * from "./src/drama/model/semanticFiles";`,
    resolveDir: new URL(".", frontend).pathname,
    loader: "ts",
  },
  bundle: true,
  format: "esm",
  platform: "node",
  outfile: outFile,
  logLevel: "error",
});
const model = await import(pathToFileURL(outFile).href);
rmSync(outDir, { recursive: true, force: true });

const pad = (n) => String(n).padStart(2, "0");
const paths = [
  "资产/角色/角色定义.json",
  "资产/场景/场景定义.json",
  ".mirevak/runs/video_index.json",
];
for (let ep = 1; ep <= EPISODES; ep++) {
  const e = `EP${pad(ep)}`;
  paths.push(
    `剧本/${e}.txt`,
    `分镜/storyboard-${e}.json`,
    `资产/换装/${e}_换装.json`,
    `视频片段/分组方案/${e} 视频分组方案.json`,
    `视频片段/视频提示词/${e} 视频提示词.json`,
    `合成/${e}/${e}.mp4`,
    `合成/${e}/${e}_preview.mp4`,
  );
}
// Media: group clips, their history copies, pickup shots and asset images.
for (let i = 0; i < MEDIA_FILES; i++) {
  const e = `EP${pad((i % EPISODES) + 1)}`;
  const g = `GROUP${pad(Math.floor(i / EPISODES) + 1)}`;
  const kind = i % 4;
  if (kind === 0 || kind === 1)
    paths.push(`视频片段/视频/${e}/${g}_v${kind + 1}.mp4`);
  else if (kind === 2) paths.push(`视频片段/视频/history/${e}/${g}_old.mp4`);
  else
    paths.push(
      i % 8 === 3
        ? `补镜头/${e}/${g}_补镜头01.mp4`
        : `资产/角色/图片/角色${i}.png`,
    );
}
paths.push("合成/封面/剧.png");
const index = paths.map((path) => ({
  path,
  name: path.slice(path.lastIndexOf("/") + 1),
  isDir: false,
  modifiedAt: "2026-01-01T00:00:00Z",
}));
const semantic = {
  ...model.emptySemanticDocuments,
  videoGroups: Array.from({ length: EPISODES * 10 }, (_, i) => ({
    id: `EP${pad((i % EPISODES) + 1)}_G${pad(Math.floor(i / EPISODES) + 1)}`,
    part: (i % EPISODES) + 1,
    sceneIds: [`s${i}`],
  })),
};
const contract = model.readDramaPathContract(null);

// Wall time and this thread's CPU time: on a shared, busy machine the CPU
// time shows the work itself, the wall time what a user would wait.
// A few unmeasured builds first: the page rebuilds the model on every index
// change, so its steady state is a warmed-up one; the cold first build is
// reported on its own.
const WARM_UP = 5;
const times = [];
const cpuTimes = [];
let result;
for (let run = 0; run < WARM_UP + RUNS; run++) {
  const start = performance.now();
  const cpuStart = process.cpuUsage();
  result = model.buildDramaWorkspaceModel(index, semantic, contract);
  model.dramaSemanticFilePaths(index, contract);
  const cpu = process.cpuUsage(cpuStart);
  times.push(performance.now() - start);
  cpuTimes.push((cpu.user + cpu.system) / 1000);
}
const coldMs = times[0];
times.splice(0, WARM_UP);
cpuTimes.splice(0, WARM_UP);
const medianOf = (list) =>
  [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
const median = medianOf(times);
console.log(
  `index entries: ${index.length}, clips: ${result.videoGroups.length}, clip summaries: ${result.videoClipSummaries.length}`,
);
console.log(
  `drama model build (with semantic file list), ${RUNS} runs: median ${median.toFixed(1)} ms wall, ` +
    `${medianOf(cpuTimes).toFixed(1)} ms CPU; cold first build ${coldMs.toFixed(1)} ms (budget ${BUDGET_MS} ms, median wall)`,
);
if (median > BUDGET_MS) {
  console.error("over budget");
  process.exit(1);
}

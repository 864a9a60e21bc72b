// How the skill canvas behaves with a large episode: 500 asset cards with
// picture thumbnails (data URLs, as the workspace index hands them over) and
// edges to 40 groups, drawn by the real canvas stage and nodes in headless
// Chromium. Measured: the time from mounting to the first drawn frame with
// nodes, and, while the view is dragged and wheel-zoomed from 0.5 down to
// 0.1 and back, the longest main-thread task and the frame rate.
// Budgets: opening under 1 s, no task over 50 ms, at least 50 frames/s.
// Usage: (cd frontend && npm ci) && node bench/drama_canvas.mjs
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { crc32, deflateSync } from "node:zlib";
import { launchBrowser } from "../frontend/e2e/harness.mjs";

const OPEN_BUDGET_MS = 1000;
const TASK_BUDGET_MS = 50;
const FPS_BUDGET = 50;
const NODES = 500;

// Thumbnails as the native index gives them: small pictures as data URLs.
function pngDataUrl(r, g, b, width = 96, height = 54) {
  const row = Buffer.concat([
    Buffer.from([0]),
    Buffer.from(Array.from({ length: width }, () => [r, g, b]).flat()),
  ]);
  const chunk = (type, data) => {
    const head = Buffer.alloc(4);
    head.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type), data]);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(body));
    return Buffer.concat([head, body, crc]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const png = Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", deflateSync(Buffer.concat(Array(height).fill(row)))),
    chunk("IEND", Buffer.alloc(0)),
  ]);
  return `data:image/png;base64,${png.toString("base64")}`;
}
const thumbnails = Array.from({ length: NODES }, (_, i) =>
  pngDataUrl((i * 37) % 256, (i * 91) % 256, (i * 53) % 256),
);

const frontend = new URL("../frontend/", import.meta.url);
const { build } = createRequire(new URL("package.json", frontend))("esbuild");
const outDir = mkdtempSync(join(tmpdir(), "drama-canvas-bench-"));
await build({
  stdin: {
    contents: `
import { createRoot } from "react-dom/client";
import { CanvasStage } from "./src/canvas/frame";
import { episodeNodeTypes } from "./src/drama/canvas/EpisodeNodes";

const thumbs = JSON.parse(document.getElementById("thumbs").textContent);
const thumb = (i) => thumbs[i];
const nodes = [];
const edges = [];
for (let i = 0; i < ${NODES}; i++) {
  const path = "资产/角色/角色" + i + ".png";
  const asset = { id: "a" + i, kind: "character", name: "角色" + i, detail: "主图", path,
    media: { id: "image:" + i, role: "image", label: "主图", name: "角色" + i, path, size: 1000, modifiedAt: null,
      thumbnailPath: null, thumbnailDataUrl: thumb(i), thumbnailModifiedAt: null, thumbnailSize: null } };
  nodes.push({ id: "r" + i, type: "asset", position: { x: (i % 20) * 216, y: 72 + Math.floor(i / 20) * 220 }, width: 192, height: 178,
    data: { asset, projectPath: "/p", newer: false, connectedToActive: false, muted: false, onOpen() {}, onDisconnect() {}, onMenu() {} } });
}
for (let g = 0; g < 40; g++) {
  const group = { id: "EP01:GROUP" + g, groupKey: "G" + g, groupLabel: "GROUP" + String(g + 1).padStart(2, "0"), groupNumber: g + 1,
    durationSeconds: null, prompt: "提示词 " + g, promptUpdatedAt: null, references: [], shots: [], video: null };
  nodes.push({ id: "g" + g, type: "group", position: { x: 4500, y: 72 + g * 542 }, width: 352, height: 500,
    data: { group, projectPath: "/p", active: false, muted: false, onSelect() {} } });
  for (let k = 0; k < 12; k++) edges.push({ id: "e" + g + ":" + k, source: "r" + ((g * 12 + k) % ${NODES}), target: "g" + g });
}
window.__mounted = performance.now();
new MutationObserver((_, observer) => {
  if (!document.querySelector(".react-flow__node")) return;
  observer.disconnect();
  requestAnimationFrame(() => requestAnimationFrame(() => (window.__opened = performance.now() - window.__mounted)));
}).observe(document.body, { childList: true, subtree: true });
createRoot(document.getElementById("root")).render(
  <div style={{ width: "100vw", height: "100vh" }}>
    <CanvasStage nodes={nodes} edges={edges} nodeTypes={episodeNodeTypes} startBounds={{ x: 0, y: 72, width: 4300, height: 5500 }}
      panMode onPanModeChange={() => {}} />
  </div>,
);
`,
    resolveDir: new URL(".", frontend).pathname,
    loader: "tsx",
  },
  bundle: true,
  format: "esm",
  platform: "browser",
  jsx: "automatic",
  define: { "process.env.NODE_ENV": '"production"' },
  minify: true,
  outfile: join(outDir, "bench.js"),
  logLevel: "error",
});
const script = readFileSync(join(outDir, "bench.js"), "utf8");
const style = readFileSync(join(outDir, "bench.css"), "utf8");
rmSync(outDir, { recursive: true, force: true });

const browser = await launchBrowser();
try {
  const page = await browser.context.newPage();
  await page.setContent(`<!doctype html><html><head><style>${style}</style>
    <script>
      window.__tasks = [];
      new PerformanceObserver((list) => window.__tasks.push(...list.getEntries().map((e) => e.duration)))
        .observe({ type: "longtask", buffered: true });
    </script></head><body style="margin:0"><div id="root"></div>
    <script type="application/json" id="thumbs">${JSON.stringify(thumbnails)}</script>
    <script type="module">${script.replaceAll("</script", "<\\/script")}</script></body></html>`);
  await page.locator(".react-flow__node").first().waitFor();
  await page.waitForFunction(() => window.__opened !== undefined);
  const openMs = await page.evaluate(() => window.__opened);
  const openTasks = await page.evaluate(() => window.__tasks);
  await page.evaluate(() => (window.__tasks = []));

  // Count frames while the view is dragged and zoomed.
  await page.evaluate(() => {
    window.__frames = 0;
    window.__counting = true;
    const tick = () => {
      window.__frames += 1;
      if (window.__counting) requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
    window.__start = performance.now();
  });
  const pane = await page.locator(".react-flow__pane").boundingBox();
  const cx = pane.x + pane.width / 2;
  const cy = pane.y + pane.height / 2;
  for (let round = 0; round < 3; round++) {
    await page.mouse.move(cx + 300, cy + 200);
    await page.mouse.down();
    await page.mouse.move(cx - 300, cy - 200, { steps: 40 });
    await page.mouse.up();
  }
  for (const delta of [...Array(12).fill(120), ...Array(12).fill(-120)]) {
    await page.mouse.wheel(0, delta);
    await page.waitForTimeout(16);
  }
  for (let round = 0; round < 2; round++) {
    await page.mouse.move(cx - 300, cy - 200);
    await page.mouse.down();
    await page.mouse.move(cx + 300, cy + 200, { steps: 40 });
    await page.mouse.up();
  }
  const { frames, seconds, tasks } = await page.evaluate(() => {
    window.__counting = false;
    return {
      frames: window.__frames,
      seconds: (performance.now() - window.__start) / 1000,
      tasks: window.__tasks,
    };
  });
  const fps = frames / seconds;
  const longest = Math.max(0, ...tasks);
  console.log(`nodes: ${NODES} cards with thumbnails + 40 groups, 480 edges`);
  console.log(
    `open: ${openMs.toFixed(0)} ms, longest task ${Math.max(0, ...openTasks).toFixed(0)} ms (budget ${OPEN_BUDGET_MS} ms)`,
  );
  console.log(
    `pan/zoom: ${fps.toFixed(1)} frames/s over ${seconds.toFixed(1)} s (budget ≥ ${FPS_BUDGET})`,
  );
  console.log(
    `long tasks: ${tasks.length}, longest ${longest.toFixed(0)} ms (budget ≤ ${TASK_BUDGET_MS} ms)`,
  );
  const ok =
    openMs < OPEN_BUDGET_MS && fps >= FPS_BUDGET && longest <= TASK_BUDGET_MS;
  console.log(ok ? "within budget" : "OVER BUDGET");
  process.exitCode = ok ? 0 : 1;
} finally {
  await browser.close();
}

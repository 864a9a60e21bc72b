// What one open/close cycle of a view leaves in the page, in headless
// Chromium against the real headless program: each cycle (a new drama chat,
// a new drama chat with its canvas, the drama canvas and the redraw canvas
// in one chat, a video preview) is run three times to warm up, the page
// read after full collections, then N times and read again, then N times
// more and read again; the difference over N is what one cycle keeps. Read: the JS heap,
// DOM nodes (and those detached from the document), event listeners (all,
// and those on window and document), object URLs made and not revoked, and
// the kinds of objects whose count grows with the cycles.
// Usage: (cd frontend && npm run build) && cmake --build build --target
// mirevak-vorn mirevak-dev-member-service && node bench/cycle_retention.mjs
// MV_BENCH_CYCLES sets N (10); MV_BENCH_BASELINE=DIR reads another build of
// the page first, for before/after figures in one run.
import { resolve } from "node:path";
import { addConversation } from "./journey_projects.mjs";
import {
  openConversation,
  plainChat,
  startJourneyPage,
  togglePanel,
} from "./lib/journey_page.mjs";
import { kindGrowth, measureHeap } from "./page_heap.mjs";

const N = Number(process.env.MV_BENCH_CYCLES ?? 10);
const BASELINE = process.env.MV_BENCH_BASELINE;

// Counts the object URLs the page makes and revokes, before its own scripts run.
const COUNT_OBJECT_URLS = `(() => {
  const made = URL.createObjectURL.bind(URL);
  const revoke = URL.revokeObjectURL.bind(URL);
  const live = new Set();
  URL.createObjectURL = (o) => { const url = made(o); live.add(url); return url; };
  URL.revokeObjectURL = (url) => { live.delete(url); revoke(url); };
  Object.defineProperty(window, "__liveObjectUrls", { get: () => live.size });
})();`;

const canvasCycle = (project) => async (page) => {
  await openConversation(page, project, `${project} canvas`);
  await togglePanel(page, "canvas", page.getByTestId("skill-canvas-page"));
};

async function videoCycle(page) {
  await openConversation(page, "Previews", "Files");
  const inspector = page.getByTestId("workspace-inspector");
  await page
    .getByTestId("message-text")
    .getByText("clip", { exact: true })
    .click();
  await inspector.getByTestId("workspace-video").waitFor();
  await inspector.getByTestId("workspace-inspector-close").click();
  await inspector.waitFor({ state: "detached" });
}

async function newChat(page, project) {
  await page.getByRole("button", { name: `在 ${project} 中新建会话` }).click();
  await page.getByTestId("chat-composer-input").waitFor();
}

const CYCLES = [
  ["new drama chat", (page) => newChat(page, "Drama")],
  [
    "new drama chat and its canvas",
    async (page) => {
      await newChat(page, "Drama");
      await togglePanel(page, "canvas", page.getByTestId("skill-canvas-page"));
    },
  ],
  ["drama canvas", canvasCycle("Drama")],
  ["redraw canvas", canvasCycle("Redraw")],
  ["video preview", videoCycle],
];

/** Listeners on window and document, and DOM nodes no longer in the document. */
async function pageCounts(page, cdp) {
  const listeners = {};
  for (const target of ["window", "document"]) {
    const { result } = await cdp.send("Runtime.evaluate", {
      expression: target,
    });
    const { listeners: found } = await cdp.send(
      "DOMDebugger.getEventListeners",
      { objectId: result.objectId },
    );
    listeners[target] = found.length;
    await cdp.send("Runtime.releaseObject", { objectId: result.objectId });
  }
  const { detachedNodes } = await cdp
    .send("DOM.getDetachedDomNodes")
    .catch(() => ({ detachedNodes: [] }));
  const urls = await page.evaluate(() => window.__liveObjectUrls);
  return {
    ...listeners,
    detached: detachedNodes.reduce(
      (n, tree) => n + (tree.treeNodeCount ?? 1),
      0,
    ),
    urls,
  };
}

async function reading(page, cdp) {
  const heap = await measureHeap(cdp, "cycle");
  return { ...heap, ...(await pageCounts(page, cdp)) };
}

async function run(pageRoot) {
  const { page, cdp, close } = await startJourneyPage({
    pageRoot,
    initScript: COUNT_OBJECT_URLS,
    prepare: async (native) => {
      for (const project of ["Drama", "Redraw"])
        await addConversation(native, project, `${project} canvas`);
    },
  });
  const results = [];
  try {
    await cdp.send("DOM.enable");
    for (const [name, cycle] of CYCLES) {
      // Warm-up: the first opens load code and fill caches that stay by design.
      for (let i = 0; i < 3; i++) await cycle(page);
      await plainChat(page);
      const first = await reading(page, cdp);
      for (let i = 0; i < N; i++) await cycle(page);
      await plainChat(page);
      const second = await reading(page, cdp);
      for (let i = 0; i < N; i++) await cycle(page);
      await plainChat(page);
      const third = await reading(page, cdp);
      results.push({ name, first, second, third });
    }
  } finally {
    await close();
  }
  return results;
}

function report(label, results) {
  console.log(`${label}:`);
  for (const { name, first, second, third } of results) {
    const per = (key) =>
      [(second[key] - first[key]) / N, (third[key] - second[key]) / N]
        .map((v) => v.toFixed(key === "heap" || key === "own" ? 0 : 1))
        .join(" then ");
    console.log(
      `  ${name}, per cycle (first ${N}, then the next ${N}): heap ${per("heap")} B, ` +
        `nodes ${per("nodes")}, detached ${per("detached")}, listeners ${per("listeners")} ` +
        `(window ${per("window")}, document ${per("document")}), object URLs ${per("urls")}`,
    );
    const grown = kindGrowth(second, third, 10)
      .filter((k) => k.count > 0)
      .map(
        (k) =>
          `${k.kind} +${(k.bytes / N / 1024).toFixed(1)} kB (${(k.count / N).toFixed(1)})`,
      )
      .join("; ");
    console.log(`    grew per cycle (second ${N}): ${grown}`);
  }
}

const runs = [];
if (BASELINE) runs.push(["baseline", await run(resolve(BASELINE))]);
runs.push(["this build", await run()]);
console.log(`${N} + ${N} cycles of each view, after 3 to warm up`);
for (const [label, results] of runs) report(label, results);

// The page's start-up budget, measured on the production build:
//   - the gzip size of what the start-up path loads (index.html, the main
//     script and the stylesheet; chunks loaded on demand and pictures apart);
//   - the time from navigation start to the sign-in form in headless Chromium,
//     with a native side that answers at once (median of several runs): the
//     in-memory host runs inside the page, so no relay round trip through the
//     browser driver is counted.
// Usage: (cd frontend && npm run build) && node bench/page_budget.mjs
import { readFileSync, readdirSync } from "node:fs";
import { loadavg } from "node:os";
import { join } from "node:path";
import { gzipSync } from "node:zlib";
import { launchBrowser, pageRoot, serveDist } from "../frontend/e2e/harness.mjs";
import { CN_USER, createMockHost } from "../frontend/e2e/mockHost.mjs";

const BUNDLE_BUDGET_BYTES = 600 * 1024;
const SIGN_IN_BUDGET_MS = 1000;
const RUNS = Number(process.env.MV_BENCH_RUNS ?? 7);

const dist = join(pageRoot, "dist");
const html = readFileSync(join(dist, "index.html"), "utf8");
const startupFiles = ["index.html", ...[...html.matchAll(/(?:src|href)="\.\/(assets\/[^"]+\.(?:js|css))"/g)].map((m) => m[1])];
let gzipTotal = 0;
for (const file of startupFiles) {
  const bytes = readFileSync(join(dist, file));
  const gz = gzipSync(bytes, { level: 9 }).length;
  gzipTotal += gz;
  console.log(`${file.padEnd(40)} ${String(bytes.length).padStart(9)} B  gzip ${String(gz).padStart(8)} B`);
}
const onDemand = readdirSync(join(dist, "assets")).filter((f) => f.endsWith(".js") && !startupFiles.includes(`assets/${f}`));
console.log(`start-up path gzip: ${(gzipTotal / 1024).toFixed(1)} KiB (budget ${BUNDLE_BUDGET_BYTES / 1024} KiB)`);
if (onDemand.length) console.log(`chunks loaded on demand: ${onDemand.join(", ")}`);

const server = await serveDist();
const browser = await launchBrowser();
const timings = [];
try {
  // The bridge's documented transport injection, answered in the page a task later.
  await browser.context.addInitScript({
    content: `(() => {
      const CN_USER = ${JSON.stringify(CN_USER)};
      const host = (${createMockHost.toString()})();
      let receive = null;
      window.__MIREVAK_TRANSPORT__ = {
        send(request) {
          const answer = host.answer(request);
          const message = "error" in answer ? { id: request.id, error: answer.error } : { id: request.id, ok: answer.ok };
          setTimeout(() => receive?.(message), 0);
        },
        connect(receiver) { receive = receiver; },
      };
    })();`,
  });
  // The moment the form appears, noted by the page itself.
  await browser.context.addInitScript(() => {
    new MutationObserver((_, observer) => {
      if (document.querySelector('[data-testid="login-submit"]')) {
        window.__mvSignInFormAt = performance.now();
        observer.disconnect();
      }
    }).observe(document, { childList: true, subtree: true });
  });
  for (let i = 0; i < RUNS + 1; i++) {
    const page = await browser.context.newPage();
    await page.goto(server.url);
    await page.getByTestId("login-submit").waitFor();
    const ms = await page.evaluate(() => window.__mvSignInFormAt);
    if (i > 0) timings.push(ms); // the first run warms the browser's caches
    await page.close();
  }
} finally {
  await browser.close();
  await server.close();
}
timings.sort((a, b) => a - b);
const median = timings[Math.floor(timings.length / 2)];
console.log(
  `navigation start to sign-in form: median ${median.toFixed(0)} ms, fastest ${timings[0].toFixed(0)} ms over ${timings.length} runs (budget ${SIGN_IN_BUDGET_MS} ms)`,
);
// Chromium's share of the processors decides the time; a loaded machine's figure says little.
console.log(`load average during the run: ${loadavg().map((n) => n.toFixed(1)).join(" ")}`);
const ok = gzipTotal <= BUNDLE_BUDGET_BYTES && median < SIGN_IN_BUDGET_MS;
console.log(ok ? "within budget" : "OVER BUDGET");
process.exitCode = ok ? 0 : 1;


// What one preview opened and closed leaves in the program's real window
// (WebKitGTK under a virtual display, `--automation`), kind by kind, beside
// the program's own kind of window holding a bare page that loads and drops
// the same file as often: the private memory (what no other process shares)
// of the program and every process it started, read once idle before and
// after CYCLES cycles of one kind. The bare page's growth is what WebKit
// keeps for that much media on its own; the program's growth beyond it is
// ours.
// Kinds: the text, JSON table, picture and video previews of the inspector,
// and the HTML preview of a reply; the bare page: a picture, a video (loaded
// to its metadata, as the preview does, and let go as the page lets its
// media go) and a sandboxed frame.
// Usage: cmake --build build --target mirevak-vorn mirevak-dev-member-service
//   bench_bare_text_window (with -DMV_BUILD_BENCH=ON) && node bench/window_preview_memory.mjs
// MV_BENCH_CYCLES sets the cycles (15), MV_BENCH_SETTLE the idle seconds
// before each reading (20), MV_BENCH_KINDS a comma list of kinds to run.
import { createReadStream, mkdtempSync, rmSync, statSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import {
  nativeBinary,
  repoRoot,
  startMemberService,
  startXvfb,
} from "../frontend/e2e/harness.mjs";
import {
  prepareProjects,
  preparePreviews,
  writePreviewFiles,
} from "./journey_projects.mjs";
import { startBareTextWindow } from "./lib/plain_window.mjs";
import { previewScript } from "./lib/preview_steps.mjs";
import { pss, SIGN_IN, PLAIN_CHAT, startWindow } from "./lib/window.mjs";

const CYCLES = Number(process.env.MV_BENCH_CYCLES ?? 15);
const SETTLE = Number(process.env.MV_BENCH_SETTLE ?? 20);
const skills = join(repoRoot, "tests", "fixtures", "skills");

// One inspector preview, after the switch to its conversation settled.
const ONLY = { html: false, pause: 300 };

// Each kind: the program's cycle, and the bare page's markup for the same
// file (null: nothing the bare page can load alike).
const KINDS = [
  ["text", previewScript(["notes"], ONLY), null],
  ["json", previewScript(["shots"], ONLY), null],
  [
    "picture",
    previewScript(["picture"], ONLY),
    (url) => `<img src="${url}/picture.png">`,
  ],
  [
    "video",
    previewScript(["clip"], ONLY),
    (url) =>
      `<video controls preload="metadata" src="${url}/clip.mp4"></video>`,
  ],
  [
    "html",
    previewScript([], { pause: 300 }),
    () =>
      `<iframe sandbox="allow-scripts" srcdoc="<!doctype html><h1>Gallery</h1><script>document.body.append('ran')</script>"></iframe>`,
  ],
].filter(
  ([name]) =>
    !process.env.MV_BENCH_KINDS ||
    process.env.MV_BENCH_KINDS.split(",").includes(name),
);

const settle = () => new Promise((done) => setTimeout(done, SETTLE * 1000));

/** Private MB per cycle of `cycle` run CYCLES times after three to warm up, each read after `rest`. */
async function perCycle(pid, cycle, rest) {
  for (let i = 0; i < 3; i++) await cycle();
  await rest();
  await settle();
  const before = pss(pid).own;
  for (let i = 0; i < CYCLES; i++) await cycle();
  await rest();
  await settle();
  const after = pss(pid).own;
  return { before, after, per: (after - before) / CYCLES };
}

/** The program signed in, each kind's preview cycled. */
async function programCycles(display, members) {
  const { native, page } = await startWindow({
    binary: nativeBinary(),
    display,
    env: { ...members.env, MIREVAK_RESOURCE_DIR: skills },
    prepare: async (native) => {
      await prepareProjects(native);
      await preparePreviews(native);
    },
  });
  const results = {};
  try {
    await page(SIGN_IN + PLAIN_CHAT);
    // A press lost on the busy machine (a link pressed while its
    // conversation still loads) is tried once more from the plain chat.
    const cycle = (script) => () =>
      page(script).catch(() => page(PLAIN_CHAT).then(() => page(script)));
    for (const [name, script] of KINDS) {
      results[name] = await perCycle(native.pid, cycle(script), () =>
        page(PLAIN_CHAT),
      );
      const { per, before, after } = results[name];
      console.log(
        `program, ${name}: ${per.toFixed(2)} MB per cycle (${before.toFixed(0)} -> ${after.toFixed(0)} MB)`,
      );
    }
  } finally {
    await native.stop();
  }
  return results;
}

/** The files of the previews on loopback, with byte ranges, for the bare page's media. */
async function serveFiles(dir) {
  const server = createServer((req, res) => {
    const file = join(
      dir,
      decodeURIComponent(new URL(req.url, "http://x").pathname).replace(
        /^\/+/,
        "",
      ),
    );
    let size;
    try {
      size = statSync(file).size;
    } catch {
      res.writeHead(404).end();
      return;
    }
    const type = file.endsWith(".mp4")
      ? "video/mp4"
      : file.endsWith(".png")
        ? "image/png"
        : "application/octet-stream";
    const range = /^bytes=(\d*)-(\d*)$/.exec(req.headers.range ?? "");
    if (!range) {
      res.writeHead(200, {
        "Content-Type": type,
        "Content-Length": size,
        "Accept-Ranges": "bytes",
      });
      createReadStream(file).pipe(res);
      return;
    }
    const start = range[1] ? Number(range[1]) : size - Number(range[2]);
    const end =
      range[1] && range[2] ? Math.min(Number(range[2]), size - 1) : size - 1;
    res.writeHead(206, {
      "Content-Type": type,
      "Content-Length": end - start + 1,
      "Content-Range": `bytes ${start}-${end}/${size}`,
      "Accept-Ranges": "bytes",
    });
    createReadStream(file, { start, end }).pipe(res);
  });
  await new Promise((ok) => server.listen(0, "127.0.0.1", ok));
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    close: () => new Promise((ok) => server.close(ok)),
  };
}

/** The bare page mounting each kind's markup, shown until it loaded, removed and its media let go. */
async function bareCycles(display, filesDir) {
  const files = await serveFiles(filesDir);
  const bare = await startBareTextWindow(display);
  const results = {};
  try {
    // Asked before its page is there, or in a document its load then
    // replaces, a script is lost: the page is asked until it answers twice.
    for (let answered = 0, attempt = 0; answered < 2; attempt++) {
      if (attempt > 100) throw new Error("the bare page never loaded");
      answered = await bare
        .page('return document.readyState === "complete";')
        .then(
          (done) => (done ? answered + 1 : 0),
          () => 0,
        );
      await new Promise((done) => setTimeout(done, 200));
    }
    for (const [name, , markup] of KINDS) {
      if (!markup) continue;
      const cycle = () =>
        bare.page(`
const frame = () => new Promise((done) => requestAnimationFrame(() => done()));
const box = document.createElement("div");
box.innerHTML = ${JSON.stringify(markup(files.url))};
document.body.append(box);
const media = box.querySelector("img, video, iframe");
await new Promise((done) => {
  media.addEventListener(media.tagName === "VIDEO" ? "loadedmetadata" : "load", done, { once: true });
  media.addEventListener("error", done, { once: true });
  setTimeout(done, 10000);
});
await frame();
await frame();
box.remove();
if (media.tagName === "VIDEO") {
  media.pause();
  media.removeAttribute("src");
  media.load();
}
return true;`);
      results[name] = await perCycle(bare.pid, cycle, async () => {});
    }
  } finally {
    await bare.stop();
    await files.close();
  }
  return results;
}

const display = await startXvfb();
const members = await startMemberService();
let program;
let bare;
try {
  program = await programCycles(display.name, members);
  const dir = mkdtempSync(join(tmpdir(), "mv-bare-files-"));
  try {
    writePreviewFiles(dir);
    bare = await bareCycles(display.name, dir);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
} finally {
  await members.stop();
  await display.stop();
}

console.log(
  `private memory per preview opened and closed, over ${CYCLES} cycles after 3 to warm up, idle ${SETTLE} s before each reading:`,
);
for (const [name] of KINDS) {
  const ours = program[name];
  const plain = bare[name];
  const line = `  ${name.padEnd(8)} program ${ours.per.toFixed(2)} MB (${ours.before.toFixed(0)} -> ${ours.after.toFixed(0)} MB)`;
  console.log(
    plain
      ? `${line}; bare page ${plain.per.toFixed(2)} MB (${plain.before.toFixed(0)} -> ${plain.after.toFixed(0)} MB); ours beyond WebKit's own ${(ours.per - plain.per).toFixed(2)} MB`
      : line,
  );
}

// A Chromium performance trace of part of a page benchmark (MV_BENCH_PROFILE=1),
// summed up as where the main thread's time went: the total per kind of
// event, and the slow tasks with the events inside them.

/** Starts tracing the page; `stop()` ends it and prints the summary. */
export async function startTrace(page, label) {
  const cdp = await page.context().newCDPSession(page);
  const events = [];
  cdp.on("Tracing.dataCollected", ({ value }) => events.push(...value));
  await cdp.send("Tracing.start", {
    categories: "toplevel,devtools.timeline,blink.user_timing,v8",
    transferMode: "ReportEvents",
  });
  await cdp.send("Profiler.enable");
  await cdp.send("Profiler.setSamplingInterval", { interval: 200 });
  await cdp.send("Profiler.start");
  return {
    async stop({ slowTaskMs = 50 } = {}) {
      const { profile } = await cdp.send("Profiler.stop");
      printHotFunctions(label, profile);
      const done = new Promise((ok) => cdp.once("Tracing.tracingComplete", ok));
      await cdp.send("Tracing.end");
      await done;
      printSummary(label, events, slowTaskMs);
    },
  };
}

function printSummary(label, events, slowTaskMs) {
  const complete = events.filter((e) => e.ph === "X" && e.dur > 0);
  const main = pageThread(complete);
  const onMain = complete.filter((e) => `${e.pid}:${e.tid}` === main);
  const isTask = (e) => e.name.endsWith("RunTask");
  const totals = new Map();
  for (const e of onMain) {
    if (isTask(e)) continue;
    totals.set(e.name, (totals.get(e.name) ?? 0) + e.dur);
  }
  const top = [...totals]
    .sort((a, b) => b[1] - a[1])
    .slice(0, 12)
    .map(([name, us]) => `${name}=${Math.round(us / 1000)}`);
  const busy = onMain.filter(isTask).reduce((sum, e) => sum + e.dur, 0);
  console.log(
    `${label} trace: main thread busy ${Math.round(busy / 1000)} ms; by event (ms, nested events counted in each): ${top.join(" ")}`,
  );
  for (const task of onMain.filter(
    (e) => isTask(e) && e.dur > slowTaskMs * 1000,
  )) {
    const inside = onMain.filter(
      (e) =>
        e.ts >= task.ts &&
        e.ts < task.ts + task.dur &&
        !isTask(e) &&
        e.dur > 5000,
    );
    console.log(
      `  ${Math.round(task.dur / 1000)} ms task: ${inside.map((e) => `${e.name}=${Math.round(e.dur / 1000)}${e.args?.data?.functionName ? `(${e.args.data.functionName})` : ""}`).join(" ")}`,
    );
  }
}

/** The page's main thread: the one that runs its scripts most. */
function pageThread(events) {
  const calls = new Map();
  for (const e of events)
    if (e.name === "FunctionCall")
      calls.set(`${e.pid}:${e.tid}`, (calls.get(`${e.pid}:${e.tid}`) ?? 0) + 1);
  return [...calls].sort((a, b) => b[1] - a[1])[0]?.[0];
}

/** The functions the page's scripts spent most time in themselves. */
function printHotFunctions(label, profile) {
  const counts = new Map(profile.nodes.map((n) => [n.id, 0]));
  for (const id of profile.samples) counts.set(id, counts.get(id) + 1);
  const self = new Map();
  for (const node of profile.nodes) {
    const { functionName, url, lineNumber, columnNumber } = node.callFrame;
    const name = `${functionName || "(anonymous)"} ${url.split("/").pop()}:${lineNumber + 1}:${columnNumber + 1}`;
    self.set(name, (self.get(name) ?? 0) + counts.get(node.id));
  }
  const total = profile.samples.length || 1;
  const top = [...self]
    .filter(([name]) => !name.startsWith("(idle)"))
    .sort((a, b) => b[1] - a[1])
    .slice(0, 15)
    .map(([name, n]) => `  ${((n * 100) / total).toFixed(1)}% ${name}`);
  console.log(
    `${label} hottest functions (share of samples):\n${top.join("\n")}`,
  );
}

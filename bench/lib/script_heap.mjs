// The page's script heap in the real window, read through WebKit's remote
// inspector: the program is started with WEBKIT_INSPECTOR_HTTP_SERVER on a
// loopback port (`inspectorEnv`), and `connectScriptHeap` opens the page's
// inspector socket. A reading forces full collections first, so it shows
// what the page still holds, not garbage the collector has not reached yet
// (WebKit's own memory sampling, whose script category is the heap's size;
// a heap snapshot is larger than Node's WebSocket takes). A heap that stays
// level while the process grows means the growth is the engine's own
// (allocators, graphics), not objects the page keeps.
// Node 20 needs `--experimental-websocket` for the global WebSocket.
import { createServer } from "node:net";

/** A free loopback port. */
function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

/** The environment that makes the program's web view inspectable on loopback. */
export async function inspectorEnv() {
  if (typeof WebSocket !== "function")
    throw new Error(
      "reading the script heap needs a global WebSocket: run node with --experimental-websocket",
    );
  const port = await freePort();
  return { port, env: { WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${port}` } };
}

/**
 * The inspector of the window's page on `port`, one connection for the whole
 * run (the server keeps a page's first session): `categories()` answers
 * WebKit's memory categories after full collections.
 */
export async function connectScriptHeap(port) {
  // The server lists one target per web view; the main window's page is the first.
  const listing = await (await fetch(`http://127.0.0.1:${port}/`)).text();
  const path = /\/socket\/\d+\/\d+\/WebPage/.exec(listing)?.[0];
  if (!path) throw new Error("the inspector lists no page");
  const socket = new WebSocket(`ws://127.0.0.1:${port}${path}`);
  const waiting = new Map();
  let nextId = 1;
  let sampled = null;
  // The page answers through its target; a document loaded in another
  // process comes with a new one.
  let targetId = null;
  let announced;
  const firstTarget = new Promise((resolve, reject) => {
    announced = resolve;
    socket.addEventListener("error", () =>
      reject(new Error("the inspector socket failed")),
    );
  });
  socket.addEventListener("message", ({ data }) => {
    const message = JSON.parse(data);
    if (message.method === "Target.targetCreated" && !targetId) {
      targetId = message.params.targetInfo.targetId;
      announced();
    }
    if (message.method === "Target.didCommitProvisionalTarget")
      targetId = message.params.newTargetId;
    if (
      message.method === "Target.targetDestroyed" &&
      message.params.targetId === targetId
    )
      targetId = null;
    if (message.method !== "Target.dispatchMessageFromTarget") return;
    const inner = JSON.parse(message.params.message);
    if (inner.method === "Memory.trackingUpdate") sampled?.(inner.params.event);
    const done = waiting.get(inner.id);
    if (!done) return;
    waiting.delete(inner.id);
    done(inner);
  });
  await firstTarget;
  const call = (method, params = {}) =>
    new Promise((resolve, reject) => {
      const id = nextId++;
      const timer = setTimeout(() => {
        waiting.delete(id);
        reject(new Error(`${method}: no answer from the page's inspector`));
      }, 60_000);
      waiting.set(id, (answer) => {
        clearTimeout(timer);
        if (answer.error)
          reject(new Error(`${method}: ${answer.error.message}`));
        else resolve(answer.result);
      });
      socket.send(
        JSON.stringify({
          id,
          method: "Target.sendMessageToTarget",
          params: { targetId, message: JSON.stringify({ id, method, params }) },
        }),
      );
    });
  return {
    /** WebKit's memory categories after full collections, in bytes by name (javascript, jit, images, layers, page, other). */
    async categories() {
      // A second collection takes what the first one's finalizers let go.
      await call("Heap.gc");
      await new Promise((done) => setTimeout(done, 1000));
      await call("Heap.gc");
      const sample = new Promise((done) => (sampled = done));
      await call("Memory.startTracking");
      const { categories } = await sample;
      sampled = null;
      await call("Memory.stopTracking");
      return Object.fromEntries(categories.map((c) => [c.type, c.size]));
    },
    close: () => socket.close(),
  };
}

// The chat against the real native side with the scripted fake Codex
// app-server as the system's "codex": the agent's side of a turn as a
// script, and a signed-in desktop whose native calls the flow can watch.
import { mkdirSync, symlinkSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import {
  buildDir,
  deliver,
  installRelayTransport,
  launchBrowser,
  memberServiceBinary,
  nativeFlowSkip,
  scratchDir,
  signInToDesktop,
  startNative,
} from "./harness.mjs";

const fakeCodex = process.env.MV_FAKE_CODEX ?? join(buildDir(), "tests", "mv_fake_codex");
export const scriptedChatSkip = nativeFlowSkip({
  "fake Codex app-server": fakeCodex,
  "stand-in member service": memberServiceBinary(),
});

// The agent's side of one turn, after the handshake of a new or resumed thread.
const send = (message) => `send ${JSON.stringify(message)}\n`;
export const delta = (text) =>
  send({
    method: "item/agentMessage/delta",
    params: { threadId: "thread-1", turnId: "$TURN", itemId: "m1", delta: text },
  });
export const completed = (status, extra = {}) =>
  send({ method: "turn/completed", params: { threadId: "thread-1", turn: { id: "$TURN", status, ...extra } } });
export function scenario(turn) {
  return (
    "expect initialize\n" +
    'send {"id":$ID,"result":{"userAgent":"fake"}}\n' +
    "expect initialized\n" +
    "drain 1\n" +
    'send {"id":1,"result":{"thread":{"id":"thread-1"}}}\n' +
    "expect turn/start\n" +
    'send {"id":$ID,"result":{"turn":{"id":"$TURN"}}}\n' +
    send({ method: "turn/started", params: { threadId: "thread-1", turn: { id: "$TURN" } } }) +
    turn
  );
}
// Each reply holds where the test needs the turn still running until the test
// gives the cue (a file), however slow the machine.
export const slowReply = (cue) =>
  delta("Hello ") +
  send({
    method: "item/started",
    params: { threadId: "thread-1", turnId: "$TURN", item: { type: "commandExecution", id: "c1", command: "ls -la" } },
  }) +
  `wait-file ${cue}\n` +
  delta("from the **harbour**.") +
  send({
    method: "item/completed",
    params: {
      threadId: "thread-1",
      turnId: "$TURN",
      item: { type: "agentMessage", id: "m1", text: "from the **harbour**." },
    },
  }) +
  completed("completed");
export const HANGS = delta("partial answer") + "expect never/sent\n";
export const fails = (cue) =>
  delta("half") + `wait-file ${cue}\n` + completed("failed", { error: { message: "boom" } });

// What the native side answers while the gateway lists no model.
const NO_MODELS = "模型列表为空";
// A one-pixel PNG.
export const PIXEL_PNG =
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";

/**
 * A signed-in desktop against the native side, the stand-in member service
 * and its gateway. With `play.gatewayDown` set, the model list fails until
 * the flow clears it. The turns the page submits are kept in `play.submits`,
 * every command the page calls in `play.calls` ({ cmd, args }); `play.hold`
 * (request, page) may answer a promise for a request, which is relayed once
 * it settles (a flow that answers the request itself never settles it).
 */
export async function openChat({ server, members }, play) {
  const home = scratchDir("mv-chat-");
  const bin = join(home, "bin");
  mkdirSync(bin, { recursive: true });
  symlinkSync(fakeCodex, join(bin, "codex"));
  const scenarioFile = join(home, "scenario.txt");
  play.file = scenarioFile;
  // What the agents read, one JSON line each, every turn's after the one before.
  play.record = join(home, "agent-record.jsonl");
  // The skills the application ships, as its resource folder holds them (`play.resources` names another).
  const resources = play.resources ?? join(home, "resources");
  if (!play.resources) {
    mkdirSync(join(resources, "agent-skills", "drama-gen"), { recursive: true });
    writeFileSync(join(resources, "agent-skills", "drama-gen", "SKILL.md"), "# Drama\n");
  }
  play.cue = (name) => join(home, `cue-${name}`);
  play.release = (name) => writeFileSync(play.cue(name), "");
  writeFileSync(scenarioFile, scenario(slowReply(play.cue("reply"))));
  const native = await startNative({
    env: {
      PATH: `${bin}:${process.env.PATH}`,
      FAKE_CODEX_SCENARIO: scenarioFile,
      FAKE_CODEX_RECORD: play.record,
      MIREVAK_RESOURCE_DIR: resources,
      ...members.env,
    },
  });
  const browser = await launchBrowser();
  const close = async () => {
    await browser.close();
    await native.stop();
  };
  play.submits = [];
  play.calls = [];
  try {
    return { native, page: await openSignedIn(browser, server, native, play), close };
  } catch (error) {
    // A page that never opened leaves no browser or program behind to hold the run open.
    await close().catch(() => undefined);
    throw error;
  }
}

async function openSignedIn(browser, server, native, play) {
  await installRelayTransport(browser.context, (request, page) => {
    play.calls.push({ cmd: request.cmd, args: request.args });
    if (request.cmd === "mirevak_gateway_list_models" && play.gatewayDown) {
      void deliver(page, { id: request.id, error: NO_MODELS });
      return;
    }
    if (request.cmd === "codex_turn_submit") play.submits.push(request.args.input);
    // A request the flow holds (a busy store, a slow peer) reaches the native side once `play.hold` lets it go.
    const held = play.hold?.(request, page);
    if (held) void held.then(() => native.relay(request, page));
    else native.relay(request, page);
  });
  const page = await browser.context.newPage();
  await page.goto(server.url);
  await signInToDesktop(page);
  return page;
}

/** Pastes a one-pixel "image.png" into the composer, as a picture from the clipboard comes. */
export const pastePicture = (page) =>
  page.getByTestId("chat-composer-input").evaluate((input, base64) => {
    const data = new window.DataTransfer();
    const bytes = Uint8Array.from(window.atob(base64), (c) => c.charCodeAt(0));
    data.items.add(new window.File([bytes], "image.png", { type: "image/png" }));
    input.dispatchEvent(new window.ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
  }, PIXEL_PNG);

/** Types `text` and sends it with Enter once the composer takes a send (not while a conversation opens). */
export async function type(page, text) {
  const input = page.getByTestId("chat-composer-input");
  await input.fill(text);
  await page.locator('[data-testid="chat-composer-send"]:not([disabled])').waitFor();
  await input.press("Enter");
}

/**
 * Starts a new chat in `project` from the sidebar, and waits until the page
 * shows it: what is typed before then belongs to the conversation being left.
 */
export async function newChatIn(page, project) {
  await page
    .getByTestId("project-row")
    .filter({ hasText: project })
    .getByRole("button", { name: `在 ${project} 中新建会话` })
    .click();
  await page.getByTestId("user-message").first().waitFor({ state: "detached" });
}

export const assistantText = (page) => page.getByTestId("assistant-message").last();

// The native side's turn events, which the flows wait on instead of a fixed
// time: how long a turn takes depends on the machine's load.
export const turnEvent = (method) => (message) =>
  message.event === "codex-turn-event" && message.payload?.method === method;
export const COMMAND_STARTED = turnEvent("item/started");
export const AGENT_WORDS = turnEvent("item/agentMessage/delta");
export const TURN_FINALIZED = turnEvent("mirevak/codex/turnFinalized");

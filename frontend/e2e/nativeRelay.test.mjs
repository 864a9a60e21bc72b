// The relay between a page and the headless native process once the process
// is gone: a flow that restarts the program may still have the page asking.
// Every request is answered (with an error, as a closed host answers) and
// nothing throws.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { nativeFlowSkip, startNative } from "./harness.mjs";

const skip = nativeFlowSkip();

/** A stand-in page that keeps what the relay hands it. */
function recordingPage() {
  const answers = [];
  let wake = () => undefined;
  return {
    answers,
    isClosed: () => false,
    evaluate: async (_fn, message) => {
      answers.push(message);
      wake();
    },
    async answered(count) {
      while (answers.length < count) await new Promise((resolve) => (wake = resolve));
      return answers;
    },
  };
}

const ping = (id) => ({ id, cmd: "renderer_health_ping", args: {} });

describe("the relay to a native process that is gone", { skip }, () => {
  const ways = [
    ["stopped by the flow", (native) => native.stop()],
    [
      "ended by a signal",
      (native) => {
        process.kill(native.pid, "SIGKILL");
        return native.exited;
      },
    ],
  ];
  for (const [how, end] of ways) {
    it(`answers the page's requests with an error once the process was ${how}`, async () => {
      const native = await startNative();
      const page = recordingPage();
      native.relay(ping("before"), page);
      await page.answered(1);
      assert.deepEqual(page.answers[0], { id: "before", ok: null });

      const ending = end(native);
      native.relay(ping("during"), page);
      await ending;
      native.relay(ping("after"), page);
      await assert.rejects(native.call("renderer_health_ping"), /Native bridge unavailable/);
      await native.stop();

      const answers = await page.answered(3);
      assert.equal(answers.length, 3);
      assert.deepEqual(answers[2], { id: "after", error: "Native bridge unavailable" });
      // Sent as the process went away: its answer or the closed host's error.
      assert.equal(answers[1].id, "during");
      assert.ok("ok" in answers[1] || answers[1].error === "Native bridge unavailable", JSON.stringify(answers[1]));
    });
  }
});

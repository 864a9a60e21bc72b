// @vitest-environment jsdom
import { act, cleanup, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { useSmsCode, type SmsCodeOutcome } from "./useSmsCode";

function deferred() {
  let settle!: { ok(): void; fail(error: unknown): void };
  const promise = new Promise<void>((ok, fail) => (settle = { ok: () => ok(), fail }));
  return { promise, ...settle };
}

function setup() {
  const answers: ReturnType<typeof deferred>[] = [];
  const sent: string[] = [];
  const hook = renderHook(
    ({ phone }) => useSmsCode(phone, (p) => (sent.push(p), answers[answers.push(deferred()) - 1].promise)),
    {
      initialProps: { phone: " 13800000000 " },
    },
  );
  return { hook, answers, sent };
}

describe("the SMS code of a sign-in form", () => {
  // A countdown still running after its test would tick into the next one.
  afterEach(cleanup);

  it("sends to the trimmed number, counts down, and refuses a second request meanwhile", async () => {
    const { hook, answers, sent } = setup();
    let outcome!: Promise<SmsCodeOutcome>;
    act(() => void (outcome = hook.result.current.requestCode()));
    expect(hook.result.current.sending).toBe(true);
    expect(await act(() => hook.result.current.requestCode())).toEqual({ kind: "busy" });
    await act(async () => answers[0].ok());
    expect(await outcome).toEqual({ kind: "sent" });
    expect(sent).toEqual(["13800000000"]);
    expect(hook.result.current.seconds).toBe(60);
    expect(await act(() => hook.result.current.requestCode())).toEqual({ kind: "busy" });
  });

  it("lets an answer for an edited number or a reset form start nothing", async () => {
    const { hook, answers } = setup();
    let outcome!: Promise<SmsCodeOutcome>;
    act(() => void (outcome = hook.result.current.requestCode()));
    hook.rerender({ phone: "13900000000" });
    act(() => hook.result.current.forgetRequest());
    await act(async () => answers[0].fail(new Error("late")));
    expect(await outcome).toMatchObject({ kind: "failed", current: false });
    expect(hook.result.current.sending).toBe(false);
    expect(hook.result.current.seconds).toBe(0);

    act(() => void (outcome = hook.result.current.requestCode()));
    act(() => hook.result.current.reset());
    expect(hook.result.current.sending).toBe(false);
    await act(async () => answers[1].ok());
    expect(await outcome).toEqual({ kind: "stale" });
    expect(hook.result.current.seconds).toBe(0);
  });
});

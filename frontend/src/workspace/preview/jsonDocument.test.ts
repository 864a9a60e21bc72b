import { afterEach, describe, expect, it, vi } from "vitest";
import { openJsonDocument } from "./jsonDocument";

/** A worker that answers an "open" with an empty index and records what it is asked. */
class FakeWorker {
  static made: FakeWorker[] = [];
  onmessage: ((event: MessageEvent) => void) | null = null;
  terminated = false;
  requests: { kind: string }[] = [];
  constructor() {
    FakeWorker.made.push(this);
  }
  postMessage(request: { kind: string; id?: number }) {
    this.requests.push(request);
    if (request.kind === "open")
      queueMicrotask(() =>
        this.onmessage?.({
          data: { id: request.id, starts: new Int32Array(1), longestLine: 0, length: 0 },
        } as MessageEvent),
      );
  }
  terminate() {
    this.terminated = true;
  }
}

afterEach(() => {
  vi.unstubAllGlobals();
  FakeWorker.made = [];
});

describe("the JSON documents' worker", () => {
  it("lives while a document is open and ends with the last one; the next document starts another", async () => {
    vi.stubGlobal("Worker", FakeWorker);
    const first = await openJsonDocument("[1]");
    const second = await openJsonDocument("[2]");
    expect(FakeWorker.made).toHaveLength(1);
    first.close();
    expect(FakeWorker.made[0].terminated).toBe(false);
    second.close();
    second.close();
    expect(FakeWorker.made[0].terminated).toBe(true);
    expect(FakeWorker.made[0].requests.filter((r) => r.kind === "close")).toHaveLength(2);
    const third = await openJsonDocument("[3]");
    expect(FakeWorker.made).toHaveLength(2);
    third.close();
    expect(FakeWorker.made[1].terminated).toBe(true);
  });
});

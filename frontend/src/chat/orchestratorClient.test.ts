import { describe, expect, it, vi } from "vitest";
import { cancelOrchestratorTask, OrchestratorHttpError, streamTaskItems, withReadRetries } from "./orchestratorClient";

function answer(status: number, body = "", type = "text/plain") {
  return new Response(body, { status, headers: { "content-type": type } });
}

describe("orchestrator requests", () => {
  it("retries reads that may pass, three times at most", async () => {
    const sleep = vi.fn().mockResolvedValue(undefined);
    const read = vi
      .fn()
      .mockRejectedValueOnce(new TypeError("connection refused"))
      .mockRejectedValueOnce(new OrchestratorHttpError(503, "HTTP 503", null))
      .mockResolvedValue("ok");
    await expect(withReadRetries(read, sleep)).resolves.toBe("ok");
    expect(sleep.mock.calls.map((c) => c[0])).toEqual([250, 500]);

    const failing = vi.fn().mockRejectedValue(new OrchestratorHttpError(500, "HTTP 500", null));
    await expect(withReadRetries(failing, sleep)).rejects.toThrow("HTTP 500");
    expect(failing).toHaveBeenCalledTimes(4);
    const gone = vi.fn().mockRejectedValue(new OrchestratorHttpError(404, "HTTP 404", null));
    await expect(withReadRetries(gone, sleep)).rejects.toThrow("HTTP 404");
    expect(gone).toHaveBeenCalledTimes(1);
  });

  it.each([404, 409])("counts a cancel answered %i as done", async (status) => {
    vi.spyOn(console, "info").mockImplementation(() => {});
    const fetcher = vi.fn().mockResolvedValue(answer(status));
    await expect(cancelOrchestratorTask("http://o", "task/1", fetcher)).resolves.toBeUndefined();
    expect(fetcher.mock.calls[0][0]).toBe("http://o/tasks/task%2F1/cancel");
  });

  it("fails a cancel with the service's own error text", async () => {
    const fetcher = vi.fn().mockResolvedValue(answer(500, '{"error":"busy"}', "application/json"));
    await expect(cancelOrchestratorTask("http://o", "t", fetcher)).rejects.toThrow("busy");
  });

  it("hands over streamed items, the last one without its blank line too", async () => {
    const fetcher = vi.fn().mockResolvedValue(answer(200, 'data: {"seq":1}\n\ndata: {"seq":2}'));
    const seen: unknown[] = [];
    await streamTaskItems("http://o", "t", 0, async (item) => void seen.push(item), fetcher);
    expect(seen).toEqual([{ seq: 1 }, { seq: 2 }]);
    expect(fetcher.mock.calls[0][0]).toBe("http://o/tasks/t/items/stream?since=0");
  });
});

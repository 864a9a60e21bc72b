import { describe, expect, it, vi } from "vitest";
import { createBridge, EMIT_COMMAND, ILL_FORMED_TEXT_TEXT, type BridgeEvent } from "./bridge";
import { createMockTransport } from "./mockTransport";
import { resolveHostTransport, UNAVAILABLE_TRANSPORT_TEXT, webkitTransport } from "./transport";
import { parseWireMessage } from "./wire";

function setup() {
  const transport = createMockTransport();
  const bridge = createBridge(transport);
  return { transport, bridge };
}

describe("bridge commands", () => {
  it("matches answers to calls by id, in whatever order they arrive", async () => {
    const { transport, bridge } = setup();
    const first = bridge.invoke("first", { a: 1 });
    const second = bridge.invoke("second");
    const [r1, r2] = transport.requests;
    expect(r1).toEqual({ id: r1.id, cmd: "first", args: { a: 1 } });
    expect(r2).toEqual({ id: r2.id, cmd: "second", args: {} });
    expect(r1.id).not.toEqual(r2.id);

    transport.answer(r2.id, { value: "two" });
    transport.answer(r1.id, [1]);
    await expect(second).resolves.toEqual({ value: "two" });
    await expect(first).resolves.toEqual([1]);
  });

  it("never settles a call with the answer to a call made before a reload", async () => {
    const transport = createMockTransport();
    const before = createBridge(transport);
    void before.invoke("conversation_list_message_page", { conversationId: "c1" });
    const late = transport.requests[0];
    // The reloaded document connects to the same host and makes its first call.
    const after = createBridge(transport);
    const call = after.invoke("mirevak_gateway_list_models");
    transport.answer(late.id, { messages: [] });
    transport.answer(transport.requests[1].id, ["m1"]);
    await expect(call).resolves.toEqual(["m1"]);
  });

  it("rejects a failed call with the native text itself", async () => {
    const { transport, bridge } = setup();
    const call = bridge.invoke("conversation_delete", { id: "c1" });
    transport.fail(transport.requests[0].id, "删除会话失败: no such conversation");
    await expect(call).rejects.toBe("删除会话失败: no such conversation");
  });

  it("answers through handlers, including thrown failures", async () => {
    const { transport, bridge } = setup();
    transport.handle("echo", (args) => args.text);
    transport.handle("boom", () => {
      throw new Error("Command boom not found");
    });
    await expect(bridge.invoke("echo", { text: "hi" })).resolves.toBe("hi");
    await expect(bridge.invoke("boom")).rejects.toBe("Command boom not found");
    expect(transport.openRequests()).toEqual([]);
  });

  it("rejects at once when the transport cannot send, and later answers stay apart", async () => {
    const transport = createMockTransport();
    const send = transport.send.bind(transport);
    const bridge = createBridge({
      connect: (receive) => transport.connect(receive),
      send: (request) => {
        if (request.cmd === "broken") throw new Error("postMessage failed");
        send(request);
      },
    });
    await expect(bridge.invoke("broken")).rejects.toBe("postMessage failed");
    const ok = bridge.invoke("fine");
    transport.answer(transport.requests[0].id, 7);
    await expect(ok).resolves.toBe(7);
  });

  it("refuses arguments with a lone surrogate at once, keeping paired ones", async () => {
    const { transport, bridge } = setup();
    const cut = "名字\uD83D";
    for (const args of [{ name: cut }, { list: [{ deep: [cut] }] }, { [cut]: 1 }]) {
      await expect(bridge.invoke("project_create", args)).rejects.toBe(ILL_FORMED_TEXT_TEXT);
    }
    expect(transport.requests).toEqual([]);
    const ok = bridge.invoke("project_create", { name: "名字\uD83D\uDE00" });
    transport.answer(transport.requests[0].id, "made");
    await expect(ok).resolves.toBe("made");
  });

  it("ignores an answer for a call it never made", async () => {
    const { transport, bridge } = setup();
    const debug = vi.spyOn(console, "debug").mockImplementation(() => {});
    const call = bridge.invoke("x");
    transport.deliver({ id: 999, ok: "stray" });
    transport.answer(transport.requests[0].id, "mine");
    await expect(call).resolves.toBe("mine");
    expect(debug).toHaveBeenCalled();
  });
});

describe("bridge events", () => {
  it("delivers events by name to every listener until it unlistens", async () => {
    const { transport, bridge } = setup();
    const a: BridgeEvent[] = [];
    const b: unknown[] = [];
    const unlistenA = await bridge.listen("startup-resource-status", (e) => a.push(e));
    await bridge.listen("startup-resource-status", (e) => b.push(e.payload));
    await bridge.listen("other", () => b.push("wrong"));

    transport.emitEvent("startup-resource-status", { status: "running" });
    unlistenA();
    unlistenA(); // a second call is harmless
    transport.emitEvent("startup-resource-status", { status: "ready" });

    expect(a).toEqual([{ event: "startup-resource-status", payload: { status: "running" } }]);
    expect(b).toEqual([{ status: "running" }, { status: "ready" }]);
  });

  it("counts the same handler listened twice as two subscriptions", async () => {
    const { transport, bridge } = setup();
    const handler = vi.fn();
    const unlisten = await bridge.listen("e", handler);
    await bridge.listen("e", handler);
    transport.emitEvent("e", 1);
    unlisten();
    transport.emitEvent("e", 2);
    expect(handler.mock.calls.map(([e]) => e.payload)).toEqual([1, 1, 2]);
  });

  it("keeps delivering when one listener throws or unlistens during delivery", async () => {
    const { transport, bridge } = setup();
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const seen: string[] = [];
    const unlistenFirst = await bridge.listen("e", () => {
      seen.push("first");
      unlistenFirst();
    });
    await bridge.listen("e", () => {
      throw new Error("listener bug");
    });
    await bridge.listen("e", () => seen.push("third"));
    transport.emitEvent("e", null);
    transport.emitEvent("e", null);
    expect(seen).toEqual(["first", "third", "third"]);
    expect(error).toHaveBeenCalledTimes(2);
  });

  it("emits through the host, which broadcasts back to this window too", async () => {
    const { transport, bridge } = setup();
    const got = vi.fn();
    await bridge.listen("app-theme-changed", got);
    await bridge.emit("app-theme-changed", { theme: "dark" });
    expect(transport.requests[0]).toMatchObject({
      cmd: EMIT_COMMAND,
      args: { event: "app-theme-changed", payload: { theme: "dark" } },
    });
    expect(got).toHaveBeenCalledWith({ event: "app-theme-changed", payload: { theme: "dark" } });
  });
});

describe("host transports", () => {
  it.each([
    ['{"id":3,"ok":{"a":1}}', { id: 3, ok: { a: 1 } }],
    ['{"id":"s1","error":"bad"}', { id: "s1", error: "bad" }],
    ['{"id":4,"ok":null}', { id: 4, ok: null }],
    ['{"event":"e","payload":[1]}', { event: "e", payload: [1] }],
    ['{"event":"e"}', { event: "e", payload: null }],
    [
      { id: 5, ok: false },
      { id: 5, ok: false },
    ],
    ["not json", null],
    ['{"id":5}', null],
    ['{"ok":1}', null],
    ["[1,2]", null],
    [42, null],
  ])("reads %j as %j", (raw, expected) => {
    expect(parseWireMessage(raw)).toEqual(expected);
  });

  it("posts JSON to the WebKit handler and receives through the dispatch global", async () => {
    const posted: string[] = [];
    const target = {} as Window;
    const bridge = createBridge(webkitTransport(target, { postMessage: (m) => posted.push(m) }));
    const call = bridge.invoke("renderer_health_ping");
    const request = JSON.parse(posted[0]);
    expect(request).toEqual({ id: request.id, cmd: "renderer_health_ping", args: {} });

    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    target.__mirevakDispatch!("garbage");
    expect(warn).toHaveBeenCalled();
    target.__mirevakDispatch!(JSON.stringify({ id: request.id, ok: null }));
    await expect(call).resolves.toBeNull();
  });

  it("prefers an injected transport, then WebKit, else fails every call", async () => {
    const injected = createMockTransport();
    expect(resolveHostTransport({ __MIREVAK_TRANSPORT__: injected } as unknown as Window)).toBe(injected);

    const postMessage = vi.fn();
    const webkitWindow = { webkit: { messageHandlers: { ipc: { postMessage } } } } as unknown as Window;
    createBridge(resolveHostTransport(webkitWindow)).invoke("x");
    expect(postMessage).toHaveBeenCalledOnce();

    const bare = createBridge(resolveHostTransport({} as Window));
    await expect(bare.invoke("x")).rejects.toBe(UNAVAILABLE_TRANSPORT_TEXT);
  });
});

import { afterEach, expect, it, vi } from "vitest";
import { mediaElementUrl } from "./assetUrl";

const ipc = { postMessage: () => undefined };

afterEach(() => {
  vi.unstubAllGlobals();
});

it("asks the desktop window's host for a media address of the file", async () => {
  vi.stubGlobal("window", { webkit: { messageHandlers: { ipc } } });
  const fetched = vi.fn(async () => new Response("http://127.0.0.1:4000/ab12\n"));
  vi.stubGlobal("fetch", fetched);
  await expect(mediaElementUrl("/home/u/镜头 1.webm")).resolves.toBe("http://127.0.0.1:4000/ab12");
  expect(fetched).toHaveBeenCalledWith("asset://media/home/u/%E9%95%9C%E5%A4%B4%201.webm");

  fetched.mockResolvedValueOnce(new Response("forbidden", { status: 403 }));
  await expect(mediaElementUrl("/etc/passwd")).rejects.toThrow("403");
});

it.each([
  ["a host that converts addresses itself", true, "http://harness/file"],
  ["a plain browser", false, "asset://localhost/home/u/a.webm"],
])("keeps the asset address under %s", async (_, converting, expected) => {
  const transport = { send: () => undefined, connect: () => undefined, convertFileSrc: () => expected };
  vi.stubGlobal("window", converting ? { __MIREVAK_TRANSPORT__: transport, webkit: { messageHandlers: { ipc } } } : {});
  const fetched = vi.fn();
  vi.stubGlobal("fetch", fetched);
  await expect(mediaElementUrl("/home/u/a.webm")).resolves.toBe(expected);
  expect(fetched).not.toHaveBeenCalled();
});

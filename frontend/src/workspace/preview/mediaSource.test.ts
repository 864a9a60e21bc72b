import { describe, expect, it } from "vitest";
import { mediaCacheKey, mediaFilePath, withCacheKey, withoutLongPathPrefix } from "./mediaSource";

describe("media sources", () => {
  it.each([
    ["\\\\?\\UNC\\server\\share\\a.png", "\\\\server\\share\\a.png"],
    ["\\\\?\\C:\\work\\a.png", "C:\\work\\a.png"],
    ["/home/a.png", "/home/a.png"],
  ])("%s without its long-path prefix is %s", (path, expected) => expect(withoutLongPathPrefix(path)).toBe(expected));

  it.each([
    [{ path: "clips/a.mp4", projectPath: "/home/u/Film" }, "/home/u/Film/clips/a.mp4"],
    [{ path: "clips/a.mp4", mediaPath: "/abs/b.mp4", projectPath: "/p" }, "/abs/b.mp4"],
    [{ path: "a.png", projectPath: "C:\\Users\\u\\Film" }, "C:\\Users\\u\\Film\\a.png"],
    [{ path: "D:/x/a.png", projectPath: "/p" }, "D:/x/a.png"],
    [{ path: "\\\\?\\C:\\x\\a.png", projectPath: "/p" }, "C:\\x\\a.png"],
  ])("%j resolves to %s", (record, expected) => expect(mediaFilePath(record)).toBe(expected));

  it("keys the cache on what changes with the file", () => {
    const key = mediaCacheKey({ path: "a.png", size: 10, modifiedAt: "m", createdAt: "c", cacheVersion: 2 });
    expect(key).toBe("a.png||10|m|c|2");
    expect(withCacheKey("asset://localhost/a.png", "k|1")).toBe("asset://localhost/a.png?v=k%7C1");
    expect(withCacheKey("http://h/a?x=1", "k")).toBe("http://h/a?x=1&v=k");
  });
});

// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { releaseDetachedMedia } from "./releaseDetachedMedia";

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

afterEach(() => {
  vi.restoreAllMocks();
  document.body.innerHTML = "";
});

describe("media elements leaving the document", () => {
  it("let their player go, alone or inside a removed panel; one moved or without a source is left alone", async () => {
    const load = vi.spyOn(HTMLMediaElement.prototype, "load").mockImplementation(() => undefined);
    vi.spyOn(HTMLMediaElement.prototype, "pause").mockImplementation(() => undefined);
    const stop = releaseDetachedMedia(document.body);
    document.body.innerHTML = `
      <video id="alone" src="clip.mp4"></video>
      <section id="panel"><div><audio id="inner" src="voice.wav"></audio></div></section>
      <video id="moved" src="take.mp4"></video>
      <video id="empty"></video>
      <div id="elsewhere"></div>`;
    const byId = (id: string) => document.getElementById(id)!;
    const [alone, inner, moved] = ["alone", "inner", "moved"].map(byId);
    alone.remove();
    byId("panel").remove();
    byId("elsewhere").append(moved);
    byId("empty").remove();
    await settle();
    expect(alone.hasAttribute("src")).toBe(false);
    expect(inner.hasAttribute("src")).toBe(false);
    expect(moved.getAttribute("src")).toBe("take.mp4");
    expect(load).toHaveBeenCalledTimes(2);
    stop();
    moved.remove();
    await settle();
    expect(moved.getAttribute("src")).toBe("take.mp4");
  });
});

// @vitest-environment jsdom
import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { SandboxedHtmlFrame } from "./SandboxedHtmlFrame";

afterEach(cleanup);

const ready = (source: unknown) =>
  act(() =>
    window.dispatchEvent(
      new MessageEvent("message", { data: { type: "mirevak:html-preview-ready" }, source: source as Window }),
    ),
  );

describe("SandboxedHtmlFrame", () => {
  it("loads the preview document in an opaque origin, never as a srcdoc under the page's policy", () => {
    render(<SandboxedHtmlFrame html="<p>x</p>" title="t" />);
    const frame = screen.getByTestId("sandboxed-html-frame");
    const sandbox = frame.getAttribute("sandbox")!.split(" ");
    expect(sandbox).toContain("allow-scripts");
    expect(sandbox).not.toContain("allow-same-origin");
    expect(frame.hasAttribute("srcdoc")).toBe(false);
    expect(new URL(frame.getAttribute("src")!).pathname).toBe("/preview.html");
  });

  it("hands the markup once, and only to its own frame when it is ready", () => {
    render(<SandboxedHtmlFrame html="<p>agent</p>" title="t" copyBridge />);
    const frame = screen.getByTestId("sandboxed-html-frame") as HTMLIFrameElement;
    const sent = vi.spyOn(frame.contentWindow as Window, "postMessage");
    ready(window);
    expect(sent).not.toHaveBeenCalled();
    ready(frame.contentWindow);
    ready(frame.contentWindow);
    expect(sent).toHaveBeenCalledTimes(1);
    const [message, target] = sent.mock.calls[0] as [{ type: string; html: string }, string];
    expect([message.type, target]).toEqual(["mirevak:html-preview-document", "*"]);
    expect(message.html).toMatch(/^<!doctype html>.*<body><p>agent<\/p><\/body><\/html>$/s);
    expect(message.html).toMatch(/<script data-mirevak-iframe-clipboard-bridge="true" src="[^"]+"><\/script>/);
  });
});

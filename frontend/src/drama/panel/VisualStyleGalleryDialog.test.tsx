// @vitest-environment jsdom
import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { installBridgeTransport } from "../../bridge";
import { createMockTransport } from "../../bridge/mockTransport";
import "../../locales/i18n";
import { VisualStyleGalleryDialog } from "./VisualStyleGalleryDialog";

afterEach(cleanup);

describe("the style gallery dialog", () => {
  it("shows the gallery in the preview document with the bridge asset, and copies for it", async () => {
    const host = createMockTransport({ copy_text_to_clipboard: () => true });
    installBridgeTransport(host);
    const html = '<button data-copy-style="水墨">Ink</button><div id="copyStatus"></div>';
    render(<VisualStyleGalleryDialog open html={html} loading={false} failed={false} onClose={() => undefined} />);
    const frame = screen.getByTestId("sandboxed-html-frame") as HTMLIFrameElement;
    expect(frame.getAttribute("sandbox")!.split(" ")).not.toContain("allow-same-origin");
    const frameWindow = frame.contentWindow as Window;
    const sent = vi.spyOn(frameWindow, "postMessage");
    const post = (data: unknown) =>
      act(() => window.dispatchEvent(new MessageEvent("message", { data, source: frameWindow })));
    post({ type: "mirevak:html-preview-ready" });
    const markup = (sent.mock.calls[0][0] as { html: string }).html;
    // The page's own bridge script, which its policy lists, not an inline copy the policy would block.
    expect(markup).toMatch(
      /<script data-mirevak-iframe-clipboard-bridge="true" src="[^"]*iframeClipboardBridgeRuntime[^"]*"><\/script>/,
    );
    expect(markup).not.toMatch(/<script[^>]*>[^<]/);
    post({ type: "mirevak:iframe-clipboard-write-request", requestId: "r1", text: "水墨" });
    await vi.waitFor(() =>
      expect(sent).toHaveBeenCalledWith(
        { type: "mirevak:iframe-clipboard-write-result", requestId: "r1", ok: true },
        "*",
      ),
    );
    expect(host.requests.filter((r) => r.cmd === "copy_text_to_clipboard").map((r) => r.args)).toEqual([
      { text: "水墨" },
    ]);
  });
});

// @vitest-environment jsdom
import { render } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { copyRequestOf, SandboxedHtmlFrame, withCopyBridge } from "./SandboxedHtmlFrame";

describe("SandboxedHtmlFrame", () => {
  it("never shares the page's origin with the document", () => {
    const { container } = render(<SandboxedHtmlFrame html="<p>x</p>" title="t" />);
    const sandbox = container.querySelector("iframe")!.getAttribute("sandbox")!;
    expect(sandbox.split(" ")).not.toContain("allow-same-origin");
    expect(sandbox).toContain("allow-scripts");
  });

  it("puts the bridge inside the body of a whole document", () => {
    const out = withCopyBridge("<html><body><p>a</p></body></html>");
    expect(out.indexOf("data-mirevak-iframe-clipboard-bridge")).toBeLessThan(out.indexOf("</body>"));
  });

  it.each([
    [{ type: "mirevak:iframe-clipboard-write-request", requestId: "r1", text: "水墨" }, true],
    [{ type: "mirevak:iframe-clipboard-write-request", requestId: "", text: "x" }, false],
    [{ type: "mirevak:iframe-clipboard-write-request", requestId: "r".repeat(129), text: "x" }, false],
    [{ type: "mirevak:iframe-clipboard-write-request", requestId: "r", text: "x".repeat(10_001) }, false],
    [{ type: "other", requestId: "r", text: "x" }, false],
  ])("copy request %#", (data, accepted) => {
    expect(copyRequestOf(data) !== null).toBe(accepted);
  });
});

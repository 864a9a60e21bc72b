// @vitest-environment jsdom
import { act, cleanup, render, renderHook, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { installBridgeTransport } from "../../../bridge";
import { createMockTransport } from "../../../bridge/mockTransport";
import "../../../locales/i18n";
import { useWorkspacePanel } from "../../useWorkspacePanel";
import { HtmlPreviewPanel } from "./HtmlPreviewPanel";
import { useHtmlPreviewDocument } from "./useHtmlPreviewDocument";

vi.mock("sonner", () => ({ toast: { success: vi.fn(), error: vi.fn() } }));
const { toast } = await import("sonner");

/** The desktop's document, reading through its workspace panel. */
function useDocument(where: { id: string; path: string } | null) {
  return useHtmlPreviewDocument(where, useWorkspacePanel().readWorkspaceFilePath);
}
afterEach(cleanup);

const project = { id: "p1", path: "/home/u/Film" };
const doc = (fields: Record<string, string>) => ({ id: "m1:html:0", sourceMessageId: "m1", title: "", ...fields });

describe("opening an HTML preview", () => {
  it("reads a linked file, keeps the given title, and ignores a read that a newer document overtook", async () => {
    const host = createMockTransport();
    installBridgeTransport(host);
    const { result } = renderHook(() => useDocument(project));
    act(() => result.current.open(doc({ id: "a", path: "out/report.html", title: "Report" })));
    expect(result.current.document?.isLoading).toBe(true);
    act(() => result.current.open(doc({ id: "b", path: "/HOME/u/film/out/b.html" })));
    const [first, second] = host.openRequests("project_read_workspace_file");
    expect(second.args).toEqual({ projectId: "p1", path: "out/b.html" });
    act(() => host.answer(second.id, { path: "out/b.html", content: "<p>b</p>" }));
    act(() => host.answer(first.id, { path: "out/report.html", content: "<p>a</p>" }));
    await waitFor(() => expect(result.current.document?.html).toBe("<p>b</p>"));
    expect(result.current.document?.title).toBe("out/b.html");
  });

  it("says a failed read both in the panel and as the read-failure toast", async () => {
    installBridgeTransport(
      createMockTransport({
        project_read_workspace_file: () => {
          throw new Error("文件不存在");
        },
      }),
    );
    const { result } = renderHook(() => useDocument(project));
    act(() => result.current.open(doc({ path: "out/gone.html" })));
    await waitFor(() => expect(result.current.document?.error).toBe("加载这个 HTML 预览失败。"));
    expect(toast.error).toHaveBeenCalledWith("预览文件失败：文件不存在");
  });

  it.each([
    [doc({ path: "/etc/x.html" }), project, "这个 HTML 文件不在当前项目内。"],
    [doc({ path: "out/notes.txt" }), project, "这个 HTML 文件不在当前项目内。"],
    [doc({ path: "out/page.htm" }), project, "这个 HTML 文件不在当前项目内。"],
    [doc({ path: "out/a.html" }), null, "加载这个 HTML 预览失败。"],
  ])("refuses %j without reading", (request, where, error) => {
    const host = createMockTransport();
    installBridgeTransport(host);
    const { result } = renderHook(() => useDocument(where));
    act(() => result.current.open(request));
    expect(result.current.document?.error).toBe(error);
    expect(host.requests.filter((r) => r.cmd === "project_read_workspace_file")).toEqual([]);
  });
});

describe("the preview frame", () => {
  const gallery = {
    ...doc({ title: "visual-style-gallery.html", html: '<button data-copy-style="ink">Ink</button>' }),
    isLoading: false,
    error: "",
  };

  it.each([
    ["the gallery gets", gallery, true],
    ["another page gets no", { ...gallery, title: "report.html" }, false],
  ])("%s bridge script in its markup", (_name, document, bridged) => {
    render(<HtmlPreviewPanel document={document} onClose={() => undefined} />);
    const frame = screen.getByTestId("html-preview-frame") as HTMLIFrameElement;
    const sent = vi.spyOn(frame.contentWindow as Window, "postMessage");
    act(() =>
      window.dispatchEvent(
        new MessageEvent("message", { data: { type: "mirevak:html-preview-ready" }, source: frame.contentWindow }),
      ),
    );
    const markup = String((sent.mock.calls[0]?.[0] as { html?: string }).html);
    expect(
      /<script data-mirevak-iframe-clipboard-bridge="true" src="[^"]*iframeClipboardBridgeRuntime/.test(markup),
    ).toBe(bridged);
  });

  it("copies only for its own frame's well-formed requests and answers each once", async () => {
    const host = createMockTransport({ copy_text_to_clipboard: () => true });
    installBridgeTransport(host);
    render(<HtmlPreviewPanel document={gallery} onClose={() => undefined} />);
    const frame = screen.getByTestId("html-preview-frame") as HTMLIFrameElement;
    const frameWindow = frame.contentWindow as Window;
    const answers = vi.spyOn(frameWindow, "postMessage");
    const request = (source: unknown, data: unknown) =>
      act(() => window.dispatchEvent(new MessageEvent("message", { data, source: source as Window })));
    const ok = { type: "mirevak:iframe-clipboard-write-request", requestId: "r1", text: "ink" };
    request(window, ok);
    request(frameWindow, { ...ok, requestId: "x".repeat(129) });
    request(frameWindow, ok);
    await waitFor(() => expect(answers).toHaveBeenCalledTimes(1));
    expect(answers).toHaveBeenCalledWith(
      { type: "mirevak:iframe-clipboard-write-result", requestId: "r1", ok: true },
      "*",
    );
    expect(host.requests.filter((r) => r.cmd === "copy_text_to_clipboard").map((r) => r.args)).toEqual([
      { text: "ink" },
    ]);
  });
});

// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { toast } from "sonner";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { installBridgeTransport } from "../bridge";
import { createMockTransport } from "../bridge/mockTransport";
import { i18next } from "../locales";
import { ScreenRecordingControls } from "./ScreenRecordingControls";

beforeAll(() => i18next.changeLanguage("en"));
afterEach(cleanup);

const status = (isRecording: boolean) => ({ isRecording, outputPath: null });

async function mount(recording: boolean) {
  const host = createMockTransport({ recording_status: () => status(recording) });
  installBridgeTransport(host);
  render(<ScreenRecordingControls />);
  await act(async () => undefined);
  return host;
}

const toggle = () => screen.getByTestId("recording-toggle");

describe("screen recording controls", () => {
  it("shows a recording that was already running when the page loaded", async () => {
    await mount(true);
    expect(screen.getByTestId("recording-expand").dataset.recording).toBe("true");
    fireEvent.click(screen.getByTestId("recording-expand"));
    expect(toggle().getAttribute("aria-label")).toBe("Stop recording");
  });

  it("sends one start for two quick presses and takes the state from the answer", async () => {
    const host = await mount(false);
    const success = vi.spyOn(toast, "success");
    fireEvent.click(screen.getByTestId("recording-expand"));
    fireEvent.click(toggle());
    fireEvent.click(toggle());
    expect(host.openRequests("recording_start")).toHaveLength(1);
    await act(async () => host.answer(host.openRequests("recording_start")[0].id, status(true)));
    expect(success).toHaveBeenCalledWith("Screen recording started");
    expect(toggle().getAttribute("aria-label")).toBe("Stop recording");
  });

  it("keeps recording after a failed stop, with the native text in the toast", async () => {
    const host = await mount(true);
    const error = vi.spyOn(toast, "error");
    fireEvent.click(screen.getByTestId("recording-expand"));
    fireEvent.click(toggle());
    await act(async () => host.fail(host.openRequests("recording_stop")[0].id, "录屏停止失败"));
    expect(error).toHaveBeenCalledWith("Screen recording failed: 录屏停止失败");
    expect(toggle().dataset.recording).toBe("true");
    expect(toggle().hasAttribute("disabled")).toBe(false);
  });

  it("shows saved when the native side answers that nothing records", async () => {
    const host = await mount(true);
    const success = vi.spyOn(toast, "success");
    fireEvent.click(screen.getByTestId("recording-expand"));
    fireEvent.click(toggle());
    await act(async () => host.answer(host.openRequests("recording_stop")[0].id, status(false)));
    expect(success).toHaveBeenCalledWith("Screen recording saved");
    fireEvent.click(screen.getByRole("button", { name: "Close recording tools" }));
    expect(screen.getByTestId("recording-expand").dataset.recording).toBe("false");
  });
});

// @vitest-environment jsdom
import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installBridgeTransport } from "../bridge";
import { createMockTransport } from "../bridge/mockTransport";
import "../locales/i18n";
import { HistoryTab } from "./HistoryTab";
import type { MessageQueue } from "./useMessageQueue";

const rows = Array.from({ length: 20_000 }, (_, i) => ({
  announcementId: i + 1,
  title: `Render ${i + 1} done`,
  content: `Details of ${i + 1}`,
  lang: "en",
}));

beforeEach(() => {
  installBridgeTransport(
    createMockTransport({
      mirevak_notification_list_history: () => ({ rows, total: rows.length }),
      mirevak_notification_list_unread: () => [rows[0]],
    }),
  );
  // jsdom lays nothing out: the list's scroller is as tall as a window, every row one line high.
  vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockReturnValue(600);
  vi.spyOn(HTMLElement.prototype, "offsetHeight", "get").mockReturnValue(49);
});
afterEach(() => vi.restoreAllMocks());

describe("the notification history", () => {
  it("draws only the rows in view of 20,000, and expands the chosen one with its content", async () => {
    const queue = { queue: [], markReadFromHistory: vi.fn(async () => undefined) } as unknown as MessageQueue;
    render(<HistoryTab kind="notification" queue={queue} isActive lang="en" />);
    await screen.findByText("Render 1 done");
    const drawn = screen.getAllByTestId("notification-history-row");
    expect(drawn.length).toBeLessThan(60);
    fireEvent.click(screen.getByText("Render 1 done"));
    await screen.findByText("Details of 1");
    expect(screen.getByText("Render 1 done").closest("button")?.getAttribute("aria-expanded")).toBe("true");
    await waitFor(() =>
      expect(queue.markReadFromHistory).toHaveBeenCalledWith(expect.objectContaining({ announcementId: "1" })),
    );
  });
});

// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, expect, it, vi } from "vitest";
import { i18next } from "../locales/i18n";
import type { EpisodeShot } from "../canvas/episodeGroup";
import { SupplementShotPicker } from "../canvas/supplement/SupplementShotPicker";

afterEach(cleanup);

const shot = (label: string, ordinal: number): EpisodeShot => ({ label, ordinal, durationSeconds: 2, payload: {} });
const group = { id: "EP01:GROUP01", shots: [shot("SC01", 1), shot("SC02", 2), shot("SC03", 3)] };

it("starts on the first shot, can be emptied, and asks for a consecutive run", async () => {
  await i18next.changeLanguage("en");
  const onOpen = vi.fn();
  render(<SupplementShotPicker group={group} onOpenSupplement={onOpen} />);
  const boxes = () => screen.getAllByRole<HTMLInputElement>("checkbox");
  const summary = () => screen.getByTestId("supplement-selection-summary").textContent;
  expect(boxes().map((box) => box.checked)).toEqual([true, false, false]);
  expect(summary()).toBe("1 selected · 2s");

  fireEvent.click(boxes()[0]);
  expect(boxes().map((box) => box.checked)).toEqual([false, false, false]);
  expect(screen.getByTestId<HTMLButtonElement>("supplement-open").disabled).toBe(true);

  fireEvent.click(boxes()[0]);
  fireEvent.click(boxes()[2]);
  fireEvent.click(screen.getByTestId("supplement-open"));
  expect(screen.getByText(/Selected shots are not consecutive/)).toBeTruthy();
  expect(onOpen).not.toHaveBeenCalled();
  fireEvent.click(boxes()[1]);
  fireEvent.click(screen.getByTestId("supplement-open"));
  expect(onOpen).toHaveBeenCalledWith(group.shots);
});

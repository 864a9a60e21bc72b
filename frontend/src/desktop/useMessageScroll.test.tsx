// @vitest-environment jsdom
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { useRef } from "react";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { useMessageScroll } from "./useMessageScroll";

afterEach(cleanup);

// jsdom lays nothing out: the region's heights are set by hand, 100 pixels a message.
const VIEW = 400;
let frames: FrameRequestCallback[] = [];
beforeEach(() => {
  frames = [];
  vi.stubGlobal("requestAnimationFrame", (callback: FrameRequestCallback) => frames.push(callback));
  vi.stubGlobal("cancelAnimationFrame", () => undefined);
});
const runFrames = () => act(() => frames.splice(0).forEach((f) => f(0)));

function Region({ id, count }: { id: string | null; count: number }) {
  const regionRef = useRef<HTMLDivElement | null>(null);
  const onScroll = useMessageScroll(regionRef, id, `${count}`, count === 0);
  return (
    <div
      data-testid="region"
      onScroll={onScroll}
      ref={(element) => {
        regionRef.current = element;
        if (!element) return;
        Object.defineProperty(element, "scrollHeight", { configurable: true, value: count * 100 });
        Object.defineProperty(element, "clientHeight", { configurable: true, value: VIEW });
      }}
    />
  );
}

function scrollTo(region: HTMLElement, top: number) {
  region.scrollTop = top;
  fireEvent.scroll(region);
}

it("restores each conversation's offset, follows new messages only near the bottom", async () => {
  const view = render(<Region id="a" count={20} />);
  const region = view.getByTestId("region");
  runFrames();
  expect(region.scrollTop).toBe(2000); // a conversation without an offset opens at the bottom

  scrollTo(region, 700);
  view.rerender(<Region id="a" count={21} />);
  runFrames();
  expect(region.scrollTop).toBe(700); // reading older messages: a new one does not pull the view down

  view.rerender(<Region id="b" count={0} />); // opened, messages still loading
  runFrames();
  view.rerender(<Region id="b" count={30} />);
  runFrames();
  expect(region.scrollTop).toBe(3000);

  scrollTo(region, 2550); // within 80 pixels of the bottom (3000 − 400 = 2600)
  view.rerender(<Region id="b" count={31} />);
  runFrames();
  expect(region.scrollTop).toBe(3100);

  view.rerender(<Region id="a" count={21} />);
  runFrames();
  expect(region.scrollTop).toBe(700);
});

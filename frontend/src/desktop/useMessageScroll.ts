import { useCallback, useEffect, useLayoutEffect, useRef, type RefObject } from "react";

/** Within this distance of the bottom the region follows new messages. */
export const AUTO_SCROLL_DISTANCE = 80;

function nearBottom(element: HTMLElement): boolean {
  return element.scrollHeight - element.scrollTop - element.clientHeight <= AUTO_SCROLL_DISTANCE;
}

/** At the end itself, give or take a pixel of rounding. */
function nearEnd(element: HTMLElement): boolean {
  return element.scrollHeight - element.scrollTop - element.clientHeight <= 1;
}

/**
 * The message region's scroll position: remembered per conversation while the
 * page lives, restored when a conversation opens again, and kept at the bottom
 * while the user is reading the newest messages, also when the region or its
 * content changes size (a side panel opens or closes, the window resizes, rows
 * wrap anew or are measured). `listSignature` changes
 * whenever the shown list does (count, last message, growing text).
 * `scrollToBottom` replaces the plain jump for a list that is not all laid
 * out (a virtualised one). Returns the region's scroll handler.
 */
export function useMessageScroll(
  regionRef: RefObject<HTMLElement | null>,
  conversationId: string | null,
  listSignature: string,
  empty: boolean,
  scrollToBottom?: () => void,
) {
  const bottom = useRef(scrollToBottom);
  useLayoutEffect(() => {
    bottom.current = scrollToBottom;
  });
  const offsets = useRef(new Map<string, number>());
  const autoScroll = useRef(true);
  const shown = useRef<string | null | undefined>(undefined);
  // A conversation that opened but whose messages have not been placed yet.
  const placing = useRef(false);
  // When the user last wheeled, touched, pressed or used a key in the region,
  // and when the region or its content last changed size.
  const intent = useRef(Number.NEGATIVE_INFINITY);
  const resized = useRef(Number.NEGATIVE_INFINITY);
  const held = useRef(false);

  const toEnd = useCallback(() => {
    const region = regionRef.current;
    if (!region || nearEnd(region)) return;
    if (bottom.current) bottom.current();
    else region.scrollTop = region.scrollHeight;
  }, [regionRef]);

  const onScroll = useCallback(() => {
    const region = regionRef.current;
    // Until the opened conversation is placed, scroll events come from its
    // content replacing the previous one's, not from the user.
    if (!region || placing.current) return;
    if (conversationId) offsets.current.set(conversationId, region.scrollTop);
    // After a size change, with no wheel, touch, key or press since, a
    // scroll is the layout's (rows measured or wrapped anew): a transcript
    // that was at its end goes back there.
    const byLayout = intent.current < resized.current && !held.current;
    if (autoScroll.current && byLayout) toEnd();
    else autoScroll.current = nearBottom(region);
  }, [conversationId, regionRef, toEnd]);

  useLayoutEffect(() => {
    if (shown.current !== conversationId) {
      shown.current = conversationId;
      placing.current = true;
    }
    const region = regionRef.current;
    if (empty || !region) {
      autoScroll.current = true;
      return;
    }
    if (!placing.current && !autoScroll.current) return;
    // Read now: the region's content just changed, and the scroll event a
    // shorter list causes would overwrite the offset before the frame.
    const saved = placing.current && conversationId ? offsets.current.get(conversationId) : undefined;
    const frame = requestAnimationFrame(() => {
      placing.current = false;
      if (saved !== undefined) {
        region.scrollTop = saved;
        autoScroll.current = nearBottom(region);
      } else {
        if (bottom.current) bottom.current();
        else region.scrollTop = region.scrollHeight;
        autoScroll.current = true;
      }
    });
    return () => cancelAnimationFrame(frame);
  }, [conversationId, listSignature, empty, regionRef]);

  // A size change moves no scroll position and sends no scroll event: a
  // region that was at the end is taken back there.
  useEffect(() => {
    const region = regionRef.current;
    if (!region) return;
    const touched = () => (intent.current = performance.now());
    const down = () => ((held.current = true), touched());
    const up = () => {
      if (!held.current) return;
      held.current = false;
      touched();
    };
    const events = ["wheel", "touchmove", "keydown"] as const;
    events.forEach((name) => region.addEventListener(name, touched, { passive: true }));
    region.addEventListener("pointerdown", down, { passive: true });
    window.addEventListener("pointerup", up, { passive: true });
    return () => {
      events.forEach((name) => region.removeEventListener(name, touched));
      region.removeEventListener("pointerdown", down);
      window.removeEventListener("pointerup", up);
    };
  }, [regionRef]);

  useEffect(() => {
    const region = regionRef.current;
    if (!region || typeof ResizeObserver === "undefined") return;
    const keepAtEnd = new ResizeObserver(() => {
      resized.current = performance.now();
      if (!placing.current && autoScroll.current) toEnd();
    });
    const observeAll = () => {
      keepAtEnd.disconnect();
      keepAtEnd.observe(region);
      for (const child of region.children) keepAtEnd.observe(child);
    };
    observeAll();
    // The content element changes with the conversation and the transcript's form.
    const children = new MutationObserver(observeAll);
    children.observe(region, { childList: true });
    return () => {
      children.disconnect();
      keepAtEnd.disconnect();
    };
  }, [regionRef, toEnd]);

  return onScroll;
}

import { useCallback, useLayoutEffect, useRef, type RefObject } from "react";

/** Within this distance of the bottom the region follows new messages. */
export const AUTO_SCROLL_DISTANCE = 80;

function nearBottom(element: HTMLElement): boolean {
  return element.scrollHeight - element.scrollTop - element.clientHeight <= AUTO_SCROLL_DISTANCE;
}

/**
 * The message region's scroll position: remembered per conversation while the
 * page lives, restored when a conversation opens again, and kept at the bottom
 * while the user is reading the newest messages. `listSignature` changes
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

  const onScroll = useCallback(() => {
    const region = regionRef.current;
    // Until the opened conversation is placed, scroll events come from its
    // content replacing the previous one's, not from the user.
    if (!region || placing.current) return;
    if (conversationId) offsets.current.set(conversationId, region.scrollTop);
    autoScroll.current = nearBottom(region);
  }, [conversationId, regionRef]);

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

  return onScroll;
}

import { useEffect, useRef, useState } from "react";
import { clearCornerOffset, KEEP_CLEAR, type CornerOffset } from "./clearCorner";

/**
 * The offset from the window's bottom-right corner at which a layer covers
 * no `data-keep-clear` control, kept up to date while `enabled`: when such a
 * control appears or goes (a menu, the inspector), changes size (the
 * composer) or the window is resized. `layer` finds the layer's element,
 * whose size is used; without it the preferred offset stands.
 */
export function useClearCorner(layer: () => Element | null, preferred: CornerOffset, enabled = true): CornerOffset {
  const { right, bottom } = preferred;
  const [offset, setOffset] = useState<CornerOffset>({ right, bottom });
  const findLayer = useRef(layer);
  findLayer.current = layer;

  useEffect(() => {
    if (!enabled) {
      setOffset({ right, bottom });
      return;
    }
    let frame = 0;
    const watched = new Set<Element>();
    const sizes = new ResizeObserver(() => schedule());
    const measure = () => {
      frame = 0;
      const own = findLayer.current();
      const marked = [...document.querySelectorAll(`[${KEEP_CLEAR}]`)].filter(
        (element) => !own || !(own.contains(element) || element.contains(own)),
      );
      for (const element of watched)
        if (element !== own && !marked.includes(element)) {
          sizes.unobserve(element);
          watched.delete(element);
        }
      for (const element of own ? [own, ...marked] : marked)
        if (!watched.has(element)) {
          sizes.observe(element);
          watched.add(element);
        }
      const rect = own?.getBoundingClientRect();
      if (!rect || rect.width === 0) return;
      const next = clearCornerOffset({
        viewport: { width: window.innerWidth, height: window.innerHeight },
        size: { width: rect.width, height: rect.height },
        preferred: { right, bottom },
        obstacles: marked.map((element) => element.getBoundingClientRect()).filter((r) => r.width && r.height),
      });
      setOffset((current) => (current.right === next.right && current.bottom === next.bottom ? current : next));
    };
    const schedule = () => {
      if (!frame) frame = requestAnimationFrame(measure);
    };
    // Controls come and go with the page's nodes; a changed mark counts too.
    const nodes = new MutationObserver(schedule);
    nodes.observe(document.body, { childList: true, subtree: true, attributes: true, attributeFilter: [KEEP_CLEAR] });
    window.addEventListener("resize", schedule);
    schedule();
    return () => {
      cancelAnimationFrame(frame);
      nodes.disconnect();
      sizes.disconnect();
      window.removeEventListener("resize", schedule);
    };
  }, [enabled, right, bottom]);

  return enabled ? offset : { right, bottom };
}

// A video or sound element that leaves the document keeps its media player
// (decoder, pipeline, buffered frames) until the engine collects the element,
// which WebKit may put off for as long as the page lives: each preview opened
// and closed kept about 20 MB in the web process. Whatever removes the
// element (React unmounting it, a panel closing), its player is let go here.

function release(element: HTMLMediaElement) {
  if (element.isConnected || (!element.hasAttribute("src") && !element.currentSrc)) return;
  element.pause();
  element.removeAttribute("src");
  for (const source of element.querySelectorAll("source")) source.removeAttribute("src");
  // Loading with no source ends the player and frees what it held.
  element.load();
}

/** Watches `root` for removed media elements; answers a function that stops watching. */
export function releaseDetachedMedia(root: Node): () => void {
  const observer = new MutationObserver((records) => {
    for (const record of records) {
      for (const node of record.removedNodes) {
        if (!(node instanceof Element)) continue;
        if (node instanceof HTMLMediaElement) release(node);
        for (const media of node.querySelectorAll<HTMLMediaElement>("video, audio")) release(media);
      }
    }
  });
  observer.observe(root, { childList: true, subtree: true });
  return () => observer.disconnect();
}

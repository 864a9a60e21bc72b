// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from "vitest";

// The module keeps what it read for the page's life, so each case loads it anew.
async function freshStore() {
  vi.resetModules();
  return import("./selectionStore");
}

describe("the selection restored after a reload", () => {
  beforeEach(() => sessionStorage.clear());

  it("is seen by every mount of the desktop until one restores it", async () => {
    const store = await freshStore();
    store.storeSelection({ projectId: "p1", conversationId: "c1" });
    store.markReload();
    expect(store.takeSelectionToRestore()).toEqual({ projectId: "p1", conversationId: "c1" });
    // The desktop mounts again before the first mount restored anything.
    expect(store.takeSelectionToRestore()).toEqual({ projectId: "p1", conversationId: "c1" });
    store.finishSelectionRestore();
    expect(store.takeSelectionToRestore()).toBeNull();
  });

  it("is nothing on a new start, without the reload marker", async () => {
    const store = await freshStore();
    store.storeSelection({ projectId: "p1", conversationId: "c1" });
    expect(store.takeSelectionToRestore()).toBeNull();
  });
});

// Text deltas arrive many a second; drawing each would redraw the transcript
// as often. A delta waits a short moment so the ones after it are applied in
// the same drain; any other event drains at once, with the deltas before it.
export const DELTA_DRAIN_DELAY_MS = 80;

const DELTA_METHODS = new Set([
  "item/agentMessage/delta",
  "item/reasoning/textDelta",
  "item/reasoning/summaryTextDelta",
  "item/commandExecution/outputDelta",
  "item/plan/delta",
  "turn/diff/updated",
]);

/** One conversation's batching of drains. */
export class DeltaBatcher {
  private timer: ReturnType<typeof setTimeout> | null = null;

  constructor(private readonly drain: () => void) {}

  /** An event was buffered: drain now, or soon for a delta. */
  onEvent(method: string): void {
    if (DELTA_METHODS.has(method)) {
      if (!this.timer)
        this.timer = setTimeout(() => {
          this.timer = null;
          this.drain();
        }, DELTA_DRAIN_DELAY_MS);
      return;
    }
    this.cancel();
    this.drain();
  }

  cancel(): void {
    if (this.timer) clearTimeout(this.timer);
    this.timer = null;
  }
}

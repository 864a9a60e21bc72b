// Gathers the notification ids the live stream announces for a moment, so a
// burst of them costs one refresh, and ignores ids already handled.

export const BATCH_DELAY_MS = 300;
export const REMEMBERED_IDS = 500;

export class NotificationSseBatcher {
  private readonly pending = new Set<string>();
  private readonly remembered = new Set<string>();
  private timer: ReturnType<typeof setTimeout> | null = null;
  private disposed = false;

  constructor(
    private readonly refresh: () => Promise<number>,
    private readonly onNew: (count: number) => void,
    private readonly delayMs = BATCH_DELAY_MS,
  ) {}

  handle(id: string): void {
    if (this.disposed || this.remembered.has(id) || this.pending.has(id)) return;
    this.pending.add(id);
    if (!this.timer) this.timer = setTimeout(() => void this.flush(), this.delayMs);
  }

  private async flush(): Promise<void> {
    this.timer = null;
    const taken = [...this.pending];
    this.pending.clear();
    let count: number;
    try {
      count = await this.refresh();
    } catch (error) {
      console.warn("[notification] SSE-triggered refresh failed", error);
      return;
    }
    if (this.disposed) return;
    for (const id of taken) {
      this.remembered.add(id);
      if (this.remembered.size > REMEMBERED_IDS) this.remembered.delete(this.remembered.values().next().value!);
    }
    if (count > 0) this.onNew(count);
  }

  dispose(): void {
    this.disposed = true;
    if (this.timer) clearTimeout(this.timer);
    this.timer = null;
    this.pending.clear();
  }
}

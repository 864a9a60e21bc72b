// One conversation's buffered turn events, kept per task in sequence order:
// at most a few tasks and the newest events of each, duplicates and events at
// or below what was already taken (the floor) left out.
import type { TurnEvent } from "./types";

export const TASK_BUFFER_LIMIT = 256;

interface TaskBuffer {
  events: TurnEvent[];
  evictedFloor: number;
  highWatermark: number;
}

export class TaskBuffers {
  private readonly buffers = new Map<string, TaskBuffer>();
  /** The tasks, first buffered first. */
  private order: string[] = [];

  get tasks(): readonly string[] {
    return this.order;
  }

  has(taskId: string): boolean {
    return this.buffers.has(taskId);
  }

  /** Every buffered event, task by task. */
  events(): TurnEvent[] {
    return this.order.flatMap((t) => this.buffers.get(t)?.events ?? []);
  }

  taskEvents(taskId: string): readonly TurnEvent[] {
    return this.buffers.get(taskId)?.events ?? [];
  }

  /** Starts a task's buffer (after the caller made room). */
  open(taskId: string): void {
    if (this.buffers.has(taskId)) return;
    this.buffers.set(taskId, { events: [], evictedFloor: 0, highWatermark: 0 });
    this.order.push(taskId);
  }

  delete(taskId: string): void {
    this.buffers.delete(taskId);
    this.order = this.order.filter((t) => t !== taskId);
  }

  /** Keeps the buffer of `taskId` alone. */
  keepOnly(taskId: string | null): void {
    for (const t of [...this.order]) if (t !== taskId) this.delete(t);
  }

  /** Adds an event to its task's open buffer; false when it was known or below the floor. */
  add(event: TurnEvent): boolean {
    const buffer = this.buffers.get(event.taskId);
    if (!buffer) return false;
    if (event.eventSeq <= buffer.evictedFloor || buffer.events.some((e) => e.eventSeq === event.eventSeq)) return false;
    buffer.events.push(event);
    buffer.events.sort((a, b) => a.eventSeq - b.eventSeq);
    if (buffer.events.length > TASK_BUFFER_LIMIT) {
      const dropped = buffer.events.splice(0, buffer.events.length - TASK_BUFFER_LIMIT);
      buffer.evictedFloor = dropped[dropped.length - 1].eventSeq;
    }
    buffer.highWatermark = Math.max(buffer.highWatermark, event.eventSeq);
    return true;
  }

  /** Drops a task's events up to `seq`, which were applied elsewhere; an emptied buffer goes. */
  trimThrough(taskId: string, seq: number): void {
    const buffer = this.buffers.get(taskId);
    if (!buffer) return;
    buffer.events = buffer.events.filter((e) => e.eventSeq > seq);
    buffer.evictedFloor = Math.max(buffer.evictedFloor, seq);
    if (buffer.events.length === 0) this.delete(taskId);
  }
}

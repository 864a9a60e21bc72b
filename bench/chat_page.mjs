// The chat's speed in headless Chromium on the production build:
//   1. a turn streams 200 text deltas per second for 10 s; no main-thread
//      task may take longer than 50 ms;
//   2. a 5,000-message conversation is paged back to its start and scrolled
//      down again; no task may take longer than 100 ms.
// Long tasks are read with the browser's own long-task observer.
// Usage: (cd frontend && npm run build) && node bench/chat_page.mjs
import { serveDist } from "../frontend/e2e/harness.mjs";
import {
  chatHost,
  longTasksSince,
  mark,
  openMockConversation,
} from "./mock_desktop.mjs";

const STREAM_RATE = 200;
const STREAM_SECONDS = Number(process.env.MV_BENCH_STREAM_SECONDS ?? 10);
const MESSAGES = 5000;
const STREAM_BUDGET_MS = 50;
const SCROLL_BUDGET_MS = 100;

async function openConversation(server, messageCount, running) {
  const { host, conversation } = chatHost(messageCount, running);
  const { browser, page } = await openMockConversation(server, host, {
    project: "Bench",
    conversation: "Long chat",
  });
  await page.getByTestId("chat-transcript").waitFor();
  return { browser, page, conversation };
}

const summary = (tasks) => ({
  count: tasks.length,
  longest: Math.round(Math.max(0, ...tasks)),
  all: tasks.map(Math.round).join(","),
});

const server = await serveDist();
let failed = false;
try {
  // 1. Streaming.
  {
    const { browser, page, conversation } = await openConversation(
      server,
      20,
      true,
    );
    try {
      const from = await mark(page);
      const total = STREAM_RATE * STREAM_SECONDS;
      await page.evaluate(
        ({ conversationId, total, interval }) =>
          new Promise((done) => {
            const emit = (eventSeq, method, params) =>
              window.__mvRelayDeliver({
                event: "codex-turn-event",
                payload: {
                  taskId: "t1",
                  conversationId,
                  eventSeq,
                  method,
                  params,
                  requestId: null,
                  receivedAt: Date.now(),
                },
              });
            emit(1, "mirevak/codex/turnStarted", {
              clientRequestId: "r1",
              userMessageId: "none",
            });
            let seq = 1;
            const start = performance.now();
            const timer = setInterval(() => {
              // Catch up with the wall clock so the rate holds even when a timer fires late.
              const due = Math.min(
                total,
                Math.floor(
                  ((performance.now() - start) / 1000) * (1000 / interval),
                ),
              );
              while (seq - 1 < due) {
                seq += 1;
                emit(seq, "item/agentMessage/delta", {
                  itemId: "m",
                  delta: `word${seq} `,
                });
              }
              if (seq - 1 >= total) {
                clearInterval(timer);
                done();
              }
            }, interval);
          }),
        {
          conversationId: conversation.id,
          total,
          interval: 1000 / STREAM_RATE,
        },
      );
      await page
        .waitForFunction(
          (last) =>
            document
              .querySelector('[data-streaming="true"]')
              ?.textContent?.includes(last),
          `word${total + 1}`,
          { timeout: 10_000 },
        )
        .catch(async (error) => {
          const state = await page.evaluate(() => ({
            streaming:
              document
                .querySelector('[data-streaming="true"]')
                ?.textContent?.slice(-80) ?? null,
            banner:
              document.querySelector('[data-testid="recovery-banner"]')
                ?.textContent ?? null,
            last: [
              ...document.querySelectorAll('[data-testid="transcript-row"]'),
            ]
              .pop()
              ?.textContent?.slice(-80),
          }));
          console.log("stream did not finish", state);
          throw error;
        });
      const s = summary(await longTasksSince(page, from));
      console.log(
        `stream: ${total} deltas in ${STREAM_SECONDS} s; long tasks ${s.count}, longest ${s.longest} ms (budget ${STREAM_BUDGET_MS} ms) [${s.all}]`,
      );
      if (s.longest > STREAM_BUDGET_MS) failed = true;
    } finally {
      await browser.close();
    }
  }
  // 2. A long transcript: page back to the first message, then scroll down again.
  {
    const { browser, page } = await openConversation(server, MESSAGES, false);
    try {
      const region = page.getByTestId("conversation-scroll-region");
      await region.hover();
      const from = await mark(page);
      const started = Date.now();
      const rows = () =>
        page
          .getByTestId("chat-transcript")
          .evaluate((el) => Number(el.dataset.rowCount));
      for (let i = 0; i < 200 && (await rows()) < MESSAGES + 1; i++) {
        const before = await rows();
        await page.mouse.wheel(0, -100000);
        await page
          .waitForFunction(
            (n) =>
              Number(
                document.querySelector('[data-testid="chat-transcript"]')
                  ?.dataset.rowCount,
              ) > n,
            before,
            { timeout: 5_000 },
          )
          .catch(() => undefined);
      }
      const paged = Date.now() - started;
      for (let i = 0; i < 60; i++) {
        await page.mouse.wheel(0, 4000);
        await page.waitForTimeout(16);
      }
      const s = summary(await longTasksSince(page, from));
      console.log(
        `transcript: ${await rows()} rows paged back in ${paged} ms, then scrolled; long tasks ${s.count}, longest ${s.longest} ms (budget ${SCROLL_BUDGET_MS} ms)`,
      );
      if (s.longest > SCROLL_BUDGET_MS || (await rows()) < MESSAGES + 1)
        failed = true;
    } finally {
      await browser.close();
    }
  }
} finally {
  await server.close();
}
process.exit(failed ? 1 : 0);

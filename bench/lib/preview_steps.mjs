// The previews of the "Files" conversation (journey_projects.mjs) as page
// scripts for the window benches: each link pressed as soon as it shows, as
// a user would, the preview awaited and closed again.

// The file links of the conversation and the preview each shows in the inspector.
export const INSPECTED = [
  ["notes", "workspace-inspector-text"],
  ["shots", "json-preview-viewer"],
  ["picture", "workspace-image"],
  ["clip", "workspace-video"],
];

/**
 * A script that opens the conversation and each of `links` (names of
 * INSPECTED) and, with `html`, the HTML preview, closing each again. A press
 * lost while the project just switched to still loads fails the step, unless
 * the script first waits `pause` ms (for a bench that reads what a preview
 * costs, not whether a press is lost).
 */
export function previewScript(
  links = INSPECTED.map(([name]) => name),
  { html = true, pause = 0 } = {},
) {
  const steps = INSPECTED.filter(([name]) => links.includes(name));
  return `
await openConversation("Previews", "Files");
await sleep(${pause});
const link = (name) => until("the link " + name, () => [...document.querySelectorAll('[data-testid="message-text"] *')].find((el) => el.children.length === 0 && el.textContent.trim() === name));
for (const [name, shown] of ${JSON.stringify(steps)}) {
  (await link(name)).click();
  await until(name + " shown", () => q('[data-testid="' + shown + '"]'));
  await press("the inspector's close", () => q('[data-testid="workspace-inspector-close"]'));
  await gone("the inspector closed", '[data-testid="workspace-inspector"]');
}
if (${html}) {
  await press("the HTML preview", () => q('[data-testid="html-preview-button"]'));
  await until("the HTML preview", () => q('[data-testid="html-preview-panel"]'));
  await press("the HTML preview's close", () => q('[data-testid="html-preview-close"]'));
  await gone("the HTML preview closed", '[data-testid="html-preview-panel"]');
}
`;
}

// Put before every script the window tests (and the window benches) run in
// the program's page: waiting on the page and acting on its elements. React
// sees a typed value only through the input's own value setter and an
// "input" event.
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
const until = async (what, probe, ms = 40000) => {
  for (const end = Date.now() + ms; ; await sleep(50)) {
    const found = await probe();
    if (found) return found;
    if (Date.now() > end) throw new Error("timed out waiting for " + what);
  }
};
const q = (selector) => document.querySelector(selector);
const withText = (selector, text) => [...document.querySelectorAll(selector)].find((el) => el.textContent.includes(text));
const fill = (input, value) => {
  Object.getOwnPropertyDescriptor(Object.getPrototypeOf(input), "value").set.call(input, value);
  input.dispatchEvent(new Event("input", { bubbles: true }));
};
const press = async (what, find) => (await until(what, () => { const el = find(); return el && !el.disabled && el; })).click();
const centre = (el) => { const box = el.getBoundingClientRect();
  return { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2) }; };
const openProject = async (name) => {
  const row = await until("the project " + name, () => withText('[data-testid="project-row"]', name));
  const toggle = row.querySelector("button[aria-expanded]");
  if (toggle.getAttribute("aria-expanded") !== "true") toggle.click();
};
// Past the start-up checks' screen, if it shows, to the sign-in form.
// `settled` is the checks' last status when the caller has it: a page that
// started after it takes it from a command whose answer may come once the
// sign-in page shows, and a failure then covers that page.
const pastStartupChecks = async (settled) => {
  if (settled === "error")
    await until("the start-up checks' failure", () => q('[data-testid="startup-resources-screen"][data-status="error"]'));
  await until("the sign-in page", () => q('[data-testid="login-page"]') || q('[data-testid="startup-resources-screen"]'));
  const startup = q('[data-testid="startup-resources-screen"]');
  if (startup) (await until("the way past the start-up checks", () => withText("button", "继续进入"))).click();
  return until("the sign-in form", () => q('input[name="account"]'));
};
// Fills the sign-in form as "mira" and submits it, past the start-up checks.
const submitSignIn = async (settled) => {
  await pastStartupChecks(settled);
  // The form takes in a remembered account as it starts: typed again until all holds.
  await until("the filled form", async () => {
    if (q('input[name="account"]').value !== "mira") fill(q('input[name="account"]'), "mira");
    if (q('input[name="password"]').value !== "secret-pass") fill(q('input[name="password"]'), "secret-pass");
    if (!q('[data-testid="login-consent"]').checked) q('[data-testid="login-consent"]').click();
    await sleep(100);
    return !q('[data-testid="login-submit"]').disabled;
  });
  q('[data-testid="login-submit"]').click();
};

// The canvases at the window's smallest sizes, against the real headless
// program: the drama canvas (its assets and an episode) and the redraw canvas
// at 800×600 and at the window's minimum width, in both languages and both
// themes. Every control the user can see lies inside the window and inside
// the boxes that clip it, or inside a box they can scroll to it. Screenshots
// of each go to the build's test-artifacts folder.
import assert from "node:assert/strict";
import { join } from "node:path";
import { describe, it } from "node:test";
import {
  artifactsDir,
  installRelayTransport,
  launchBrowser,
  nativeFlowSkip,
  openProject,
  repoRoot,
  resizeWindow,
  servePageAndMembers,
  signInToDesktop,
  startNative,
  switchLanguage,
  switchTheme,
  until,
  withSidebar,
  writeProjectFile,
} from "./harness.mjs";
import { writeDramaProject } from "./dramaProject.mjs";

const skip = nativeFlowSkip();
// Stand-ins of the drama and the redraw workflow skills: a redraw project is
// prepared (and asks for its execution mode) only with the redraw skill there.
const skills = join(repoRoot, "tests", "fixtures", "skills");
// Names no other project's name contains, so a project row is found by its name.
const DRAMA = "Drama fit";
const REDRAW = "Redraw fit";
const PLAIN = "Plain fit";
const shots = artifactsDir();
// The main window's minimum width and height, and the size users report from.
const SIZES = [
  [800, 600],
  [400, 600],
];
const LANGUAGES = [
  { language: "zh", menu: "中文", light: "浅色", dark: "深色" },
  { language: "en", menu: "English", light: "Light", dark: "Dark" },
];

/**
 * The controls shown on the page that a user cannot reach: past the window's
 * edge, or cut by a box that clips without scrolling. Cards on the canvas's
 * pane move with it and are left out; so is what a scrolling box holds.
 */
function unreachableControls() {
  const controls = document.querySelectorAll(
    "button, input, select, textarea, a[href], [role=button], [role=tab], [role=combobox]",
  );
  const scrolls = (el, axis) => {
    const style = window.getComputedStyle(el)[axis === "x" ? "overflowX" : "overflowY"];
    return style === "auto" || style === "scroll";
  };
  const faults = [];
  for (const control of controls) {
    if (control.closest(".react-flow__viewport, [aria-hidden=true], [inert]")) continue;
    if (!control.checkVisibility({ checkOpacity: true, checkVisibilityCSS: true })) continue;
    const box = control.getBoundingClientRect();
    if (box.width <= 1 || box.height <= 1) continue;
    let inScroller = false;
    const cuts = [];
    for (let el = control.parentElement; el && el !== document.documentElement; el = el.parentElement) {
      const style = window.getComputedStyle(el);
      if (style.overflowX === "visible" && style.overflowY === "visible") continue;
      if (scrolls(el, "x") || scrolls(el, "y")) {
        inScroller = true;
        break;
      }
      const clip = el.getBoundingClientRect();
      if (
        box.left < clip.left - 0.5 ||
        box.right > clip.right + 0.5 ||
        box.top < clip.top - 0.5 ||
        box.bottom > clip.bottom + 0.5
      )
        cuts.push(el.getAttribute("data-testid") ?? el.tagName.toLowerCase());
    }
    const outside =
      box.left < -0.5 || box.top < -0.5 || box.right > window.innerWidth + 0.5 || box.bottom > window.innerHeight + 0.5;
    // Lying under another element (a column squeezed below a panel) is out of reach too.
    const x = Math.min(Math.max((box.left + box.right) / 2, 0), window.innerWidth - 1);
    const y = Math.min(Math.max((box.top + box.bottom) / 2, 0), window.innerHeight - 1);
    const top = inScroller ? control : document.elementFromPoint(x, y);
    const covered = top !== null && !control.contains(top) && !top.contains(control);
    if ((outside && !inScroller) || cuts.length > 0 || covered) {
      const name = control.getAttribute("aria-label") ?? control.textContent.trim().slice(0, 30);
      const where = `x ${Math.round(box.left)}–${Math.round(box.right)}, y ${Math.round(box.top)}–${Math.round(box.bottom)}`;
      const why = cuts.length
        ? ` cut by ${cuts[0]}`
        : covered
          ? ` under ${top.getAttribute("data-testid") ?? top.tagName.toLowerCase()}`
          : "";
      faults.push(
        `"${name}" (${control.getAttribute("data-testid") ?? control.tagName.toLowerCase()}) at ${where}${why}`,
      );
    }
  }
  return faults;
}

describe("canvases at the window's smallest sizes", { skip }, () => {
  const standIns = servePageAndMembers();

  it("keep every control inside the window in both languages and themes", async () => {
    const native = await startNative({ env: { ...standIns.members.env, MIREVAK_RESOURCE_DIR: skills } });
    const browser = await launchBrowser();
    await installRelayTransport(browser.context, (request, page) => native.relay(request, page));
    try {
      const drama = await native.call("project_create", {
        name: DRAMA,
        projectType: "drama-gen",
        workflowSkillPath: "drama-gen/SKILL.md",
        workflowSkillPaths: ["drama-gen/SKILL.md"],
      });
      writeDramaProject(drama.path, { wardrobe: true });
      const redraw = await native.call("project_create", { name: REDRAW, projectType: "redraw" });
      writeProjectFile(redraw.path, "转绘方案/全剧/asset_confirmation.json", {
        assets: [{ kind: "character", targetName: "林晓", sourceName: "阿晓", episodes: "EP01", segments: "SEG1" }],
      });

      await native.call("project_create", { name: PLAIN, projectType: null });

      const page = await browser.context.newPage();
      await page.goto(standIns.server.url);
      await signInToDesktop(page);
      // The unread notification waiting at sign-in is summed up in a notice
      // over the window's bottom corner for a few seconds: the checks start
      // once it has gone by itself.
      const notice = page.getByTestId("notification-summary-toast");
      await notice.waitFor();
      await notice.waitFor({ state: "detached", timeout: 60_000 });
      const faults = [];
      // The full-window canvas hides the sidebar with the language and theme
      // switches: it gives way to the chat for them, and is opened again below.
      const sidebar = async () => {
        const fullWindow = page.locator("main[data-testid=skill-canvas-page]");
        if (await fullWindow.isVisible()) {
          await page.getByTestId("panel-action-canvas").first().click();
          await fullWindow.waitFor({ state: "detached" });
        }
        await withSidebar(page);
      };
      // `show`, when given, brings the view up again where the canvas was opened anew.
      const check = async (view, open, show = async () => {}) => {
        for (const [width, height] of SIZES) {
          await resizeWindow(page, 1280, 800);
          await sidebar();
          await open();
          for (const { language, menu, light, dark } of LANGUAGES) {
            await resizeWindow(page, 1280, 800);
            await sidebar();
            await switchLanguage(page, menu);
            for (const [theme, label] of [
              ["light", light],
              ["dark", dark],
            ]) {
              await resizeWindow(page, 1280, 800);
              await sidebar();
              await switchTheme(page, theme, label);
              await resizeWindow(page, width, height);
              // Without room beside the chat the panel folds away until its button is pressed again.
              const canvas = page.getByTestId("skill-canvas-page");
              if (!(await canvas.isVisible())) await page.getByTestId("panel-action-canvas").first().click();
              await canvas.waitFor();
              await show();
              const where = `${view} at ${width}×${height}, ${language}, ${theme}`;
              for (const fault of await page.evaluate(unreachableControls)) faults.push(`${where}: ${fault}`);
              await page.screenshot({ path: join(shots, `canvas-fit-${view}-${width}-${language}-${theme}.png`) });
              // Widened over the other columns, and back.
              const expand = page.getByTestId("canvas-expand-layout");
              if (await expand.isVisible()) {
                await expand.click();
                await page.locator("[data-testid=canvas-expand-layout][aria-pressed=true]").waitFor();
                for (const fault of await page.evaluate(unreachableControls))
                  faults.push(`${where}, widened: ${fault}`);
                await page.screenshot({
                  path: join(shots, `canvas-fit-${view}-${width}-${language}-${theme}-widened.png`),
                });
                await expand.click();
                await page.locator("[data-testid=canvas-expand-layout][aria-pressed=false]").waitFor();
              }
              // Each of the toolbar's pickers open, its list beside it.
              const pickers = page.locator(
                "[data-canvas-toolbar] :is([aria-expanded], [data-testid^=redraw-navigator-])",
              );
              for (let i = 0; i < (await pickers.count()); i++) {
                const picker = pickers.nth(i);
                await picker.click();
                const name = await picker.getAttribute("data-testid");
                for (const fault of await page.evaluate(unreachableControls))
                  faults.push(`${where}, ${name} open: ${fault}`);
                if (i === 0)
                  await page.screenshot({
                    path: join(shots, `canvas-fit-${view}-${width}-${language}-${theme}-picker.png`),
                  });
                await picker.click();
              }
            }
          }
        }
      };
      const openDramaCanvas = async () => {
        await openProject(page, DRAMA);
        const pressed = page.locator("[data-testid=panel-action-canvas][aria-pressed=true]");
        if (!(await pressed.isVisible())) await page.getByTestId("panel-action-canvas").first().click();
        await page.getByTestId("skill-canvas-page").waitFor();
      };
      await check("drama-assets", openDramaCanvas);
      const showEpisode = async () => {
        await page.getByTestId("skill-canvas-option-ep01").click();
        await page.getByTestId("episode-group-node").first().waitFor();
      };
      await check(
        "drama-episode",
        async () => {
          await openDramaCanvas();
          await showEpisode();
        },
        showEpisode,
      );
      // The redraw project opens its workbench on its own the first time the
      // page sees it wait for an execution mode, over a canvas shown before:
      // the canvas is pressed after that. Later the project keeps its canvas.
      let redrawSeen = false;
      await check("redraw", async () => {
        await openProject(page, REDRAW);
        if (!redrawSeen) await page.locator("[data-testid=panel-action-workbench][aria-pressed=true]").waitFor();
        redrawSeen = true;
        const pressed = page.locator("[data-testid=panel-action-canvas][aria-pressed=true]");
        if (!(await pressed.isVisible())) await page.getByTestId("panel-action-canvas").first().click();
        await page.getByTestId("skill-canvas-page").waitFor();
      });
      // The canvas panel kept open from the redraw project shows the plain
      // project's canvas in the panel; its own form takes the chat's place:
      // the button closes the panel, then opens the canvas as the page. On
      // the busy machine a press while the project switch settles can come
      // to nothing: the canvas button is pressed again until the page shows.
      await check("plain", async () => {
        await openProject(page, PLAIN);
        await page.waitForFunction((name) => {
          const title = document.querySelector("[data-testid=skill-canvas-title-bar]");
          return !title || title.textContent.includes(name);
        }, PLAIN);
        const fullWindow = page.locator("main[data-testid=skill-canvas-page]");
        await until(async () => {
          if (await fullWindow.isVisible()) return true;
          const canvas = page.getByTestId("skill-canvas-page");
          const shown = (await canvas.count()) > 0;
          await page.getByTestId("panel-action-canvas").first().click();
          if (shown) await canvas.waitFor({ state: "detached" });
          else await fullWindow.waitFor({ timeout: 5_000 }).catch(() => null);
          return fullWindow.isVisible();
        }, "the plain project's canvas as the page");
      });
      await resizeWindow(page, 1280, 800);
      await sidebar();
      await switchLanguage(page, "中文");
      assert.deepEqual(faults, []);
    } finally {
      await browser.close();
      await native.stop();
    }
  });
});

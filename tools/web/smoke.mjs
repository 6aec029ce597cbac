// Smoke test of the web build in headless Chromium: the page loads, the tutorial starts,
// a touch loop drawn around the prisoner captures it and wins, a screenshot shows the
// arena, a reload finds the stored progress, a hidden page pauses, and a damaged store
// falls back as on the desktop. The page installs as an app (manifest and icons), starts
// again with its server stopped (from the service worker), takes a new build cleanly,
// and the busiest level keeps within its draw-call budget by the game's own counter. A
// browser too old for the program is told so.
//
// Usage: node tools/web/smoke.mjs [SITE_DIR]   (default build-web/site)
// Chromium: $ROUNDUP_CHROMIUM, else `chromium` on PATH. The server binds 127.0.0.1 only.
import { mkdirSync } from "node:fs";
import { resolve } from "node:path";
import { mkdtempSync, cpSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { openGame, sleep } from "./harness.mjs";
import { serve } from "./serve.mjs";

const site = resolve(process.argv[2] || "build-web/site");
const shots = resolve(process.env.ROUNDUP_WEB_SHOTS || "build-web/smoke");
mkdirSync(shots, { recursive: true });

let passed = 0, failed = 0;
async function check(name, fn) {
  const t0 = Date.now();
  try {
    await fn();
    passed++;
    console.log(`ok   ${name} (${((Date.now() - t0) / 1000).toFixed(1)} s)`);
  } catch (e) {
    failed++;
    console.log(`FAIL ${name}: ${e.message}`);
  }
}
function expect(cond, what) {
  if (!cond) throw new Error(what);
}

const game = await openGame(site, { width: 390, height: 844, scale: 2 });
try {
  let tutorialStart;
  await check("page loads and the tutorial scene starts", async () => {
    tutorialStart = await game.waitEvent((e) => e.type === "scene" && e.name === "Gameplay", 90000, "a gameplay scene line");
    expect(tutorialStart.template === "Levels/Level -1", `first scene is ${tutorialStart.template}, not the tutorial`);
    await game.waitEvent((e) => e.type === "analytics" && e.name === "level_started", 30000, "level_started");
    const overlayGone = await game.page.$eval("#overlay", (el) => el.classList.contains("gone"));
    expect(overlayGone, "the loading overlay is still shown");
  });

  await check("a touch loop around the prisoner captures it and wins", async () => {
    const state = await game.dump();
    const prisoner = (state.npcs || []).find((n) => n.type === "prisoner");
    expect(prisoner, "no prisoner in the tutorial's state");
    await game.waitCameraStill(prisoner.pos[0], prisoner.pos[2]);
    const loop = [];
    for (let i = 0; i <= 24; ++i) {
      const a = (2 * Math.PI * i) / 24;
      loop.push([prisoner.pos[0] + 1.8 * Math.cos(a), prisoner.pos[2] + 1.8 * Math.sin(a)]);
    }
    // Each touch event waits for a frame of its own (the browser aligns them with
    // animation frames), so the stroke takes 24 frames whatever the pause between.
    await game.touchStroke(await game.worldToPage(loop), 400);
    const capture = await game.waitEvent((e) => e.type === "event" && /captur/i.test(e.name), 20000, "a capture event");
    expect(!capture.npc || capture.npc === prisoner.name, `captured ${capture.npc}, not ${prisoner.name}`);
    const win = await game.waitEvent((e) => e.type === "screen", 30000, "an end screen");
    expect(win.name === "win", `end screen is '${win.name}'`);
    await game.waitEvent((e) => e.type === "sound" && e.name === "capture", 1000, "the capture's sound line");
    const audio = await game.page.evaluate(() => Module.SDL2 && Module.SDL2.audioContext && Module.SDL2.audioContext.state);
    expect(audio === "running", `the page's audio is '${audio}' after the touches, not running`);
  });

  await check("a screenshot shows the arena", async () => {
    const file = `${shots}/smoke-win.png`;
    const stats = await game.screenshot(file);
    console.log(`     ${file}: ${stats.colours} colours, ${(100 * stats.background).toFixed(0)}% page background`);
    expect(stats.colours >= 12, `only ${stats.colours} distinct colours: no arena drawn`);
    expect(stats.background < 0.5, "the page background covers half the screen");
  });

  await check("the progress is stored and a reload loads the next level", async () => {
    // The button pops in at the end of the win screen's entrance; like a player, tap
    // again if the first tap came before it was there.
    let next = null;
    for (let tries = 0; tries < 10 && !next; ++tries) {
      try {
        await game.tapObject("NextButton");
      } catch (err) {
        // Gone already: the scene is on its way.
      }
      try {
        next = await game.waitEvent((e) => e.type === "scene" && e.t > tutorialStart.t && e.template, 5000, "the next scene");
      } catch (err) {
        next = null;
      }
    }
    expect(next, "no next scene after tapping NextButton ten times");
    expect(next.template !== "Levels/Level -1", "the tutorial loaded again after winning it");
    const stored = await game.page.evaluate(() => localStorage.getItem("roundup/prefs"));
    expect(stored && JSON.parse(stored).ints.LevelIndex >= 0, `stored prefs lack the level: ${stored}`);
    await game.reload();
    const after = await game.waitEvent((e) => e.type === "scene" && e.name === "Gameplay", 90000, "a scene after the reload");
    expect(after.template === next.template, `after the reload ${after.template} loaded, not ${next.template}`);
  });

  await check("the canvas follows a rotation at the screen's pixel density", async () => {
    const drawable = async () => (await game.probeWorld(0, 0)).size;
    const before = await drawable();
    expect(before[0] === 780 && before[1] === 1688, `portrait drawable is ${before}, not 780x1688`);
    await game.page.setViewport({ width: 844, height: 390, deviceScaleFactor: 2, isMobile: true, hasTouch: true });
    await sleep(500);
    const turned = await drawable();
    expect(turned[0] === 1688 && turned[1] === 780, `landscape drawable is ${turned}, not 1688x780`);
    await game.page.setViewport({ width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true });
    await sleep(500);
    const back = await drawable();
    expect(back[0] === 780 && back[1] === 1688, `drawable after turning back is ${back}`);
  });

  await check("a hidden page pauses the game and a shown one goes on", async () => {
    await game.waitEvent((e) => e.type === "analytics" && e.name === "level_started", 30000, "level_started");
    await game.setHidden(true);
    await game.waitEvent((e) => e.type === "log" && /page hidden/.test(e.text), 5000, "the paused log line");
    const a = await game.dump();
    await sleep(700);
    const b = await game.dump();
    expect(a.frame === b.frame, `frames ran while hidden (${a.frame} -> ${b.frame})`);
    await game.setHidden(false);
    await game.waitEvent((e) => e.type === "log" && /page shown/.test(e.text), 5000, "the resumed log line");
    await sleep(500);
    const c = await game.dump();
    expect(c.frame > b.frame, "no frames after the page was shown again");
    expect(c.paused === true && c.ui["Pause Title"] === "PAUSED", "the page came back without the pause panel");
    await game.tapObject("ResumeButton");
    await game.waitEvent((e) => e.type === "log" && e.text === "game resumed", 5000, "the resume after a tap");
  });

  await check("a damaged store falls back to its backup and is repaired", async () => {
    // A good backup (level 3, tutorial done) and a main copy cut off mid-write.
    await game.page.evaluate(() => {
      localStorage.setItem("roundup/prefs.bak", JSON.stringify({ version: 1, ints: { LevelIndex: 2, TutorialCompleted: 1 }, strings: {} }));
      localStorage.setItem("roundup/prefs", '{"version":1,"ints":{"LevelInd');
    });
    await game.reload();
    await game.waitEvent((e) => e.type === "log" && /localStorage\[roundup\/prefs\] is unreadable/.test(e.text), 90000,
      "the unreadable-prefs warning");
    await game.waitEvent((e) => e.type === "log" && /restored from the backup/.test(e.text), 5000, "the restore line");
    const scene = await game.waitEvent((e) => e.type === "scene" && e.name === "Gameplay", 30000, "a scene");
    expect(scene.template === "Levels/Level 2", `the backup's level did not load (${scene.template})`);
    await sleep(300);
    const repaired = JSON.parse(await game.page.evaluate(() => localStorage.getItem("roundup/prefs")));
    expect(repaired.ints.LevelIndex === 2, `the main copy was not repaired: ${JSON.stringify(repaired)}`);
  });

  await check("the manifest installs the game full-screen in portrait with icons that load", async () => {
    const m = await game.page.evaluate(async () => {
      const link = document.querySelector('link[rel="manifest"]');
      if (!link) return { error: "no manifest link" };
      const response = await fetch(link.href);
      const manifest = await response.json();
      const icons = [];
      for (const icon of manifest.icons || []) {
        const img = new Image();
        img.src = new URL(icon.src, link.href).href;
        try {
          await img.decode();
          icons.push({ sizes: icon.sizes, purpose: icon.purpose, width: img.naturalWidth, height: img.naturalHeight });
        } catch (e) {
          icons.push({ sizes: icon.sizes, error: String(e) });
        }
      }
      return { type: response.headers.get("content-type"), manifest, icons };
    });
    expect(!m.error, m.error);
    expect(/manifest\+json/.test(m.type), `manifest served as ${m.type}`);
    const man = m.manifest;
    expect(man.name === "Roundup" && man.short_name, `name ${man.name} / ${man.short_name}`);
    expect(man.start_url && man.display === "fullscreen" && man.orientation === "portrait",
      `start_url ${man.start_url}, display ${man.display}, orientation ${man.orientation}`);
    expect(/^#[0-9a-f]{6}$/i.test(man.theme_color) && man.background_color, `theme ${man.theme_color}`);
    for (const want of ["192x192", "512x512"]) {
      const hit = m.icons.find((i) => i.sizes === want && !i.error);
      expect(hit, `no ${want} icon that loads: ${JSON.stringify(m.icons)}`);
      expect(`${hit.width}x${hit.height}` === want, `the ${want} icon is ${hit.width}x${hit.height}`);
    }
    expect(m.icons.some((i) => /maskable/.test(i.purpose || "")), "no maskable icon");
    for (const i of m.icons) expect(!i.error, `icon ${i.sizes}: ${i.error}`);
  });

  await check("with the server stopped, the page starts again from the service worker", async () => {
    await game.page.evaluate(() => navigator.serviceWorker.ready);
    // Ready once every file is cached; the worker takes the page over when it activates.
    await game.page.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: 20000 });
    await game.server.server.close();
    game.server.server.closeAllConnections();
    const down = await game.page.evaluate(() => fetch("/?probe=" + Date.now(), { cache: "no-store" }).then(() => "up", () => "down"));
    await game.reload();
    const scene = await game.waitEvent((e) => e.type === "scene" && e.name === "Gameplay", 90000, "a scene offline");
    expect(scene.template, "no level offline");
    await game.waitEvent((e) => e.type === "analytics" && e.name === "level_started", 30000, "level_started offline");
    const shown = await game.page.$eval("#overlay", (el) => el.classList.contains("gone"));
    expect(shown, "the loading overlay is still shown offline");
    console.log(`     server ${down === "down" ? "stopped" : "still answering (fetches went to the worker)"}; ${scene.template} started offline`);
  });

  await check("a new build served later replaces the old one cleanly", async () => {
    // The same program under another build id: the page, its worker and cache change.
    const dir = mkdtempSync(join(tmpdir(), "roundup-build-"));
    try {
      cpSync(site, dir, { recursive: true });
      const page = readFileSync(join(dir, "index.html"), "utf8");
      const old = /var BUILD = "([0-9a-f]+)"/.exec(page)[1];
      const fresh = old.split("").reverse().join("");
      for (const f of ["index.html", "sw.js"]) writeFileSync(join(dir, f), readFileSync(join(dir, f), "utf8").replaceAll(old, fresh));
      game.server = await serve(dir, { port: game.server.port });
      await game.reload();
      await game.waitEvent((e) => e.type === "analytics" && e.name === "level_started", 90000, "level_started on the new build");
      expect(await game.page.evaluate((id) => document.documentElement.innerHTML.includes(id), fresh), "the old page is still shown");
      await game.page.waitForFunction(async (id) => {
        const keys = await caches.keys();
        return keys.length === 1 && keys[0] === "roundup-" + id;
      }, { timeout: 30000, polling: 500 }, fresh);
      const keys = await game.page.evaluate(() => caches.keys());
      console.log(`     build ${old} -> ${fresh}; caches now ${keys.join(", ")}`);
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });
} finally {
  await game.close();
}

// Phone size at a pixel ratio of 2, stored progress at the busiest level.
const BUSIEST = 9, BUDGET = 60;
const heavy = await openGame(site, { width: 390, height: 844, scale: 2, query: "seed=1", prefs: { TutorialCompleted: 1, LevelIndex: BUSIEST } });
try {
  await check(`template ${BUSIEST} draws in at most ${BUDGET} calls a frame, by the game's own count`, async () => {
    const scene = await heavy.waitEvent((e) => e.type === "scene" && e.name === "Gameplay", 90000, "the scene");
    expect(scene.template === `Levels/Level ${BUSIEST}`, `loaded ${scene.template}`);
    await heavy.waitEvent((e) => e.type === "analytics" && e.name === "level_started", 30000, "level_started");
    await sleep(1000);
    const r = (await heavy.dump()).render;
    expect(r && r.device === "gl", `no GL counts in the state line: ${JSON.stringify(r)}`);
    console.log(`     ${r.drawCalls} draw calls for ${r.meshDraws} meshes and ${r.uiQuads} interface quads`);
    expect(r.meshDraws >= 50, `only ${r.meshDraws} meshes drawn: the level did not show`);
    expect(r.drawCalls <= BUDGET, `${r.drawCalls} draw calls`);
  });
  await check("a browser without WebAssembly's exceptions is told so instead of a load error", async () => {
    const page = await heavy.browser.newPage();
    await page.evaluateOnNewDocument(() => { WebAssembly.validate = () => false; });
    await page.goto(heavy.server.url);
    await page.waitForFunction(() => document.getElementById("overlay").classList.contains("error"), { timeout: 10000 });
    const text = await page.evaluate(() => document.getElementById("status").textContent);
    expect(/too old for the game/.test(text), `the page says: ${text}`);
    await page.close();
  });
} finally {
  await heavy.close();
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);

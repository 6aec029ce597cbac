// Smoke test of the web build in headless Chromium: the page loads, the tutorial starts,
// a touch loop drawn around the prisoner captures it and wins, a screenshot shows the
// arena, a reload finds the stored progress, a hidden page pauses, and a damaged store
// falls back as on the desktop.
//
// Usage: node tools/web/smoke.mjs [SITE_DIR]   (default build-web/site)
// Chromium: $ROUNDUP_CHROMIUM, else `chromium` on PATH. The server binds 127.0.0.1 only.
import { mkdirSync } from "node:fs";
import { resolve } from "node:path";
import { openGame, sleep } from "./harness.mjs";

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
} finally {
  await game.close();
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);

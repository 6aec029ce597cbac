// Figures of the web build against the native one, on this machine:
//  - transfer size: each file gzipped, and the bytes the server sent for one page load
//    (its service worker's install included);
//  - time from navigation to the first frame drawn (a fence after it has signalled, so the
//    GPU has finished it; headless Chromium, localhost, cold);
//  - frame time of the heaviest level, uncapped, in the browser and natively.
//
// Usage: node tools/web/bench.mjs SITE_DIR NATIVE_BINARY [--seconds N] [--loads N]
//        [--sittings N] [--quality NAME] [--level N] [--size WxH] [--no-frames]
// --no-frames stops after the transfer and first-frame figures (no native build needed).
// Both sides run uncapped, and every frame ends waiting for the GPU, so a frame's time
// is all it cost: input, the world, the draw calls and the GPU's work. Natively that
// is --uncapped: no frame cap, no vertical sync, glFinish after each frame. In the
// browser it is the page's uncapped=1 (each frame ends with a one-pixel read, which
// waits for the GPU process; a browser's finish() only flushes) in a browser started
// without its frame-rate limit, so the animation frames come as fast as the page
// takes them (a loop on timers instead outruns the GPU process and stalls the page).
// The page's own work and its wait for the GPU are printed apart. Both draw with the
// machine's software GL (the browser WebGL2 on SwiftShader, native GL 3.3 on Mesa's
// llvmpipe under Xvfb), at the same drawable size (390x844, a phone's CSS size at a
// pixel ratio of 1), the same seed and the same held quality level (--quality, default
// High), so the adaptive quality cannot make one side draw less. A frame's time is
// wall time over frames counted by the game itself, after the level has run for a while.
//
// The heaviest level is picked by measurement: each played template runs natively for
// a short while and the slowest is benchmarked. A sitting is one browser run, one
// native run and each side's floor (what a frame costs that only clears and waits); the
// figures are the medians over the sittings.
import { spawn } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { gzipSync } from "node:zlib";
import puppeteer from "puppeteer-core";
import { chromiumArgs, findChromium, openGame, sleep } from "./harness.mjs";
import { serve } from "./serve.mjs";

const argv = process.argv.slice(2);
const opt = (name, dflt) => {
  const i = argv.indexOf(name);
  return i >= 0 ? argv[i + 1] : dflt;
};
const site = resolve(argv[0] || "build-web/site");
const native = resolve(argv[1] || "build-bench-native/app/roundup");
const seconds = Number(opt("--seconds", 8));
const loads = Number(opt("--loads", 5));
const sittings = Number(opt("--sittings", 3));
const quality = opt("--quality", "High");
const forcedLevel = opt("--level", null);
const noFrames = argv.includes("--no-frames");
const [W, H] = opt("--size", "390x844").split("x").map(Number);
const contentDir = resolve(new URL("../../content", import.meta.url).pathname);
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

// Templates the game plays: 0 .. _maxLevels - 1 of Gameplay.json.
function playedLevels() {
  const find = (v) => {
    if (!v || typeof v !== "object") return undefined;
    if (typeof v._maxLevels === "number") return v._maxLevels;
    for (const k of Object.keys(v)) {
      const r = find(v[k]);
      if (r !== undefined) return r;
    }
    return undefined;
  };
  const n = find(JSON.parse(readFileSync(join(contentDir, "Gameplay.json"), "utf8"))) ?? 10;
  return [...Array(n).keys()];
}

// The level as stored progress, past the tutorial (the tutorial loads first otherwise).
const prefsFor = (level) => ({ TutorialCompleted: 1, LevelIndex: level });

// A fresh Xvfb for fn(display); ROUNDUP_BENCH_DISPLAY picks the display (default: a random one).
async function withXvfb(fn) {
  const display = process.env.ROUNDUP_BENCH_DISPLAY || `:${200 + Math.floor(Math.random() * 500)}`;
  const xvfb = spawn("Xvfb", [display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"], { stdio: "ignore" });
  try {
    await sleep(800);
    return await fn(display);
  } finally {
    xvfb.kill();
  }
}

// The native game in a real window under Xvfb. Frames and time between level_started
// and the state line written when SIGTERM ends the run give the frame time.
async function nativeRun(level, runSeconds) {
  const dir = mkdtempSync(join(tmpdir(), "roundup-bench-"));
  try {
    return await withXvfb(async (display) => {
      writeFileSync(join(dir, "prefs.json"), JSON.stringify({ version: 1, ints: prefsFor(level), strings: {} }));
      const events = join(dir, "events.jsonl");
      const game = spawn(native, ["--seed", "1", "--size", `${W}x${H}`, "--uncapped", "--quality", quality,
        "--prefs", join(dir, "prefs.json"), "--events", events], { stdio: "ignore", env: { ...process.env, DISPLAY: display } });
      const ended = new Promise((ok) => game.on("exit", ok));
      await sleep((2 + runSeconds) * 1000);
      game.kill("SIGTERM");
      await ended;
      const lines = readFileSync(events, "utf8").split("\n").filter(Boolean).map((l) => JSON.parse(l));
      const scene = lines.find((e) => e.type === "scene");
      if (!scene || scene.template !== `Levels/Level ${level}`) throw new Error(`native loaded ${scene && scene.template}`);
      const start = lines.find((e) => e.type === "analytics" && e.name === "level_started");
      const end = lines.filter((e) => e.type === "state").pop();
      if (!start || !end) throw new Error("the native run wrote no level_started or final state line");
      // The first second after the start warms caches and settles the camera.
      let warm = lines.find((e) => e.t >= start.t + 1.0 && e.frame < end.frame);
      if (!warm) warm = start;
      const ms = (1000 * (end.t - warm.t)) / (end.frame - warm.frame);
      return { ms, frames: end.frame - warm.frame, drawCalls: end.render && end.render.drawCalls };
    });
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// What every frame costs natively before any game (NativeFloor.cpp, built by bench.sh
// next to the native build): a window the game's size cleared, shown and waited for.
async function nativeFloor() {
  const floorBinary = join(dirname(dirname(native)), "native-floor");
  if (!existsSync(floorBinary)) return null;
  return withXvfb((display) => new Promise((ok, fail) => {
    // X11 as the game takes it under Xvfb; SDL would otherwise fall back to a driver that shows nothing.
    const p = spawn(floorBinary, [String(W), String(H)],
      { stdio: ["ignore", "pipe", "inherit"], env: { ...process.env, DISPLAY: display, SDL_VIDEODRIVER: "x11" } });
    let out = "";
    p.stdout.on("data", (d) => (out += d));
    p.on("exit", (code) => (code === 0 && Number(out) > 0 ? ok(Number(out)) : fail(new Error(`native-floor failed (${code})`))));
  }));
}

async function browserRun(level, runSeconds) {
  const g = await openGame(site, { width: W, height: H, scale: 1, query: `seed=1&quality=${quality}&uncapped=1`,
    prefs: prefsFor(level), uncapped: true });
  try {
    const scene = await g.waitEvent((e) => e.type === "scene" && e.name === "Gameplay", 90000, "the scene");
    if (scene.template !== `Levels/Level ${level}`) throw new Error(`the browser loaded ${scene.template}`);
    await g.waitEvent((e) => e.type === "analytics" && e.name === "level_started", 90000, "level_started");
    await sleep(1000);
    const a = await g.call(() => window.roundup.frameStats(), null, (e) => e.type === "frames", "frames");
    await sleep(runSeconds * 1000);
    const b = await g.call(() => window.roundup.frameStats(), null, (e) => e.type === "frames", "frames");
    const state = await g.dump();
    return { ms: (1000 * (b.t - a.t)) / b.count, frames: b.count, workMs: b.meanMs - b.gpuWaitMs, gpuWaitMs: b.gpuWaitMs,
      drawCalls: state.render && state.render.drawCalls };
  } finally {
    await g.close();
  }
}

// What every frame costs in this browser before any game: the page's compositing and
// the wait for the GPU process, with a WebGL2 canvas the game's size cleared each frame.
async function browserFloor() {
  const browser = await puppeteer.launch({ executablePath: findChromium(), headless: true, args: chromiumArgs({ uncapped: true }) });
  try {
    const page = await browser.newPage();
    await page.setViewport({ width: W, height: H, deviceScaleFactor: 1 });
    await page.setContent(`<body style="margin:0"><canvas width=${W} height=${H}></canvas></body>`);
    return await page.evaluate(() => new Promise((done) => {
      const gl = document.querySelector("canvas").getContext("webgl2", { antialias: false, alpha: false, stencil: false });
      const px = new Uint8Array(4);
      let n = 0, t0 = 0;
      const frame = () => {
        gl.clearColor(n % 2, 0.5, 0.2, 1);
        gl.clear(gl.COLOR_BUFFER_BIT | gl.DEPTH_BUFFER_BIT);
        gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, px);
        if (++n === 60) t0 = performance.now();
        if (n === 360) done((performance.now() - t0) / 300);
        else requestAnimationFrame(frame);
      };
      requestAnimationFrame(frame);
    }));
  } finally {
    await browser.close();
  }
}

console.log("== transfer size");
let total = 0;
for (const f of ["index.html", "roundup.js", "roundup.wasm", "roundup.data"]) {
  const raw = statSync(join(site, f)).size;
  const gz = gzipSync(readFileSync(join(site, f)), { level: 9 }).length;
  total += gz;
  console.log(`  ${f.padEnd(13)} ${String(raw).padStart(9)} bytes  ${String(gz).padStart(9)} gzipped`);
}
console.log(`  total gzipped: ${total} bytes (${(total / 1048576).toFixed(2)} MiB)`);

// A cold load: a new browser context each time (empty HTTP cache, no service worker,
// no stored progress) in a browser that already runs, as a player's first visit is.
// The first load of the browser process itself is reported apart: it also pays for
// starting the browser's network and GPU processes.
console.log(`== navigation to first frame (${loads} cold loads, 390x844 at 2x, localhost)`);
const firsts = [], handed = [];
let sent = 0, launchFirst = 0, timings = null;
{
  const server = await serve(site);
  const browser = await puppeteer.launch({ executablePath: findChromium(), headless: true, args: chromiumArgs() });
  try {
    for (let i = 0; i <= loads; ++i) {
      const ctx = await browser.createBrowserContext();
      const page = await ctx.newPage();
      await page.setViewport({ width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true });
      const before = server.bytesSent();
      await page.goto(server.url, { waitUntil: "load" });
      await page.waitForFunction(() => window.roundupTimings && window.roundupTimings.drawn > 0, { timeout: 90000, polling: 10 });
      const t = await page.evaluate(() => ({ first: window.roundupFirstFrame, ...window.roundupTimings }));
      // The service worker fills its cache after the first frame: its fetches count too.
      await page.evaluate(() => Promise.race([navigator.serviceWorker ? navigator.serviceWorker.ready : null,
        new Promise((ok) => setTimeout(ok, 10000))]));
      await sleep(300);
      if (i === 0) launchFirst = t.drawn;
      else {
        firsts.push(t.drawn);
        handed.push(t.first);
        timings = t;
        sent = server.bytesSent() - before;
      }
      await ctx.close();
    }
  } finally {
    await browser.close();
    server.server.close();
  }
}
console.log(`  first frame drawn after ${firsts.map((x) => x.toFixed(0)).join(", ")} ms; median ${median(firsts).toFixed(0)} ms`);
console.log(`  (handed to the browser after ${handed.map((x) => x.toFixed(0)).join(", ")} ms; median ${median(handed).toFixed(0)} ms)`);
console.log(`  (the browser's very first page: ${launchFirst.toFixed(0)} ms)`);
const ms = (x) => (x === undefined ? "?" : x.toFixed(0));
console.log(`  last load: page script ${ms(timings.page)}, WebGL context ${ms(timings.context)}, content ${ms(timings.content)}, ` +
  `program compiled ${ms(timings.compiled)}, started ${ms(timings.instantiated)}, first frame handed over ${ms(timings.first)}, ` +
  `drawn ${ms(timings.drawn)} ms`);
console.log(`  one page load sent ${sent} bytes (gzip over HTTP)`);
if (noFrames) process.exit(0);

let level;
if (forcedLevel !== null) {
  level = Number(forcedLevel);
  console.log(`== level: template ${level} (asked for)`);
} else {
  console.log(`== heaviest level: each played template natively, uncapped, quality ${quality}, 2 s`);
  let worst = null;
  const costs = [];
  for (const l of playedLevels()) {
    const r = await nativeRun(l, 2);
    costs.push(`${l}: ${r.ms.toFixed(2)}`);
    if (!worst || r.ms > worst.ms) worst = { level: l, ms: r.ms };
  }
  console.log(`  ms a frame by template: ${costs.join(", ")}`);
  level = worst.level;
  console.log(`  heaviest: template ${level}`);
}

console.log(`== frame time, template ${level}, ${W}x${H}, quality ${quality}, seed 1, native uncapped, ${sittings} sittings of ${seconds} s`);
// Each sitting also takes both floors, so what the game itself adds to a frame on each
// side (its frame time less the floor) can be set side by side under the same load.
const web = [], nat = [], ratios = [], floorsWeb = [], floorsNat = [], shares = [];
for (let s = 0; s < sittings; ++s) {
  const b = await browserRun(level, seconds);
  const n = await nativeRun(level, seconds);
  const fw = await browserFloor();
  const fn = await nativeFloor();
  web.push(b.ms);
  nat.push(n.ms);
  ratios.push(b.ms / n.ms);
  floorsWeb.push(fw);
  if (fn !== null) {
    floorsNat.push(fn);
    shares.push((b.ms - fw) / (n.ms - fn));
  }
  console.log(`  sitting ${s + 1}: browser ${b.ms.toFixed(2)} ms (${b.frames} frames, ${b.drawCalls} draw calls, ` +
    `${b.workMs.toFixed(2)} ms the page's work, ${b.gpuWaitMs.toFixed(2)} ms waiting for the GPU), ` +
    `native ${n.ms.toFixed(2)} ms (${n.frames} frames, ${n.drawCalls} draw calls), ratio ${(b.ms / n.ms).toFixed(2)}; ` +
    `floors: browser ${fw.toFixed(2)} ms, native ${fn === null ? "?" : fn.toFixed(2) + " ms"}`);
}
const range = (xs) => `median ${median(xs).toFixed(2)} (${Math.min(...xs).toFixed(2)}–${Math.max(...xs).toFixed(2)})`;
console.log(`  median: browser ${median(web).toFixed(2)} ms a frame, native ${median(nat).toFixed(2)} ms a frame`);
console.log(`  browser / native frame time: ${range(ratios)}`);
console.log(`  the browser's floor: ${median(floorsWeb).toFixed(2)} ms a frame for a page that only clears a ` +
  `${W}x${H} WebGL2 canvas and waits for the GPU, in the same uncapped browser`);
if (shares.length) {
  console.log(`  the native floor: ${median(floorsNat).toFixed(2)} ms a frame for a ${W}x${H} window that is only ` +
    `cleared, shown and waited for`);
  console.log(`  the game's own part of a frame (frame time less the floor), browser / native: ${range(shares)}`);
} else {
  console.log("  (no native-floor binary next to the native build: tools/web/bench.sh builds it)");
}

// Figures of the web build, in one sitting on one machine:
//  - transfer size: each file gzipped, and the bytes the server sent for one page load;
//  - time from navigation to the first rendered frame (headless Chromium, localhost);
//  - frame time of the busiest level in the browser against the native build.
//
// Usage: node tools/web/bench.mjs SITE_DIR NATIVE_BINARY [--seconds N] [--loads N]
// The frame comparison runs the same level and seed in both, each drawing with the
// machine's software GL, at a phone's size (390x844 pixels) and at a stamp-sized
// canvas (96x170) where the pixel work all but vanishes and the engine's own work is
// what is compared. A browser frame's time is its work (input, the world's frame,
// handing the picture over, which waits for WebGL); a native frame's is 1 / its rate
// with no frame cap.
import { spawn } from "node:child_process";
import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { gzipSync } from "node:zlib";
import { openGame, sleep } from "./harness.mjs";

const argv = process.argv.slice(2);
const opt = (name, dflt) => {
  const i = argv.indexOf(name);
  return i >= 0 ? Number(argv[i + 1]) : dflt;
};
const site = resolve(argv[0] || "build-web/site");
const native = resolve(argv[1] || "build-bench-native/app/roundup");
const seconds = opt("--seconds", 10);
const loads = opt("--loads", 5);
const contentDir = resolve(new URL("../../content/Levels", import.meta.url).pathname);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// The level the game plays with the most characters and hazards placed (ties: the
// later one). Only templates below Gameplay.json's _maxLevels are played.
function maxLevels() {
  const find = (v) => {
    if (!v || typeof v !== "object") return undefined;
    if (typeof v._maxLevels === "number") return v._maxLevels;
    for (const k of Object.keys(v)) {
      const r = find(v[k]);
      if (r !== undefined) return r;
    }
    return undefined;
  };
  return find(JSON.parse(readFileSync(join(contentDir, "..", "Gameplay.json"), "utf8"))) ?? Infinity;
}

function busiestLevel() {
  const played = maxLevels();
  let best = null;
  for (const f of readdirSync(contentDir)) {
    const m = /^Level (\d+)\.json$/.exec(f);
    if (!m || Number(m[1]) >= played) continue;
    const d = JSON.parse(readFileSync(join(contentDir, f), "utf8"));
    const things = (d.npcs || []).length + (d.obstacles || []).length;
    const n = Number(m[1]);
    if (!best || things > best.things || (things === best.things && n > best.level)) best = { level: n, things };
  }
  return best;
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

console.log(`== navigation to first frame (${loads} cold loads, 390x844 at 2x)`);
const firsts = [];
let sent = 0;
for (let i = 0; i < loads; ++i) {
  const g = await openGame(site, { width: 390, height: 844, scale: 2 });
  await g.waitEvent((e) => e.type === "scene", 90000, "a scene");
  await sleep(200);
  firsts.push(await g.page.evaluate(() => window.roundupFirstFrame));
  sent = g.server.bytesSent();
  await g.close();
}
console.log(`  first frame after ${firsts.map((x) => x.toFixed(0)).join(", ")} ms; median ${median(firsts).toFixed(0)} ms`);
console.log(`  one page load sent ${sent} bytes (gzip over HTTP)`);

const { level, things } = busiestLevel();
console.log(`== frame time, busiest level: template ${level} (${things} characters and hazards), seed 1, ${seconds} s`);

// The level as stored progress, past the tutorial (the tutorial loads first otherwise).
const PREFS = { TutorialCompleted: 1, LevelIndex: level };

async function browserRun(width, height) {
  const g = await openGame(site, { width, height, scale: 1, query: "seed=1", prefs: PREFS });
  try {
    const scene = await g.waitEvent((e) => e.type === "scene" && e.name === "Gameplay", 90000, "the scene");
    if (scene.template !== `Levels/Level ${level}`) throw new Error(`the browser loaded ${scene.template}`);
    await g.waitEvent((e) => e.type === "analytics" && e.name === "level_started", 90000, "level_started");
    await sleep(1500);
    const a = await g.call(() => window.roundup.frameStats(), null, (e) => e.type === "frames", "frames");
    await sleep(seconds * 1000);
    const b = await g.call(() => window.roundup.frameStats(), null, (e) => e.type === "frames", "frames");
    return { meanMs: b.meanMs, maxMs: b.maxMs, fps: b.count / (b.t - a.t) };
  } finally {
    await g.close();
  }
}

// The native game in a real window (Xvfb, Mesa's llvmpipe: software rendering like
// the browser's SwiftShader) with no frame cap, so a frame takes what its work takes.
// The frames between level_started and the state line written when SIGTERM ends the
// run give the frame time.
async function nativeRun(width, height) {
  const dir = mkdtempSync(join(tmpdir(), "roundup-bench-"));
  const display = `:${200 + Math.floor(Math.random() * 500)}`;
  const xvfb = spawn("Xvfb", [display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"], { stdio: "ignore" });
  try {
    await sleep(1000);
    writeFileSync(join(dir, "prefs.json"), JSON.stringify({ version: 1, ints: PREFS, strings: {} }));
    const events = join(dir, "events.jsonl");
    const game = spawn(native, ["--seed", "1", "--size", `${width}x${height}`,
      "--prefs", join(dir, "prefs.json"), "--events", events], { stdio: "ignore", env: { ...process.env, DISPLAY: display } });
    const ended = new Promise((ok) => game.on("exit", ok));
    await sleep((3 + seconds) * 1000);
    game.kill("SIGTERM");
    await ended;
    const lines = readFileSync(events, "utf8").split("\n").filter(Boolean).map((l) => JSON.parse(l));
    const scene = lines.find((e) => e.type === "scene");
    if (!scene || scene.template !== `Levels/Level ${level}`) throw new Error(`native loaded ${scene && scene.template}`);
    const start = lines.find((e) => e.type === "analytics" && e.name === "level_started");
    const end = lines.filter((e) => e.type === "state").pop();
    if (!start || !end) throw new Error("the native run wrote no level_started or final state line");
    const fps = (end.frame - start.frame) / (end.t - start.t);
    return { meanMs: 1000 / fps, fps };
  } finally {
    xvfb.kill();
    rmSync(dir, { recursive: true, force: true });
  }
}

const show = (name, r) =>
  console.log(`  ${name.padEnd(36)} ${r.meanMs.toFixed(2).padStart(7)} ms a frame, ${r.fps.toFixed(1)} fps` +
    (r.maxMs ? ` (max ${r.maxMs.toFixed(1)} ms; the browser caps frames at 60 a second)` : ""));
for (const [w, h, what] of [[390, 844, "phone-sized"], [96, 170, "stamp-sized: little pixel work"]]) {
  const web = await browserRun(w, h);
  const nat = await nativeRun(w, h);
  console.log(`  ${w}x${h} (${what}):`);
  show("browser (WebGL2 on SwiftShader)", web);
  show("native (GL 3.3 on llvmpipe, Xvfb)", nat);
  console.log(`  browser / native frame time: ${(web.meanMs / nat.meanMs).toFixed(2)}`);
}

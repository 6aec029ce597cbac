// Screenshots of the web build at a phone's size in portrait (390x844 CSS pixels at 2x),
// for the README: the tutorial and level 3 (stored progress past the tutorial).
// Usage: node tools/web/screenshots.mjs [SITE_DIR] [OUT_DIR]
import { mkdirSync } from "node:fs";
import { resolve } from "node:path";
import { openGame, sleep } from "./harness.mjs";

const site = resolve(process.argv[2] || "build-web/site");
const out = resolve(process.argv[3] || "tools/web/screenshots");
mkdirSync(out, { recursive: true });

const shots = [
  ["tutorial", null],
  ["level-3", { TutorialCompleted: 1, LevelIndex: 2 }],
];
for (const [name, prefs] of shots) {
  const g = await openGame(site, { width: 390, height: 844, scale: 2, query: "seed=3", prefs });
  try {
    await g.waitEvent((e) => e.type === "analytics" && e.name === "level_started", 90000, "level_started");
    await sleep(2500);  // the camera settles, the banners fade
    const file = `${out}/${name}.png`;
    const s = await g.screenshot(file);
    console.log(`${file}: ${s.width}x${s.height}, ${s.colours} colours`);
  } finally {
    await g.close();
  }
}

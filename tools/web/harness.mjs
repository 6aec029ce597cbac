// Drives the web build in headless Chromium for the smoke test and the benchmark: serves
// the site on 127.0.0.1, reads the event stream from the console, and touches the page
// through the browser's own touch events.
import { accessSync, constants } from "node:fs";
import { delimiter, join } from "node:path";
import puppeteer from "puppeteer-core";
import { serve } from "./serve.mjs";

export const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));

// $ROUNDUP_CHROMIUM, else the first chromium-like program on PATH.
export function findChromium() {
  if (process.env.ROUNDUP_CHROMIUM) return process.env.ROUNDUP_CHROMIUM;
  for (const dir of (process.env.PATH || "").split(delimiter)) {
    for (const name of ["chromium", "chromium-browser", "google-chrome", "chrome"]) {
      const p = join(dir, name);
      try {
        accessSync(p, constants.X_OK);
        return p;
      } catch {
        /* next */
      }
    }
  }
  throw new Error("no chromium on PATH (install Debian's chromium, or set ROUNDUP_CHROMIUM)");
}

// uncapped: animation frames as fast as the page takes them, not at the display's rate.
export function chromiumArgs({ uncapped = false } = {}) {
  const args = [
    // WebGL2 without a GPU.
    "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
    // This machine has no network beyond the page's server.
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    "--no-first-run", "--disable-quic",
  ];
  if (uncapped) args.push("--disable-frame-rate-limit", "--disable-gpu-vsync");
  // Chromium refuses to start as root with its sandbox on.
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  return args;
}

// prefs: stored preferences the page finds at its first load (an object of ints).
export async function openGame(site, { width = 390, height = 844, scale = 2, query = "", prefs = null, uncapped = false } = {}) {
  const server = await serve(site);
  const browser = await puppeteer.launch({ executablePath: findChromium(), headless: true, args: chromiumArgs({ uncapped }) });
  const page = await browser.newPage();
  await page.setViewport({ width, height, deviceScaleFactor: scale, isMobile: true, hasTouch: true });
  const cdp = await page.createCDPSession();
  if (prefs) {
    await page.evaluateOnNewDocument((ints) => {
      if (!sessionStorage.getItem("roundup-seeded")) {
        sessionStorage.setItem("roundup-seeded", "1");
        localStorage.setItem("roundup/prefs", JSON.stringify({ version: 1, ints, strings: {} }));
      }
    }, prefs);
  }
  const g = new Game(server, browser, page, cdp);
  page.on("console", (msg) => g.onConsole(msg.text()));
  page.on("pageerror", (e) => g.errors.push(String(e)));
  const url = server.url + (query ? "?" + query : "");
  g.navigatedAt = Date.now();
  await page.goto(url, { waitUntil: "load" });
  return g;
}

class Game {
  constructor(server, browser, page, cdp) {
    Object.assign(this, { server, browser, page, cdp });
    this.events = [];  // event lines of the current page load
    this.errors = [];
    this.waiters = [];
  }

  onConsole(text) {
    if (text.charAt(0) !== "{") return;
    let ev;
    try {
      ev = JSON.parse(text);
    } catch {
      return;
    }
    if (!ev.type) return;
    this.events.push(ev);
    for (const w of this.waiters.slice()) w();
  }

  // The first event line of this page load, at or after index `from`, that matches.
  waitEvent(pred, timeoutMs, what, from = 0) {
    return new Promise((ok, fail) => {
      let done = false;
      const look = () => {
        if (done) return;
        const hit = this.events.slice(from).find(pred);
        if (!hit) return;
        done = true;
        clearTimeout(timer);
        this.waiters = this.waiters.filter((w) => w !== look);
        ok(hit);
      };
      const timer = setTimeout(() => {
        done = true;
        this.waiters = this.waiters.filter((w) => w !== look);
        const tail = this.events.slice(-5).map((e) => JSON.stringify(e).slice(0, 160)).join("\n       ");
        fail(new Error(`no ${what} within ${timeoutMs / 1000} s; last lines:\n       ${tail}${this.errors.length ? "\n       page errors: " + this.errors.join("; ") : ""}`));
      }, timeoutMs);
      this.waiters.push(look);
      look();
    });
  }

  // Runs fn in the page (it writes event lines) and waits for the first line it wrote that matches.
  async call(fn, arg, pred, what) {
    const from = this.events.length;
    await this.page.evaluate(fn, arg);
    return this.waitEvent(pred, 5000, what, from);
  }

  dump() {
    return this.call(() => window.roundup.dump(), null, (e) => e.type === "state", "state line");
  }

  async probeWorld(x, z) {
    return this.call(([px, pz]) => window.roundup.probe(px, pz), [x, z], (e) => e.type === "probe" && e.world, "probe line");
  }

  // Engine screen pixels (origin bottom-left, drawable pixels) to the page's CSS pixels.
  async toPage(points, size) {
    const r = await this.page.$eval("#canvas", (c) => {
      const b = c.getBoundingClientRect();
      return { left: b.left, top: b.top, width: b.width, height: b.height };
    });
    return points.map(([sx, sy]) => [r.left + (sx / size[0]) * r.width, r.top + (1 - sy / size[1]) * r.height]);
  }

  async worldToPage(worldPoints) {
    const screen = [];
    let size;
    for (const [x, z] of worldPoints) {
      const p = await this.probeWorld(x, z);
      if (!p.screen) throw new Error(`probe failed: ${p.error}`);
      screen.push(p.screen);
      size = p.size;
    }
    return this.toPage(screen, size);
  }

  // The camera may still glide in as a level starts; waits until a floor point stays put.
  async waitCameraStill(x, z, timeoutMs = 15000) {
    const end = Date.now() + timeoutMs;
    let last = null, still = 0;
    while (Date.now() < end) {
      const p = (await this.probeWorld(x, z)).screen;
      if (last && Math.hypot(p[0] - last[0], p[1] - last[1]) < 0.5) {
        if (++still >= 2) return;
      } else {
        still = 0;
      }
      last = p;
      await sleep(250);
    }
    throw new Error("the camera kept moving");
  }

  async touch(type, points) {
    await this.cdp.send("Input.dispatchTouchEvent", {
      type,
      touchPoints: points.map(([x, y]) => ({ x, y, id: 0, radiusX: 4, radiusY: 4, force: 1 })),
    });
  }

  // One finger down at the first point, through the others over durationMs, and up.
  async touchStroke(pagePoints, durationMs) {
    await this.touch("touchStart", [pagePoints[0]]);
    const step = durationMs / Math.max(1, pagePoints.length - 1);
    for (const p of pagePoints.slice(1)) {
      await sleep(step);
      await this.touch("touchMove", [p]);
    }
    await sleep(step);
    await this.touch("touchEnd", []);
  }

  async tapObject(name) {
    const p = await this.call((n) => window.roundup.probeObject(n), name, (e) => e.type === "probe" && e.object === name, "object probe");
    if (!p.screen) throw new Error(`${name}: ${p.error}`);
    const [pt] = await this.toPage([p.screen], p.size);
    await this.touch("touchStart", [pt]);
    await sleep(80);
    await this.touch("touchEnd", []);
  }

  // Saves a screenshot and says how much of it is drawn: distinct colours (4 bits a
  // channel) and the share of pixels in the page's own background colour.
  async screenshot(file) {
    const png = await this.page.screenshot({ path: file });
    const b64 = Buffer.from(png).toString("base64");
    return this.page.evaluate(async (data) => {
      const img = new Image();
      img.src = "data:image/png;base64," + data;
      await img.decode();
      const c = document.createElement("canvas");
      c.width = img.width;
      c.height = img.height;
      const ctx = c.getContext("2d");
      ctx.drawImage(img, 0, 0);
      const px = ctx.getImageData(0, 0, c.width, c.height).data;
      const colours = new Set();
      let bg = 0;
      for (let i = 0; i < px.length; i += 4) {
        colours.add(((px[i] >> 4) << 8) | ((px[i + 1] >> 4) << 4) | (px[i + 2] >> 4));
        if (Math.abs(px[i] - 0x1d) < 4 && Math.abs(px[i + 1] - 0x2b) < 4 && Math.abs(px[i + 2] - 0x3a) < 4) bg++;
      }
      return { colours: colours.size, background: bg / (px.length / 4), width: c.width, height: c.height };
    }, b64);
  }

  async reload() {
    this.events = [];
    this.navigatedAt = Date.now();
    await this.page.reload({ waitUntil: "load" });
  }

  // The page as a hidden tab would see it: document.hidden and a visibilitychange event.
  async setHidden(hidden) {
    await this.page.evaluate((h) => {
      Object.defineProperty(document, "hidden", { configurable: true, get: () => h });
      Object.defineProperty(document, "visibilityState", { configurable: true, get: () => (h ? "hidden" : "visible") });
      document.dispatchEvent(new Event("visibilitychange"));
    }, hidden);
  }

  async close() {
    await this.browser.close().catch(() => {});
    this.server.server.close();
  }
}

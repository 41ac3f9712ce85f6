// The browser game's figures for bench/README.md, in headless Chromium on this machine: what the
// page transfers (gzip), the time from the address to the first frame, frames a second at
// 720x1280 device pixels in software WebGL2 with the autopilot playing, and what a save costs
// the frame (the page-hidden handler, which pauses, saves the 20 slots and starts the copy to
// the browser's storage).
//
//   node tests/web/figures.mjs SITE_DIR [RUNS]
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { launch, openGame, serve, sleep, state, waitForState } from './browser.mjs';

const site = path.resolve(process.argv[2] || 'build-web/site');
const runs = Number(process.argv[3] || 3);
const kFpsSeconds = 10;
const kSaves = 20;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

let gzip = 0, raw = 0;
for (const name of fs.readdirSync(site)) {
  const bytes = fs.readFileSync(path.join(site, name));
  raw += bytes.length;
  gzip += zlib.gzipSync(bytes, { level: 9 }).length;
}
console.log(`transfer: ${(gzip / 1e6).toFixed(2)} MB gzip (${(raw / 1e6).toFixed(2)} MB as files)`);

const server = await serve(site);
const base = `http://127.0.0.1:${server.address().port}/`;
const firstFrame = [], fps = [], save = [];
for (let run = 0; run < runs; ++run) {
  const { browser, close } = await launch();
  try {
    // A new profile each run: an empty save, kept in the browser's storage as a player's is.
    const page = await openGame(browser, base, 'index.html?autopilot', []);
    await page.waitForFunction(() => {
      try {
        return window.platehouse.state().frames >= 1;
      } catch {
        return false;  // the program is still loading
      }
    }, { polling: 'raf', timeout: 60000 });
    firstFrame.push(await page.evaluate(() => performance.now()));
    await waitForState(page, (s) => s.time > 3, 'three game seconds');
    const a = await state(page);
    const t0 = Date.now();
    await sleep(kFpsSeconds * 1000);
    const b = await state(page);
    fps.push((b.frames - a.frames) / ((Date.now() - t0) / 1000));
    save.push(await page.evaluate((n) => {
      Object.defineProperty(document, 'hidden', { value: true, configurable: true });
      Object.defineProperty(document, 'visibilityState', { value: 'hidden', configurable: true });
      const times = [];
      for (let i = 0; i < n; ++i) {
        const t = performance.now();
        document.dispatchEvent(new Event('visibilitychange'));
        times.push(performance.now() - t);
      }
      return times.sort((x, y) => x - y)[Math.floor(n / 2)];
    }, kSaves));
  } finally {
    await close();
  }
}
server.close();
const list = (xs, digits) => xs.map((x) => x.toFixed(digits)).join(', ');
console.log(`first frame: median ${median(firstFrame).toFixed(0)} ms from the address (runs: ${list(firstFrame, 0)})`);
console.log(`frames a second at 720x1280: median ${median(fps).toFixed(1)} (runs: ${list(fps, 1)})`);
console.log(`a save in the frame: median ${median(save).toFixed(2)} ms (runs' medians of ${kSaves}: ${list(save, 2)})`);

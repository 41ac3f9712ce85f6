// What the browser game's test and its figures share: a loopback server for the site, headless
// Chromium as a phone, and the game's state read through window.platehouse.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

const here = path.dirname(fileURLToPath(import.meta.url));
// Longest wait for anything the game does at its own pace (loading, game seconds to pass).
export const kWaitMs = 60000;

export function findChromium() {
  if (process.env.PLATEHOUSE_CHROMIUM) return process.env.PLATEHOUSE_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch {}
  }
  throw new Error('no chromium on PATH (set PLATEHOUSE_CHROMIUM to the browser to use)');
}

// A static server for the site, with the test's fixtures under /fixtures/. `server.swVersion`,
// once set, stands for the version in the service worker it serves, as a new build would.
const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
                '.data': 'application/octet-stream', '.jsonl': 'text/plain', '.png': 'image/png',
                '.webmanifest': 'application/manifest+json' };
export function serve(site) {
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://localhost');
    const rel = decodeURIComponent(url.pathname).replace(/^\/+/, '') || 'index.html';
    const root = rel.startsWith('fixtures/') ? here : site;
    const file = path.resolve(root, rel);
    if (!file.startsWith(root + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404).end();
      return;
    }
    let body = fs.readFileSync(file);
    if (rel === 'sw.js' && server.swVersion)
      body = Buffer.from(body.toString().replace(/const version = '[^']*'/, `const version = '${server.swVersion}'`));
    res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream',
                         'Content-Length': body.length });
    res.end(body);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

export const state = (page) => page.evaluate(() => (window.platehouse ? window.platehouse.state() : null));
export async function waitForState(page, test, what) {
  const until = Date.now() + kWaitMs;
  for (;;) {
    const s = await state(page).catch(() => null);
    if (s && test(s)) return s;
    if (Date.now() > until) throw new Error(`gave up waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}
export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Hides the page as a switched tab or a locked phone would, for the page's own listeners.
export const hide = (page) =>
  page.evaluate(() => {
    Object.defineProperty(document, 'hidden', { value: true, configurable: true });
    Object.defineProperty(document, 'visibilityState', { value: 'hidden', configurable: true });
    document.dispatchEvent(new Event('visibilitychange'));
  });

export const screen = (page) => page.evaluate(() => (window.platehouse ? window.platehouse.screen() : null));

// A phone's screen unless told otherwise: `viewport` has puppeteer's fields; `before(page)` runs
// before the page loads.
export async function openGame(browser, base, query, errors, viewport = {}, before = null) {
  const page = await browser.newPage();
  await page.emulate({
    viewport: { width: 360, height: 640, deviceScaleFactor: 2, isMobile: true, hasTouch: true, ...viewport },
    userAgent: await browser.userAgent(),
  });
  if (before) await before(page);
  page.on('pageerror', (e) => errors.push(`${query}: ${e.message}`));
  await page.goto(base + query);
  return page;
}

/// Starts headless Chromium (software WebGL2) with a new, empty profile; `close()` ends it and
/// removes the profile.
export async function launch() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'platehouse-chromium-'));
  const args = ['--headless', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--disable-quic',
                '--no-first-run', '--disable-background-networking', '--disable-component-update',
                '--disable-sync', `--user-data-dir=${profile}`];
  // Chromium refuses to start as root inside its sandbox; only then does it go without.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: findChromium(), headless: true, args,
                                           ignoreDefaultArgs: ['--enable-automation'] });
  return {
    browser,
    close: async () => {
      await browser.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

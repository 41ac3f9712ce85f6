// The browser game in headless Chromium, as a phone would run it: a 360x640 touch screen at twice
// the pixel density. Serves build-web/site/ (and this folder's fixtures/) from a loopback server
// and checks: the page loads without an error; a frame shows the gym; a touch drag on the floor
// moves the avatar; a hidden page pauses the game and keeps its save; a value saved by an
// autosave is there after a reload; a second tab on the same save says so and leaves it alone
// (last: the first tab is hidden behind it, and pauses).
//
//   node tests/web/browser-test.mjs SITE_DIR [SHOT_DIR]
//
// Chromium is the one on PATH (chromium or chromium-browser), or PLATEHOUSE_CHROMIUM. Prints one
// line a check and "N passed, N failed" at the end; exits 1 when any check failed.
import fs from 'node:fs';
import path from 'node:path';
import { hide, kWaitMs, launch, openGame, serve, sleep, state, waitForState } from './browser.mjs';
import { decodePng } from './png.mjs';

const site = path.resolve(process.argv[2] || 'build-web/site');
const shots = path.resolve(process.argv[3] || path.join(site, '..', 'browser-test'));

const results = [];
async function check(name, body) {
  try {
    await body();
    results.push(true);
    console.log(`ok: ${name}`);
  } catch (e) {
    results.push(false);
    console.log(`FAILED: ${name}: ${e.message}`);
  }
}
function expect(condition, message) {
  if (!condition) throw new Error(message);
}

const server = await serve(site);
const base = `http://127.0.0.1:${server.address().port}/`;
const { browser, close } = await launch();
fs.mkdirSync(shots, { recursive: true });
const errors = [];
try {
  let page = await openGame(browser, base, 'index.html?script=fixtures/cash-1234.jsonl', errors);

  await check('a frame shows the gym', async () => {
    await waitForState(page, (s) => s.frames > 30, 'the first frames');
    const png = await page.screenshot({ path: path.join(shots, 'first-frame.png') });
    const { width, height, pixels } = decodePng(png);
    expect(width === 720 && height === 1280, `the screen is ${width}x${height}, not 720x1280 (device pixels)`);
    const colours = new Set();
    for (let i = 0; i < pixels.length; i += 4 * 97) colours.add((pixels[i] >> 4) << 8 | (pixels[i + 1] >> 4) << 4 | pixels[i + 2] >> 4);
    expect(colours.size >= 40, `only ${colours.size} colours on the screen: no gym drawn`);
  });

  await check('a touch drag on the floor moves the avatar', async () => {
    const before = (await state(page)).player.position;
    const cdp = await page.createCDPSession();
    const touch = (type, x, y) => cdp.send('Input.dispatchTouchEvent',
      { type, touchPoints: type === 'touchEnd' ? [] : [{ x, y, id: 1 }] });
    await touch('touchStart', 180, 420);
    for (let i = 1; i <= 10; ++i) {
      await touch('touchMove', 180, 420 - 8 * i);
      await sleep(30);
    }
    await sleep(1200);
    await touch('touchEnd');
    const after = (await state(page)).player.position;
    const moved = Math.hypot(after[0] - before[0], after[2] - before[2]);
    expect(moved > 1, `the avatar moved ${moved.toFixed(2)} world units`);
    expect(after[2] > before[2], 'a drag up the screen did not walk the avatar forward (+Z)');
  });

  await check('a hidden page pauses the game', async () => {
    await waitForState(page, (s) => s.registry.cashAmount === 1234, 'the script to set the cash');
    await hide(page);
    const t0 = (await state(page)).time;
    await sleep(600);
    const t1 = (await state(page)).time;
    expect(t1 === t0, `game time went on from ${t0} to ${t1} while hidden`);
  });

  await check('the save made when the page was hidden is there after a reload', async () => {
    await sleep(500);  // the copy to the browser's storage runs in the background
    await page.goto(base + 'index.html?script=fixtures/cash-4321.jsonl');
    const s = await waitForState(page, (s) => s.frames > 1, 'the game after the reload');
    expect(s.registry.cashAmount === 1234, `the cash after the reload is ${s.registry.cashAmount}`);
  });

  await check('an autosave is there after a reload', async () => {
    // The script set 4321 at 0.3 s; the first autosave comes at 10 s of play.
    await waitForState(page, (s) => s.time > 10.8, 'the first autosave');
    await sleep(500);
    await page.reload();
    const s = await waitForState(page, (s) => s.frames > 1, 'the game after the reload');
    expect(s.registry.cashAmount === 4321, `the cash after the reload is ${s.registry.cashAmount}`);
  });

  await check('a second tab on the same save says so and does not play it', async () => {
    const second = await openGame(browser, base, 'index.html', errors);
    await second.waitForFunction(() => !document.getElementById('notice').hidden, { timeout: kWaitMs });
    const text = await second.$eval('#notice', (e) => e.textContent);
    expect(/another tab/.test(text), `the second tab says "${text}"`);
    expect((await state(second)) === null, 'the second tab runs the game');
    await second.close();
  });

  await check('no page error', async () => expect(errors.length === 0, errors.join('; ')));
} finally {
  await close();
  server.close();
}
const passed = results.filter(Boolean).length;
console.log(`${passed} passed, ${results.length - passed} failed`);
process.exit(passed === results.length ? 0 : 1);

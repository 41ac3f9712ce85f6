// The browser game in headless Chromium, as a phone would run it: a 360x640 touch screen at twice
// the pixel density unless a check says otherwise. Serves build-web/site/ (and this folder's
// fixtures/) from a loopback server and checks the page loads without an error; a frame shows the
// gym; a touch drag on the floor moves the avatar; a hidden page pauses the game and keeps its
// save; a change a second before a reload is there after it, and an autosave too; storage
// cleared under the page is opened again and written whole; the pause button opens the pause menu
// by touch, with no Quit; a second tab on the same save says so and leaves it alone; ?script=
// takes only a path on the site and a failing one keeps its notice; the tap targets, the safe
// area, the sideways phone, the missing WebGL 2, the loading bar and the game's end; the manifest
// and installability; and, on a second site, the service worker's update at the next start and a
// reload that plays offline.
//
//   node tests/web/browser-test.mjs SITE_DIR [SHOT_DIR]
//
// Chromium is the one on PATH (chromium or chromium-browser), or PLATEHOUSE_CHROMIUM. Prints one
// line a check and "N passed, N failed" at the end; exits 1 when any check failed.
import fs from 'node:fs';
import path from 'node:path';
import { hide, kWaitMs, launch, openGame, screen, serve, sleep, state, waitForState } from './browser.mjs';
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

// A tap of one finger at a point of the page, CSS pixels.
async function tap(page, x, y) {
  const cdp = await page.createCDPSession();
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x, y, id: 1 }] });
  await sleep(50);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await cdp.detach();
}
const buttonNamed = async (page, name) => {
  const s = await screen(page);
  return s && s.buttons.find((b) => b.name === name);
};
const tapButton = async (page, name) => {
  const b = await buttonNamed(page, name);
  expect(b, `no "${name}" button on the screen`);
  await tap(page, b.x + b.width / 2, b.y + b.height / 2);
};
const noticeText = (page) =>
  page.evaluate(() => {
    const box = document.getElementById('notice');
    return box.hidden ? null : box.textContent;
  });
// The saved game's file as IndexedDB holds it, or null.
const keptSave = (page) =>
  page.evaluate(() => new Promise((resolve) => {
    const open = indexedDB.open('/save');
    open.onerror = () => resolve(null);
    open.onsuccess = () => {
      const db = open.result;
      if (!db.objectStoreNames.contains('FILE_DATA')) return resolve(null);
      const get = db.transaction('FILE_DATA').objectStore('FILE_DATA').get('/save/save.db');
      get.onsuccess = () => {
        resolve(get.result ? get.result.timestamp.getTime() : null);
        db.close();
      };
      get.onerror = () => resolve(null);
    };
  }));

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

  await check('the loading bar counted the files in', async () => {
    const shown = await page.evaluate(() => [document.getElementById('loading').hidden,
                                             document.getElementById('loading-text').textContent,
                                             document.getElementById('loading-bar').style.width]);
    expect(shown[0], 'the loading bar is still showing');
    const m = /([\d.]+) of ([\d.]+) MB/.exec(shown[1]);
    expect(m && m[1] === m[2] && Number(m[2]) > 1, `the bar said "${shown[1]}"`);
    expect(shown[2] === '100%', `the bar was ${shown[2]} full`);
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

  await check('the save made when the page was hidden is there after a reload at once', async () => {
    await page.goto(base + 'index.html?script=fixtures/cash-at-4s.jsonl');
    const s = await waitForState(page, (s) => s.frames > 1, 'the game after the reload');
    expect(s.registry.cashAmount === 1234, `the cash after the reload is ${s.registry.cashAmount}`);
  });

  await check('a change 4 s into a visit is there after a reload 1 s later', async () => {
    await waitForState(page, (s) => s.time >= 5, 'five seconds of play');
    await page.goto(base + 'index.html');
    const s = await waitForState(page, (s) => s.frames > 1, 'the game after the reload');
    expect(s.registry.cashAmount === 4444, `the cash after the reload is ${s.registry.cashAmount}`);
  });

  await check('an autosave is there after a reload', async () => {
    // The script sets 4321 at 0.3 s; the first autosave comes at 10 s of play.
    await page.goto(base + 'index.html?script=fixtures/cash-4321.jsonl');
    await waitForState(page, (s) => s.time > 10.8, 'the first autosave');
    await sleep(500);
    await page.reload();
    const s = await waitForState(page, (s) => s.frames > 1, 'the game after the reload');
    expect(s.registry.cashAmount === 4321, `the cash after the reload is ${s.registry.cashAmount}`);
  });

  await check('storage cleared under a running page is opened again and the save written whole', async () => {
    await waitForState(page, (s) => s.frames > 30, 'the game');
    const before = await keptSave(page);
    expect(before, 'no save kept before the clearing');
    const cdp = await page.createCDPSession();
    await cdp.send('Storage.clearDataForOrigin', { origin: base.replace(/\/$/, ''), storageTypes: 'indexeddb' });
    await cdp.detach();
    expect((await keptSave(page)) === null, 'the clearing left the save');
    await hide(page);
    const until = Date.now() + kWaitMs;
    while (!(await keptSave(page)) && Date.now() < until) await sleep(100);
    expect(await keptSave(page), 'the save was not kept again after the clearing');
    const banner = await page.$eval('#banner', (e) => (e.hidden ? null : e.textContent));
    expect(banner === null, `the page warns "${banner}"`);
  });

  await check('a second tab on the same save says so and does not play it', async () => {
    const second = await openGame(browser, base, 'index.html', errors);
    await second.waitForFunction(() => !document.getElementById('notice').hidden, { timeout: kWaitMs });
    const text = await noticeText(second);
    expect(/another tab/.test(text), `the second tab says "${text}"`);
    const direct = await second.evaluate(() => window.platehouse.state());
    expect(direct === null, 'state() of the second tab is not null');
    await second.close();
  });

  await check('the pause button opens the pause menu by touch; it has no Quit, and Resume plays on', async () => {
    // The page was hidden and shown again: the game stands in its pause menu.
    await page.evaluate(() => {
      Object.defineProperty(document, 'hidden', { value: false, configurable: true });
      Object.defineProperty(document, 'visibilityState', { value: 'visible', configurable: true });
    });
    if (await buttonNamed(page, 'Resume')) await tapButton(page, 'Resume');
    await page.waitForFunction(() => window.platehouse.screen()?.buttons.some((b) => b.name === 'pause'), { timeout: kWaitMs });
    await tapButton(page, 'pause');
    await page.waitForFunction(() => window.platehouse.screen()?.buttons.some((b) => b.name === 'Resume'), { timeout: kWaitMs });
    await page.screenshot({ path: path.join(shots, 'pause-menu.png') });
    const names = (await screen(page)).buttons.map((b) => b.name);
    expect(!names.includes('Quit'), `the menu offers ${names.join(', ')}`);
    expect(names.includes('New game') && names.some((n) => n.startsWith('Sound')), `the menu offers ${names.join(', ')}`);
    const t0 = (await state(page)).time;
    await sleep(400);
    expect((await state(page)).time === t0, 'the game went on under the pause menu');
    await tapButton(page, 'Resume');
    await sleep(400);
    expect((await state(page)).time > t0, 'Resume did not play on');
  });

  await check('?script= takes only a path on the game\'s own site', async () => {
    const cash = (await state(page)).registry.cashAmount;
    await page.close();
    const other = await serve(site);
    const zero = encodeURIComponent('{"at": 0, "set": {"cashAmount": 0}}');
    const refused = [
      `data:text/plain,${zero}`,
      `http://127.0.0.1:${other.address().port}/fixtures/cash-1234.jsonl`,  // another site
      `//127.0.0.1:${other.address().port}/fixtures/cash-1234.jsonl`,
      `${base}fixtures/cash-1234.jsonl`,  // this site, but not a relative path
      '/fixtures/cash-1234.jsonl',
      '\\\\127.0.0.1\\fixtures\\cash-1234.jsonl',
      `java\tscript:alert(1)`,
      `blob:${base}x`,
    ];
    for (const address of refused) {
      const p = await openGame(browser, base, 'index.html?script=' + encodeURIComponent(address), errors);
      await p.waitForFunction(() => !document.getElementById('notice').hidden, { timeout: kWaitMs });
      await sleep(1600);  // past the tab lock's grace
      const text = await noticeText(p);
      expect(/refused/.test(text || ''), `${address}: the page says "${text}"`);
      expect((await p.evaluate(() => window.platehouse.state())) === null, `${address}: the game runs`);
      await p.close();
    }
    other.close();
    page = await openGame(browser, base, 'index.html', errors);
    const s = await waitForState(page, (s) => s.frames > 1, 'the game after the refusals');
    expect(s.registry.cashAmount === cash, `the cash is ${s.registry.cashAmount}, not ${cash}`);
  });

  await check('a damaged last moment in localStorage is left, and the kept save plays', async () => {
    const cash = (await state(page)).registry.cashAmount;
    await page.close();
    page = await openGame(browser, base, 'index.html', errors, {}, (p) => p.evaluateOnNewDocument(() =>
      localStorage.setItem('platehouse-last-moment', JSON.stringify({ 'save.db': { time: 9e15, data: '%%%' }, x: 5 }))));
    const s = await waitForState(page, (s) => s.frames > 1, 'the game');
    expect(s.registry.cashAmount === cash, `the cash is ${s.registry.cashAmount}, not ${cash}`);
  });

  await check('a script that cannot be loaded on the kept save keeps its notice', async () => {
    await page.close();
    page = await openGame(browser, base, 'index.html?script=fixtures/missing.jsonl', errors);
    await page.waitForFunction(() => !document.getElementById('notice').hidden, { timeout: kWaitMs });
    await sleep(2000);  // the tab lock is granted meanwhile
    const text = await noticeText(page);
    expect(/could not be loaded: 404/.test(text || ''), `the page says "${text}"`);
    expect(await page.$eval('#loading', (e) => e.hidden), '"Loading" still shows');
    await page.close();
  });

  await check('the game\'s end offers Play again', async () => {
    page = await openGame(browser, base, 'index.html?fresh&script=fixtures/quit.jsonl', errors);
    await page.waitForFunction(() => !document.getElementById('notice').hidden, { timeout: kWaitMs });
    expect(/game is over/.test(await noticeText(page)), `the page says "${await noticeText(page)}"`);
    await Promise.all([page.waitForNavigation({ timeout: kWaitMs }), page.click('#notice button')]);
    await waitForState(page, (s) => s.frames > 1, 'the game played again');
    await page.close();
  });

  await check('tap targets in portrait are at least 44 CSS px; the upgrade menu shows', async () => {
    page = await openGame(browser, base, 'index.html?fresh&script=fixtures/shop.jsonl', errors, { width: 390, height: 844 });
    await page.waitForFunction(() => (window.platehouse.screen()?.buttons.length || 0) > 4, { timeout: kWaitMs });
    await sleep(300);
    await page.screenshot({ path: path.join(shots, 'upgrade-menu.png') });
    const small = (await screen(page)).buttons.filter((b) => b.width < 44 || b.height < 44);
    expect(small.length === 0, small.map((b) => `${b.name} ${b.width.toFixed(0)}x${b.height.toFixed(0)}`).join(', '));
    await page.close();
  });

  await check('the HUD keeps inside a notch\'s safe area', async () => {
    const cases = [
      { viewport: { width: 390, height: 844 }, insets: { top: 59, bottom: 34, left: 0, right: 0 } },
      // A computer's window has no "turn your phone"; its sides stand for a phone's side notch.
      { viewport: { width: 844, height: 390, isMobile: false, hasTouch: false }, insets: { top: 0, bottom: 21, left: 59, right: 59 } },
    ];
    for (const c of cases) {
      page = await openGame(browser, base, 'index.html?fresh', errors, c.viewport, async (p) => {
        const cdp = await p.createCDPSession();
        await cdp.send('Emulation.setSafeAreaInsetsOverride', { insets: c.insets });
      });
      await waitForState(page, (s) => s.frames > 10, 'the game');
      await page.screenshot({ path: path.join(shots, `safe-area-${c.viewport.width}.png`) });
      const { items, buttons } = await screen(page);
      const w = c.viewport.width, h = c.viewport.height, i = c.insets;
      const outside = [...items.filter((it) => it.width > 0 && it.width < w), ...buttons].filter((b) =>
        b.x < i.left - 0.5 || b.y < i.top - 0.5 || b.x + b.width > w - i.right + 0.5 || b.y + b.height > h - i.bottom + 0.5);
      expect(outside.length === 0, `${w}x${h}: ${outside.length} things outside, ${JSON.stringify(outside[0])}`);
      await page.close();
    }
  });

  await check('a phone held sideways is asked to turn upright, and the game pauses', async () => {
    page = await openGame(browser, base, 'index.html?fresh', errors, { width: 390, height: 844 });
    await waitForState(page, (s) => s.frames > 10, 'the game');
    expect(await page.$eval('#turn', (e) => e.hidden), 'upright, the page asks to turn');
    await page.setViewport({ width: 844, height: 390, deviceScaleFactor: 2, isMobile: true, hasTouch: true });
    await page.waitForFunction(() => !document.getElementById('turn').hidden, { timeout: kWaitMs });
    await page.screenshot({ path: path.join(shots, 'sideways.png') });
    const t0 = (await state(page)).time;
    await sleep(400);
    expect((await state(page)).time === t0, 'the game went on sideways');
    await page.close();
  });

  await check('a browser without WebGL 2 is told so in a player\'s words', async () => {
    page = await openGame(browser, base, 'index.html', errors, {}, (p) => p.evaluateOnNewDocument(() => {
      const get = HTMLCanvasElement.prototype.getContext;
      HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
        return kind === 'webgl2' ? null : get.call(this, kind, ...rest);
      };
    }));
    await page.waitForFunction(() => !document.getElementById('notice').hidden, { timeout: kWaitMs });
    await sleep(1600);
    const text = await noticeText(page);
    expect(/3D graphics/.test(text) && !/OpenGL|EGL|context/i.test(text), `the page says "${text}"`);
    expect((await page.evaluate(() => window.platehouse.state())) === null, 'the game runs');
    await page.close();
  });

  await check('the manifest has the home screen\'s icons and Chromium finds the page installable', async () => {
    page = await openGame(browser, base, 'index.html?fresh', errors);
    await waitForState(page, (s) => s.frames > 1, 'the game');
    const cdp = await page.createCDPSession();
    const manifest = JSON.parse((await cdp.send('Page.getAppManifest')).data);
    expect(manifest.display === 'standalone' && manifest.orientation === 'portrait', JSON.stringify(manifest));
    for (const icon of manifest.icons) {
      const png = await (await fetch(base + icon.src)).arrayBuffer();
      const { width, height, pixels } = decodePng(Buffer.from(png));
      expect(`${width}x${height}` === icon.sizes, `${icon.src} is ${width}x${height}`);
      // A maskable icon fills its corners; the others are a tile with clear corners.
      expect((pixels[3] === 255) === (icon.purpose === 'maskable'), `${icon.src}: corner alpha ${pixels[3]}`);
    }
    expect(manifest.icons.some((i) => i.purpose === 'maskable'), 'no maskable icon');
    let problems = [];
    const until = Date.now() + kWaitMs;
    do {
      problems = (await cdp.send('Page.getInstallabilityErrors')).installabilityErrors;
      if (problems.length) await sleep(200);
    } while (problems.length && Date.now() < until);
    expect(problems.length === 0, JSON.stringify(problems));
    await page.close();
  });

  // The service worker's checks on a site of their own: they stop its server.
  await check('a new version takes over at the next start, and a reload plays offline', async () => {
    const own = await serve(site);
    const ownBase = `http://127.0.0.1:${own.address().port}/`;
    const cacheNames = (p) => p.evaluate(() => caches.keys());
    page = await openGame(browser, ownBase, 'index.html?fresh', errors);
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.waitForFunction(() => navigator.serviceWorker.controller, { timeout: kWaitMs });
    const first = await cacheNames(page);
    expect(first.length === 1, `caches ${first}`);
    own.swVersion = 'a-new-build';
    await page.reload();
    await waitForState(page, (s) => s.frames > 1, 'the game after the new version was served');
    await page.waitForFunction(async () => (await navigator.serviceWorker.getRegistration()).waiting, { timeout: kWaitMs });
    expect((await cacheNames(page)).includes(first[0]), 'the running version\'s files went mid-game');
    await page.reload();
    await waitForState(page, (s) => s.frames > 1, 'the game at the next start');
    await page.waitForFunction(async () => (await caches.keys()).join() === 'platehouse-a-new-build', { timeout: kWaitMs });
    own.closeAllConnections();
    await new Promise((resolve) => own.close(resolve));
    await page.reload();
    const s = await waitForState(page, (s) => s.frames > 30, 'the game offline');
    expect(s.frames > 30, 'no frames offline');
    await page.close();
  });

  await check('no page error', async () => expect(errors.length === 0, errors.join('; ')));
} finally {
  await close();
  server.close();
}
const passed = results.filter(Boolean).length;
console.log(`${passed} passed, ${results.length - passed} failed`);
process.exit(passed === results.length ? 0 : 1);

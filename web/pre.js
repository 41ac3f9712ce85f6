// The page's side of the browser game, compiled into platehouse.js ahead of the program: the
// address's flags become the game's command line, the save folder is kept in the browser's
// storage (IndexedDB, with the last moment before the page was hidden or left also kept at once
// in localStorage), one tab plays a save at a time, the loading shows its progress, the page's
// safe area reaches the HUD, and window.platehouse reads the running game's state. (SDL starts
// the sound at the first touch, click or key, as browsers ask.)
//
//   index.html?fresh        start from an empty save, kept nowhere
//   index.html?seed=7       the seed of the random draws
//   index.html?autopilot    the autopilot plays
//   index.html?script=FILE  timed player input from FILE, a path relative to the page on this site
(function () {
  const keptFolder = '/save';
  const lockGraceMs = 1500;
  // How long a tab waits for another to say it plays the save (the channel's answer is at once).
  const channelWaitMs = 300;
  // Where the kept folder's last moment before the page was hidden or left is written at once.
  const momentKey = 'platehouse-last-moment';
  const params = new URLSearchParams(location.search);
  const fresh = params.has('fresh');
  const args = fresh ? ['--fresh'] : ['--save', keptFolder + '/save.db'];
  if (params.has('seed')) args.push('--seed', params.get('seed'));
  if (params.has('autopilot')) args.push('--autopilot');
  const scriptFile = '/tmp/script.jsonl';
  if (params.has('script')) args.push('--script', scriptFile);
  Module.arguments = args;
  Module.canvas = document.getElementById('canvas');

  // --- The page's notices ---------------------------------------------------------------------

  const box = document.getElementById('notice');
  const loading = document.getElementById('loading');
  let shown = null;
  // A notice stopped the game: nothing later takes its place.
  let stopped = false;
  // Shows `text` in the notice, with a button when `button` names one ([label, what it does]).
  // A notice that stops the game also takes the loading bar away.
  const notice = (text, button) => {
    if (stopped) return;
    box.textContent = text;
    if (button) {
      const b = document.createElement('button');
      b.textContent = button[0];
      b.onclick = button[1];
      box.append(document.createElement('br'), b);
    }
    box.hidden = false;
    shown = text;
  };
  const stop = (text, button) => {
    notice(text, button);
    stopped = true;
    loading.hidden = true;
  };
  // Takes `text` away, unless another notice took its place.
  const unnotice = (text) => {
    if (shown !== text) return;
    box.hidden = true;
    shown = null;
  };
  // A line at the top of the page that stays until the trouble is over.
  const banner = document.getElementById('banner');
  const warn = (text) => {
    banner.textContent = text;
    banner.hidden = !text;
  };

  // What the game says on its error stream; shown on the page when it stops on one.
  const said = [];
  Module.printErr = (text) => {
    said.push(text);
    console.error(text);
  };
  // The game returned before its first frame: a bad flag or script.
  Module.platehouseStopped = (status) =>
    stop(said.slice(-3).join('\n') || 'The game stopped (status ' + status + ').');
  const playAgain = ['Play again', () => location.reload()];
  Module.platehouseEnded = () => stop(fresh ? 'The game is over.' : 'The game is over, and your gym is saved.', playAgain);

  // A device that cannot draw the game is told so in its player's words, and nothing loads.
  const drawable = (() => {
    try {
      return !!document.createElement('canvas').getContext('webgl2');
    } catch {
      return false;
    }
  })();
  if (!drawable)
    stop('Platehouse needs 3D graphics (WebGL 2), and this browser cannot draw them here. ' +
         'Try an up-to-date Chrome, Firefox or Safari, or turn on "Use graphics acceleration" ' +
         'in this browser\'s settings.');

  // --- Loading --------------------------------------------------------------------------------

  // Bytes loaded and expected of the program and of its files, as they arrive.
  const progress = { wasm: [0, 0], data: [0, 0] };
  const bar = document.getElementById('loading-bar');
  const label = document.getElementById('loading-text');
  const showProgress = () => {
    const loaded = progress.wasm[0] + progress.data[0];
    const total = progress.wasm[1] + progress.data[1];
    const mb = (n) => (n / 1e6).toFixed(1);
    bar.style.width = total > 0 ? Math.min(100, (100 * loaded) / total) + '%' : '0';
    label.textContent = total > 0 ? `Loading Platehouse… ${mb(loaded)} of ${mb(total)} MB` : `Loading Platehouse… ${mb(loaded)} MB`;
  };
  // The file package reports its download as "Downloading data... (loaded/total)".
  Module.setStatus = (text) => {
    const m = /\((\d+)\/(\d+)\)/.exec(text);
    if (!m) return;
    progress.data = [Number(m[1]), Number(m[2])];
    showProgress();
  };
  // The program is fetched here rather than by the runtime, to count its bytes as they come; it
  // still compiles while it arrives.
  Module.instantiateWasm = (imports, receive) => {
    if (!drawable) return {};
    (async () => {
      const response = await fetch('platehouse.wasm', { credentials: 'same-origin' });
      if (!response.ok) throw new Error(response.status + ' ' + response.statusText);
      progress.wasm[1] = Number(response.headers.get('Content-Length')) || 0;
      const reader = response.body.getReader();
      const counted = new ReadableStream({
        async pull(controller) {
          const chunk = await reader.read();
          if (chunk.done) {
            controller.close();
            return;
          }
          progress.wasm[0] += chunk.value.length;
          showProgress();
          controller.enqueue(chunk.value);
        },
      });
      const made = await WebAssembly.instantiateStreaming(
        new Response(counted, { headers: { 'Content-Type': 'application/wasm' } }), imports);
      receive(made.instance, made.module);
    })().catch((error) => stop('The game could not be loaded (' + error.message + '). Check the connection and reload the page.'));
    return {};
  };
  Module.onRuntimeInitialized = () => {
    loading.hidden = true;
  };

  // --- One tab a save -------------------------------------------------------------------------

  const anotherTab = 'Platehouse is already open in another tab. Play on there, or close it and reload this page.';
  // Calls play once no other tab of this site plays the save. The browser's own lock, held until
  // the tab closes, where the page has one (a secure page: https or this computer's own address);
  // elsewhere (a phone on the local network) the tabs ask each other over a channel.
  function oneTab(play) {
    let playing = false;
    const start = () => {
      playing = true;
      unnotice(anotherTab);
      play();
    };
    // A reload's new page may ask while the old one is still letting go: a moment's grace.
    setTimeout(() => playing || notice(anotherTab), lockGraceMs);
    if (navigator.locks) {
      navigator.locks.request('platehouse-save', () => {
        start();
        return new Promise(() => {});
      });
      return;
    }
    const channel = new BroadcastChannel('platehouse-save');
    let answered = false;
    channel.onmessage = (e) => {
      if (e.data === 'who plays?' && playing) channel.postMessage('I play');
      if (e.data === 'I play' && !playing) answered = true;
    };
    channel.postMessage('who plays?');
    setTimeout(() => answered || start(), channelWaitMs);
  }

  // --- The script of ?script= -----------------------------------------------------------------

  // A script is a file of this site, named by a path relative to the page: an address of another
  // site, of another scheme (data:, blob:, javascript:) or from the site's root could feed the
  // kept save anything.
  function scriptAddress(value) {
    // The address parser drops tabs and line breaks, and spaces at either end, before it reads.
    const plain = value.replace(/[\t\n\r]/g, '').replace(/^[\x00-\x20]+|[\x00-\x20]+$/g, '');
    if (!plain || /^[a-z][a-z0-9+.-]*:/i.test(plain) || /^[/\\]/.test(plain) || plain.includes('\\')) return null;
    const url = new URL(plain, location.href);
    return url.origin === location.origin && url.protocol === location.protocol ? url : null;
  }

  // --- The kept folder ------------------------------------------------------------------------

  const toBase64 = (bytes) => {
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(text);
  };
  const fromBase64 = (text) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
  // The kept folder's files, by name with their change times. (The build's minifier reads no
  // destructuring in loops.)
  const keptFiles = () => {
    const out = {};
    for (const name of FS.readdir(keptFolder)) {
      const st = FS.stat(keptFolder + '/' + name);
      if (FS.isFile(st.mode)) out[name] = st.mtime.getTime();
    }
    return out;
  };
  // The change time of each kept file as the last finished copy to IndexedDB held it.
  const keptTimes = {};

  // Writes the kept files changed since the last finished copy into localStorage, at once: a
  // reload or a closed tab cannot cut that short, as it can the copy to IndexedDB.
  function keepMoment() {
    const moment = {};
    const files = keptFiles();
    for (const name of Object.keys(files))
      if (keptTimes[name] !== files[name])
        moment[name] = { time: files[name], data: toBase64(FS.readFile(keptFolder + '/' + name)) };
    try {
      localStorage.setItem(momentKey, JSON.stringify(moment));
    } catch (error) {
      console.error('platehouse: the last moment could not be kept in the browser storage:', error);
    }
  }
  // Puts back the files of the last moment that are newer than the copies IndexedDB kept.
  function restoreMoment() {
    let moment = null;
    try {
      moment = JSON.parse(localStorage.getItem(momentKey) || 'null');
    } catch {}
    let restored = false;
    for (const name of Object.keys(moment || {})) {
      const path = keptFolder + '/' + name;
      const time = moment[name].time;
      const data = moment[name].data;
      const kept = FS.analyzePath(path).exists ? FS.stat(path).mtime.getTime() : -1;
      if (!(time > kept) || typeof data !== 'string') continue;
      try {
        const bytes = fromBase64(data);
        FS.writeFile(path, bytes);
        FS.utime(path, time, time);
        restored = true;
      } catch (error) {
        console.error('platehouse: the last moment of ' + name + ' is unreadable and was left:', error);
      }
    }
    return restored;
  }

  // Beside the file package's own step, which loads platehouse.data.
  (Module.preRun = Module.preRun || []).push(() => {
    if (!drawable) addRunDependency('webgl2');
    // The kept folder is read back from the browser's storage before the game opens its save.
    FS.mkdir(keptFolder);
    FS.mount(IDBFS, {}, keptFolder);
    addRunDependency('kept folder');
    const read = new Promise((resolve) =>
      FS.syncfs(true, (error) => {
        if (error) console.error('platehouse: the saved game could not be read from the browser storage:', error);
        Object.assign(keptTimes, keptFiles());
        resolve();
      }));
    // One tab plays a save: a second one, on the same save, says so and leaves it alone. The one
    // that plays puts back the moment before the page was last left, where that is newer.
    if (fresh) {
      read.then(() => removeRunDependency('kept folder'));
    } else {
      oneTab(() =>
        read.then(() => {
          if (restoreMoment()) Module.platehouseKeep();
          removeRunDependency('kept folder');
        }));
    }
    if (params.has('script')) {
      addRunDependency('script');
      const refuse = (why) => stop('The script ' + params.get('script') + ' ' + why);
      const url = scriptAddress(params.get('script'));
      if (!url) {
        refuse('was refused: a script must be a file of this site, named by its path from this page (like scripts/tour.jsonl).');
        return;
      }
      fetch(url, { credentials: 'same-origin', redirect: 'error' })
        .then((r) => (r.ok ? r.text() : Promise.reject(new Error(r.status + ' ' + r.statusText))))
        .then((text) => {
          FS.writeFile(scriptFile, text);
          removeRunDependency('script');
        })
        .catch((error) => refuse('could not be loaded: ' + error.message));
    }
  });

  // Copies of the kept folder to IndexedDB, one at a time; one asked for while another runs
  // follows it. Storage emptied under the page ("clear site data") closes its database: the copy
  // opens it again and writes the whole folder; a copy that still fails tells the player.
  let keeping = false;
  let again = false;
  const lostStorage = 'Your progress cannot be kept in this browser right now (its storage was cleared or is full). Keep this page open: the game keeps trying.';
  Module.platehouseKeep = () => {
    if (fresh) return;
    if (keeping) {
      again = true;
      return;
    }
    keeping = true;
    const times = keptFiles();
    const done = (error) => {
      keeping = false;
      if (error) {
        console.error('platehouse: the game could not be kept in the browser storage:', error);
        warn(lostStorage);
      } else {
        for (const name of Object.keys(keptTimes)) delete keptTimes[name];
        Object.assign(keptTimes, times);
        warn('');
      }
      if (again) {
        again = false;
        Module.platehouseKeep();
      }
    };
    FS.syncfs(false, (error) => {
      if (!error) return done(null);
      delete IDBFS.dbs[keptFolder];
      FS.syncfs(false, done);
    });
  };
  // A new game: the old save was put aside; once that is kept, the page starts on an empty one.
  Module.platehouseRestart = () => {
    if (fresh) {
      location.reload();
      return;
    }
    Module.platehouseKeep();
    const wait = () => (keeping ? setTimeout(wait, 50) : location.reload());
    wait();
  };

  // The page hidden (another tab, a locked phone) or left (a reload, a closed tab, a link): the
  // game pauses and saves, and the save is kept at once and copied to IndexedDB.
  const leave = () => {
    if (typeof runtimeInitialized === 'undefined' || !runtimeInitialized) return;
    Module._platehouse_page_hidden();
    if (fresh) return;
    keepMoment();
    Module.platehouseKeep();
  };
  document.addEventListener('visibilitychange', () => document.hidden && leave());
  window.addEventListener('pagehide', leave);

  // --- The screen -----------------------------------------------------------------------------

  // The safe area's insets (left, right, top, bottom), CSS pixels, for the HUD: a probe padded
  // by the browser's env(safe-area-inset-*).
  const probe = document.getElementById('safe-area');
  const measure = () => {
    const s = getComputedStyle(probe);
    Module.platehouseSafeArea = [s.paddingLeft, s.paddingRight, s.paddingTop, s.paddingBottom].map((v) => parseFloat(v) || 0);
  };
  measure();
  window.addEventListener('resize', measure);
  // A phone held sideways shows a notice to turn it upright (the HUD is laid out for a phone
  // upright), and the game pauses; a tablet or a computer plays either way.
  const sideways = matchMedia('(orientation: landscape) and (max-height: 500px) and (pointer: coarse)');
  const turn = document.getElementById('turn');
  const turned = () => {
    turn.hidden = !sideways.matches;
    if (sideways.matches) leave();
  };
  sideways.addEventListener('change', turned);
  turned();

  const running = () => typeof runtimeInitialized !== 'undefined' && runtimeInitialized;
  window.platehouse = {
    /// The state dump, as --state-json prints it; null before the game runs.
    state: () => (running() ? JSON.parse(Module.ccall('platehouse_state', 'string', [], [])) : null),
    /// The screen's buttons (with their tap areas) and HUD items, in CSS pixels; null before the
    /// game runs.
    screen: () => (running() ? JSON.parse(Module.ccall('platehouse_screen', 'string', [], [])) : null),
  };
})();

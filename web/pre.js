// The page's side of the browser game, compiled into platehouse.js ahead of the program: the
// address's flags become the game's command line, the save folder is kept in the browser's
// storage (IndexedDB), one tab plays a save at a time, and window.platehouse reads the running
// game's state. (SDL starts the sound at the first touch, click or key, as browsers ask.)
//
//   index.html?fresh        start from an empty save, kept nowhere
//   index.html?seed=7       the seed of the random draws
//   index.html?autopilot    the autopilot plays
//   index.html?script=FILE  timed player input from FILE, relative to the page
(function () {
  const keptFolder = '/save';
  const lockGraceMs = 1500;
  // How long a tab waits for another to say it plays the save (the channel's answer is at once).
  const channelWaitMs = 300;
  const params = new URLSearchParams(location.search);
  const fresh = params.has('fresh');
  const args = fresh ? ['--fresh'] : ['--save', keptFolder + '/save.db'];
  if (params.has('seed')) args.push('--seed', params.get('seed'));
  if (params.has('autopilot')) args.push('--autopilot');
  const scriptFile = '/tmp/script.jsonl';
  if (params.has('script')) args.push('--script', scriptFile);
  Module.arguments = args;
  Module.canvas = document.getElementById('canvas');

  // What the game says on its error stream; shown on the page when it stops on one.
  const said = [];
  Module.printErr = (text) => {
    said.push(text);
    console.error(text);
  };
  const notice = (text) => {
    const box = document.getElementById('notice');
    box.textContent = text;
    box.hidden = false;
  };
  // The game returned before its first frame: a bad flag or script, or no canvas to draw on.
  Module.platehouseStopped = (status) =>
    notice(said.slice(-3).join('\n') || 'The game stopped (status ' + status + ').');
  Module.platehouseEnded = () => notice('Saved. Reload the page to play again.');
  // A new game: the old save was put aside; once that is kept, the page starts on an empty one.
  Module.platehouseRestart = () => {
    if (fresh) {
      location.reload();
      return;
    }
    FS.syncfs(false, () => location.reload());
  };

  const anotherTab = 'Platehouse is already open in another tab. Play on there, or close it and reload this page.';
  // Calls play once no other tab of this site plays the save. The browser's own lock, held until
  // the tab closes, where the page has one (a secure page: https or this computer's own address);
  // elsewhere (a phone on the local network) the tabs ask each other over a channel.
  function oneTab(play) {
    let playing = false;
    const start = () => {
      playing = true;
      document.getElementById('notice').hidden = true;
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

  // Beside the file package's own step, which loads platehouse.data.
  (Module.preRun = Module.preRun || []).push(
    () => {
      // One tab plays a save: a second one, on the same save, says so and leaves it alone.
      if (!fresh) {
        addRunDependency('one tab');
        oneTab(() => removeRunDependency('one tab'));
      }
      // The kept folder is read back from the browser's storage before the game opens its save.
      FS.mkdir(keptFolder);
      FS.mount(IDBFS, {}, keptFolder);
      addRunDependency('kept folder');
      FS.syncfs(true, (error) => {
        if (error) console.error('platehouse: the saved game could not be read from the browser storage:', error);
        removeRunDependency('kept folder');
      });
      if (params.has('script')) {
        addRunDependency('script');
        fetch(new URL(params.get('script'), location.href))
          .then((r) => (r.ok ? r.text() : Promise.reject(new Error(r.status + ' ' + r.statusText))))
          .then((text) => {
            FS.writeFile(scriptFile, text);
            removeRunDependency('script');
          })
          .catch((error) => notice('The script ' + params.get('script') + ' could not be loaded: ' + error.message));
      }
    },
  );

  // Copies of the kept folder to the browser's storage, one at a time; one asked for while
  // another runs follows it.
  let keeping = false;
  let again = false;
  Module.platehouseKeep = () => {
    if (fresh) return;
    if (keeping) {
      again = true;
      return;
    }
    keeping = true;
    FS.syncfs(false, (error) => {
      if (error) console.error('platehouse: the game could not be kept in the browser storage:', error);
      keeping = false;
      if (again) {
        again = false;
        Module.platehouseKeep();
      }
    });
  };

  window.platehouse = {
    /// The state dump, as --state-json prints it; null before the game runs.
    state: () => JSON.parse(Module.ccall('platehouse_state', 'string', [], [])),
  };
})();

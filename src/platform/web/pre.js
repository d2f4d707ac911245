// Runs inside the game's module before main: the player's data comes out of IndexedDB into
// /data first, and every change the game makes there goes back to IndexedDB as soon as the
// frame that made it has finished (a save the game has reported done is then on its way).
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function () {
  FS.mkdir('/data');
  FS.mount(IDBFS, {}, '/data');
  addRunDependency('nz-data');
  var t0 = performance.now();
  FS.syncfs(true, function (err) {
    if (err) {
      // The browser's store cannot be read (private mode, storage refused): the game plays on
      // from nothing, and the page says it will not be kept.
      console.warn('nazotoki: saved data unavailable:', err);
      Module['nzStorageLost'] = true;
    }
    Module['nzSaves'].loadMs = performance.now() - t0;
    watchWrites();
    removeRunDependency('nz-data');
  });
});

Module['nzSaves'] = { writes: 0, synced: 0, lastMs: 0, maxMs: 0, loadMs: 0, busy: false };

function watchWrites() {
  var saves = Module['nzSaves'];
  var due = false, again = false, since = 0;
  function sync() {
    due = false;
    if (saves.busy) { again = true; return; }
    saves.busy = true;
    var t = since;
    var n = saves.writes;
    FS.syncfs(false, function (err) {
      saves.busy = false;
      if (err) console.warn('nazotoki: saving to IndexedDB failed:', err);
      else {
        saves.synced = n;
        saves.lastMs = performance.now() - t;
        saves.maxMs = Math.max(saves.maxMs, saves.lastMs);
      }
      if (again) { again = false; since = performance.now(); sync(); }
    });
  }
  function changed(path) {
    if (typeof path !== 'string' || path.indexOf('/data/') !== 0) return;
    saves.writes++;
    if (due) return;
    due = true;
    since = performance.now();
    // After the frame that wrote: a file half written is never what gets copied.
    setTimeout(sync, 0);
  }
  function wrap(name, pathOf) {
    var f = FS[name];
    FS[name] = function () {
      var r = f.apply(FS, arguments);
      changed(pathOf.apply(null, arguments));
      return r;
    };
  }
  var streamPath = function (s) { return s && s.path; };
  wrap('write', streamPath);
  wrap('ftruncate', function (fd) { var s = FS.getStream(fd); return s && s.path; });
  wrap('truncate', function (p) { return typeof p === 'string' ? p : ''; });
  wrap('rename', function (a, b) { return b; });
  wrap('unlink', function (p) { return p; });
  wrap('rmdir', function (p) { return p; });
  Module['nzSyncNow'] = sync;
}

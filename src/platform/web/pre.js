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
    // The kept story (an offline visit plays it) may need pieces of the font too.
    try {
      var kept = FS.readFile('/data/kept_story.dat');
      if (kept.length) Module['nzEnsureGlyphs'](kept);
    } catch (e) {}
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

// The font comes cut down to the common characters; a story that brings others has the pieces
// of the face holding them fetched (fonts/pieces.json lists them) and added as fallbacks before
// the game reads it. Resolves once they are in (or could not be had: the text then shows the
// face's blank box for those characters, and the page says why in the log).
var nzPieces = null;
var nzPiecesAdded = {};
Module['nzFontPieces'] = nzPiecesAdded;
Module['nzEnsureGlyphs'] = function (bytes) {
  if (!nzPieces) {
    nzPieces = fetch('fonts/pieces.json').then(function (r) {
      if (!r.ok) throw new Error('fonts/pieces.json: ' + r.status);
      return r.json();
    }).then(function (j) {
      var bundled = new Set();
      for (var ch of j.bundled) bundled.add(ch.codePointAt(0));
      return { bundled: bundled, pieces: j.pieces };
    });
  }
  return nzPieces.then(function (idx) {
    var text = new TextDecoder('utf-8').decode(bytes);
    var want = {};
    for (var ch of text) {
      var c = ch.codePointAt(0);
      if (idx.bundled.has(c)) continue;
      for (var i = 0; i < idx.pieces.length; ++i) {
        var p = idx.pieces[i];
        if (c >= p.from && c <= p.to) { if (!nzPiecesAdded[p.file]) want[p.file] = true; break; }
      }
    }
    return Promise.all(Object.keys(want).map(function (file) {
      return fetch('fonts/' + file).then(function (r) {
        if (!r.ok) throw new Error(file + ': ' + r.status);
        return r.arrayBuffer();
      }).then(function (buf) {
        if (nzPiecesAdded[file]) return;
        var path = '/fonts/' + file;
        FS.writeFile(path, new Uint8Array(buf));
        nzPiecesAdded[file] = buf.byteLength;
        Module['nzAddFont'](path);
      });
    }));
  }).catch(function (e) {
    console.warn('nazotoki: a font piece for the story could not be fetched:', e && e.message);
  });
};

// Pieces asked for before the game could take them wait for it.
var nzFontsWaiting = [];
Module['nzAddFont'] = function (path) {
  if (Module['_nz_web_add_font'] && Module['calledRun']) Module['ccall']('nz_web_add_font', null, ['string'], [path]);
  else nzFontsWaiting.push(path);
};
Module['nzFontsWaiting'] = nzFontsWaiting;

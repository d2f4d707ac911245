// The page around the game: its canvas at the phone's pixel ratio, touch and keys handed to the
// game, the yes/no dialog, the story's address, and the service worker that keeps the page
// for offline visits.
(function () {
  'use strict';
  var canvas = document.getElementById('game');
  var params = new URLSearchParams(location.search);

  // The story: beside the page unless ?content= names another (resolved against the page, so a
  // relative one works; a scheme the game does not fetch reaches it as written and is refused).
  var content = params.get('content');
  var contentUrl = new URL('content/nazotoki.json', location.href).href;
  if (content !== null) {
    contentUrl = /^[a-z][a-z0-9+.-]*:/i.test(content) ? content : new URL(content, location.href).href;
  }

  // The drawing's size: the screen's own pixels, fixed when the game starts (a rotation keeps
  // the canvas and lets the page scale it to fit).
  function outputSize() {
    var dpr = window.devicePixelRatio || 1;
    var w = Math.max(1, Math.round(window.innerWidth * dpr));
    var h = Math.max(1, Math.round(window.innerHeight * dpr));
    // Portrait whatever the phone's way up: a landscape start draws the portrait canvas at its height.
    if (w > h) w = Math.round(h * 750 / 1334);
    canvas.width = w;
    canvas.height = h;
    return [w, h];
  }

  var dialog = document.getElementById('dialog');
  function showDialog(req, answer) {
    dialog.querySelector('h2').textContent = req.title;
    dialog.querySelector('p').textContent = req.message;
    var buttons = dialog.querySelector('.buttons');
    buttons.textContent = '';
    var add = function (label, value, cls) {
      var b = document.createElement('button');
      b.textContent = label;
      if (cls) b.className = cls;
      b.addEventListener('click', function (e) {
        e.stopPropagation();
        dialog.style.display = 'none';
        answer(value);
      });
      buttons.appendChild(b);
    };
    add(req.yes || 'はい', 0, 'yes');
    add(req.no || 'いいえ', 1);
    if (req.close) add(req.close, 2);
    dialog.style.display = 'flex';
  }

  var t0 = performance.now();
  var Module = window.Module = {
    canvas: canvas,
    nzContentUrl: contentUrl,
    nzParams: { seed: params.get('seed'), fixed: params.get('fixed'), shot: params.get('shot'),
                trace: params.get('trace') },
    nzOutputSize: outputSize,
    nzDialog: showDialog,
    nzTimes: {},
    print: function (t) { console.log(t); },
    printErr: function (t) { console.warn(t); },
    nzReady: function () {
      Module.nzTimes.firstFrame = performance.now();
      document.getElementById('loading').style.display = 'none';
    },
  };

  // Canvas pixels of a pointer: the canvas is scaled to fit the page (object-fit: contain).
  function toOutput(e) {
    var r = canvas.getBoundingClientRect();
    var s = Math.min(r.width / canvas.width, r.height / canvas.height);
    var ox = r.left + (r.width - canvas.width * s) / 2, oy = r.top + (r.height - canvas.height * s) / 2;
    return [(e.clientX - ox) / s, (e.clientY - oy) / s];
  }
  function ready() { return !!Module.calledRun && Module._nz_web_pointer; }
  var kinds = { pointerdown: 0, pointermove: 1, pointerup: 2, pointercancel: 2 };
  Object.keys(kinds).forEach(function (type) {
    canvas.addEventListener(type, function (e) {
      e.preventDefault();
      if (!ready()) return;
      if (type === 'pointermove' && e.pointerType === 'mouse' && e.buttons === 0 && !Module.nzHover) return;
      if (type === 'pointerdown') try { canvas.setPointerCapture(e.pointerId); } catch (x) {}
      var p = toOutput(e);
      Module._nz_web_pointer(kinds[type], e.pointerId, e.pointerType === 'mouse' ? 0 : 1, p[0], p[1]);
    }, { passive: false });
  });
  // No scrolling, zooming, selecting or the long-press menu under the player's fingers.
  ['touchstart', 'touchmove', 'touchend', 'gesturestart', 'dblclick', 'contextmenu', 'selectstart']
    .forEach(function (type) {
      document.addEventListener(type, function (e) { if (e.target === canvas || type !== 'touchend') e.preventDefault(); },
                                { passive: false });
    });
  canvas.addEventListener('wheel', function (e) {
    e.preventDefault();
    if (!ready()) return;
    var p = toOutput(e);
    var unit = e.deltaMode === 1 ? 1 : 1 / 100;
    Module._nz_web_wheel(p[0], p[1], -e.deltaX * unit, -e.deltaY * unit, e.ctrlKey ? 1 : 0);
  }, { passive: false });
  var keys = { ' ': 0, Enter: 1, Escape: 2, Control: 3, a: 4, A: 4 };
  ['keydown', 'keyup'].forEach(function (type) {
    window.addEventListener(type, function (e) {
      if (!(e.key in keys) || !ready() || dialog.style.display === 'flex') return;
      if (type === 'keydown' && e.repeat) return;
      e.preventDefault();
      Module._nz_web_key(keys[e.key], type === 'keydown' ? 1 : 0);
    });
  });
  document.addEventListener('visibilitychange', function () {
    if (ready()) Module._nz_web_visible(document.visibilityState === 'visible' ? 1 : 0);
    if (document.visibilityState === 'hidden' && Module.nzSyncNow) Module.nzSyncNow();
  });
  window.addEventListener('pagehide', function () {
    if (ready()) Module._nz_web_leaving();
    if (Module.nzSyncNow) Module.nzSyncNow();
  });
  window.addEventListener('resize', function () { if (ready()) Module._nz_web_redraw(); });

  // The page and its files kept for a visit without the server (the story itself is kept by the
  // game, in IndexedDB).
  if ('serviceWorker' in navigator && params.get('sw') !== '0') {
    navigator.serviceWorker.register('sw.js').catch(function (e) { console.warn('no offline page:', e.message); });
  }
})();

// What the game asks of the page (see web_main.cpp, http_fetch.cpp, web_services.cpp).
mergeInto(LibraryManager.library, {
  // One thread for the game in the page: the content reader reads a large story alone.
  emscripten_num_logical_cores: function () { return 1; },

  // Never called in the page (it waits on a desktop display's connection), but linked.
  ppoll: function () { return 0; },

  // SDL's audio in the page resumes its audio context on the first tap through these.
  nz_web_output_size__deps: ['$autoResumeAudioContext', '$dynCall'],
  nz_web_output_size: function (w, h) {
    var s = Module['nzOutputSize']();
    HEAP32[w >> 2] = s[0];
    HEAP32[h >> 2] = s[1];
  },

  // A number given to the page (?seed=, ?fixed=, ?shot=, ?trace=), or -1.
  nz_web_param: function (name) {
    var v = (Module['nzParams'] || {})[UTF8ToString(name)];
    return v === undefined || v === null || v === '' || isNaN(Number(v)) ? -1 : Number(v);
  },

  nz_web_shot_ready: function () { Module['nzShotReady'] = true; },

  nz_web_content_url: function () {
    var url = Module['nzContentUrl'] || '';
    var n = lengthBytesUTF8(url) + 1;
    var p = _malloc(n);
    stringToUTF8(url, p, n);
    return p;
  },

  nz_web_present: function (ptr, width, height, x, y, w, h) {
    var canvas = Module['canvas'];
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
    }
    if (!Module.nzCtx) Module.nzCtx = canvas.getContext('2d', { alpha: false });
    var img = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, ptr, w * h * 4), w, h);
    Module.nzCtx.putImageData(img, x, y);
    Module['nzFrames'] = (Module['nzFrames'] || 0) + 1;
  },

  nz_web_rest: function (ms) {
    if (Module.nzRest) clearTimeout(Module.nzRest);
    Module.nzRest = setTimeout(function () { Module.nzRest = 0; _nz_web_wake(); }, Math.max(0, ms));
  },

  nz_web_ready: function () {
    if (Module['nzReady']) Module['nzReady']();
  },

  // ---- HTTP over fetch
  nz_web_fetch: function (id, urlPtr, inmPtr, imsPtr, totalMs, connectMs, lowBytes, lowSecs, maxBody) {
    var url = UTF8ToString(urlPtr), inm = UTF8ToString(inmPtr), ims = UTF8ToString(imsPtr);
    var fetches = Module.nzFetches = Module.nzFetches || {};
    var ctl = new AbortController();
    var st = { ctl: ctl, why: '' };
    fetches[id] = st;
    var timers = [];
    var stop = function (why) { if (!st.why) st.why = why; ctl.abort(); };
    if (totalMs > 0) timers.push(setTimeout(function () { stop('timeout'); }, totalMs));
    // The first byte within the connect limit; after it, no stretch of lowSecs slower than
    // lowBytes a second.
    var answered = false, windowStart = performance.now(), windowBytes = 0;
    if (connectMs > 0) timers.push(setTimeout(function () { if (!answered) stop('timeout'); }, connectMs));
    if (lowSecs > 0 && lowBytes > 0) timers.push(setInterval(function () {
      var now = performance.now();
      if (now - windowStart < lowSecs * 1000) return;
      if (windowBytes < lowBytes * lowSecs) stop('stall');
      windowStart = now;
      windowBytes = 0;
    }, 1000));
    var done = function (ok, status, error, chunks, length, etag, lm, wire) {
      timers.forEach(function (t) { clearTimeout(t); clearInterval(t); });
      if (fetches[id] !== st) return;  // cancelled
      delete fetches[id];
      var body = 0;
      if (ok && length > 0) {
        body = _malloc(length);
        var at = body;
        chunks.forEach(function (c) { HEAPU8.set(c, at); at += c.length; });
      }
      var str = function (s) {
        if (!s) return 0;
        var n = lengthBytesUTF8(s) + 1, p = _malloc(n);
        stringToUTF8(s, p, n);
        return p;
      };
      var e = str(error), et = str(etag), l = str(lm);
      _nz_web_http_done(id, ok ? 1 : 0, status, e, body, ok ? length : 0, et, l, wire,
                        st.why === 'timeout' || st.why === 'stall' ? 1 : 0);
      _free(e); _free(et); _free(l);
      _nz_web_wake();
    };
    var headers = {};
    if (inm) headers['If-None-Match'] = inm;
    if (ims) headers['If-Modified-Since'] = ims;
    fetch(url, { headers: headers, signal: ctl.signal, cache: 'no-store', credentials: 'omit',
                 redirect: 'follow' }).then(function (res) {
      answered = true;
      var etag = res.headers.get('ETag') || '', lm = res.headers.get('Last-Modified') || '';
      var declared = Number(res.headers.get('Content-Length') || -1);
      var encoded = !!res.headers.get('Content-Encoding');
      if (!encoded && declared > maxBody) { stop('too large'); throw new Error('too large'); }
      var chunks = [], length = 0;
      if (!res.body) return done(true, res.status, '', chunks, 0, etag, lm, 0);
      var reader = res.body.getReader();
      var pump = function () {
        return reader.read().then(function (r) {
          if (r.done) {
            var wire = encoded && declared >= 0 ? declared : length;
            // The story: the font pieces for its characters come first.
            if (url === Module['nzContentUrl'] && Module['nzTimes']) Module['nzTimes'].story = performance.now();
            if (url === Module['nzContentUrl'] && res.status === 200 && Module['nzEnsureGlyphs']) {
              var all = new Uint8Array(length), at = 0;
              chunks.forEach(function (c) { all.set(c, at); at += c.length; });
              return Module['nzEnsureGlyphs'](all).then(function () {
                done(true, res.status, '', [all], length, etag, lm, wire);
              });
            }
            return done(true, res.status, '', chunks, length, etag, lm, wire);
          }
          length += r.value.length;
          windowBytes += r.value.length;
          if (length > maxBody) { stop('too large'); throw new Error('too large'); }
          chunks.push(r.value);
          return pump();
        });
      };
      return pump();
    }).catch(function (err) {
      if (st.why === 'cancel') return;
      var why = st.why === 'too large' ? 'too large'
              : st.why === 'timeout' ? 'the request took longer than its limit'
              : st.why === 'stall' ? 'the transfer stalled'
              : 'no answer (network, or another origin without CORS): ' + (err && err.message);
      done(false, 0, why, [], 0, '', '', 0);
    });
  },

  nz_web_fetch_cancel: function (id) {
    var st = Module.nzFetches && Module.nzFetches[id];
    if (!st) return;
    delete Module.nzFetches[id];
    st.why = 'cancel';
    st.ctl.abort();
  },

  // ---- services
  nz_web_open_url: function (url) {
    var w = window.open(UTF8ToString(url), '_blank');
    if (!w) return 0;
    try { w.opener = null; } catch (e) {}
    return 1;
  },

  nz_web_show_dialog: function (id, title, message, yes, no, close) {
    Module['nzDialog']({ title: UTF8ToString(title), message: UTF8ToString(message),
                         yes: UTF8ToString(yes), no: UTF8ToString(no), close: UTF8ToString(close) },
                       function (answer) { _nz_web_dialog_answer(id, answer); _nz_web_wake(); });
  },

  // 1 the share sheet, 2 copied, 0 neither.
  nz_web_share: function (text, link) {
    text = UTF8ToString(text);
    link = UTF8ToString(link);
    if (navigator.share) {
      var data = { text: text };
      if (link) data.url = link;
      navigator.share(data).catch(function () {});
      return 1;
    }
    var all = link ? (text ? text + '\n' + link : link) : text;
    var ta = document.createElement('textarea');
    ta.value = all;
    ta.setAttribute('readonly', '');
    ta.style.position = 'fixed';
    ta.style.opacity = '0';
    document.body.appendChild(ta);
    ta.select();
    var ok = false;
    try { ok = document.execCommand('copy'); } catch (e) {}
    document.body.removeChild(ta);
    if (!ok && navigator.clipboard) {
      navigator.clipboard.writeText(all).catch(function () {});
      ok = true;
    }
    Module['nzShared'] = all;
    return ok ? 2 : 0;
  },

  nz_web_notify: function (delay, title, body) {
    title = UTF8ToString(title);
    body = UTF8ToString(body);
    if (typeof Notification === 'undefined') return 0;
    var timers = Module.nzReminders = Module.nzReminders || [];
    var schedule = function () {
      timers.push(setTimeout(function () { new Notification(title, { body: body }); }, delay * 1000));
    };
    if (Notification.permission === 'granted') { schedule(); return 1; }
    if (Notification.permission === 'default' && !Module.nzAsked) {
      Module.nzAsked = true;
      Notification.requestPermission().then(function (p) { if (p === 'granted') schedule(); });
    }
    return 0;
  },

  nz_web_cancel_notifications: function () {
    (Module.nzReminders || []).forEach(clearTimeout);
    Module.nzReminders = [];
  },

  nz_web_vibrate: function () { if (navigator.vibrate) navigator.vibrate(20); },
  nz_web_online: function () { return navigator.onLine ? 1 : 0; },
  nz_web_touch_screen: function () { return navigator.maxTouchPoints > 0 ? 1 : 0; },
});

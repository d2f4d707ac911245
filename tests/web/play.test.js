// The browser game played in Debian's headless Chromium on a phone's screen (390 x 844 at pixel
// ratio 3, touch), served from build-web/ on 127.0.0.1:
//   title        the title matches the desktop's headless screenshot at the same game time
//   play         taps through the first section, the pinch springs back, the puzzle solved
//   rotate       a phone turned on its side keeps the game portrait, and taps still land
//   music        the title's music switch stops the music and brings it back
//   reload       progress survives a reload (the resume point and the line)
//   damaged      a preference store damaged in IndexedDB is set aside and a fresh one used
//   offline      a second visit with the server gone plays the kept story, with its notice
//   font         a story with characters outside the bundled font has them drawn (the pieces
//                of the face holding them fetched before the story is read)
//   hostile      ?content=javascript:, another origin without CORS, a 200 MiB reply: the
//                desktop's offline dialog, nothing kept
// and no run leaves an error in the browser's console.
//   node tests/web/play.test.js BUILD_WEB_DIR [DESKTOP_BINARY] [--only NAME]
'use strict';
const fs = require('fs');
const path = require('path');
const os = require('os');
const http = require('http');
const { execFile } = require('child_process');
const L = require('./lib.js');
const { serve } = require('../../scripts/web-serve.js');

const args = process.argv.slice(2);
const only = args.includes('--only') ? args[args.indexOf('--only') + 1] : null;
const positional = args.filter((a, i) => !a.startsWith('--') && args[i - 1] !== '--only');
const WEB = path.resolve(positional[0] || path.join(__dirname, '../../build-web'));
const DESKTOP = positional[1] ? path.resolve(positional[1]) : null;
const PY = '/usr/bin/python3';

const NOTICE = '前回の物語で遊んでいます';
const OPENING = 'TopLayer/OpeningLayer', START = 'TopLayer/btn_start', NEXT = 'NovelLayer/NextButton';
const ANSWER = 'PlayLayer/ScrollView/Viewport/Content/Wrapper/StageImage/AnswerLayer';
const WRAPPER = 'PlayLayer/ScrollView/Viewport/Content/Wrapper';
const QUESTION_CLOSE = 'Dialogs/QuestionDialog/btn_close';

function check(cond, what) { if (!cond) throw new Error(what); }
const layers = (tr) => tr.filter((e) => e.ev === 'layer').map((e) => e.name);
const noErrors = (page, what) => check(page.nzLog.errors.length === 0,
  what + ': console errors: ' + page.nzLog.errors.join(' | '));

async function waitNode(page, p, timeout = 30000) {
  const end = Date.now() + timeout;
  for (;;) {
    const at = await L.nodePoint(page, p);
    if (at) return at;
    if (Date.now() > end) throw new Error('no node ' + p);
    await L.sleep(100);
  }
}

// The opening tapped away, the title's start button tapped: the story begins.
async function toStory(page) {
  await L.started(page);
  await waitNode(page, OPENING);
  await L.tapNode(page, OPENING);
  // The title takes a tap once its opening has gone (a moment after the tap).
  const end = Date.now() + 30000;
  while (!layers(await L.trace(page)).includes('NovelLayer')) {
    if (Date.now() > end) throw new Error('the start button never started the story');
    await L.sleep(1500);
    await L.tapNode(page, START);
  }
}

// Taps the story forward (a finger on its next button every 0.3 s) until pred holds.
async function tapUntil(page, pred, timeout, what) {
  const end = Date.now() + timeout;
  for (let i = 0; ; ++i) {
    if (i % 5 === 0 && pred(await L.trace(page))) return;
    if (Date.now() > end) throw new Error('timed out tapping the story forward until ' + what);
    const p = await L.nodePoint(page, NEXT);
    if (p) await page.touchscreen.tap(p.x, p.y);
    await L.sleep(300);
  }
}

async function savesSettled(page) {
  await L.waitFor(page, () => Module.nzSaves.writes > 0 && Module.nzSaves.synced === Module.nzSaves.writes &&
    !Module.nzSaves.busy, null, 20000, 'the saves to reach IndexedDB');
}

async function withServer(fn, extra) {
  const server = await serve(WEB, 0, extra);
  try { return await fn(server, `http://127.0.0.1:${server.address().port}/`); } finally {
    server.closeAllConnections();
    server.close();
  }
}

const cases = {};

cases.title = async () => {
  if (!DESKTOP || !fs.existsSync(DESKTOP)) return 'skipped (no desktop build to compare with)';
  const T = 21;  // the opening over, the title shown whole
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'nz-web-title-'));
  return withServer(async (server, base) => {
    const url = base + 'content/nazotoki.json';
    await new Promise((res, rej) => execFile(DESKTOP, ['--headless', '--seed', '3', '--data-dir',
      path.join(work, 'data'), '--content-url', url, '--screenshot', `${T}:${work}/desktop.png`],
      (e) => (e ? rej(e) : res())));
    const browser = await L.launch(L.tmpProfile('title'));
    try {
      // 375 x 667 at ratio 2 is the canvas's own 750 x 1334 pixels, as the desktop's screenshot.
      const page = await L.openPage(browser, { width: 375, height: 667, deviceScaleFactor: 2, isMobile: true, hasTouch: true });
      await page.goto(`${base}?seed=3&fixed=1&shot=${T}&sw=0`);
      await L.waitFor(page, () => Module.nzShotReady, null, 180000, 'the title at ' + T + ' s');
      const png = await page.evaluate(() => Module.canvas.toDataURL('image/png'));
      fs.writeFileSync(path.join(work, 'web.png'), Buffer.from(png.split(',')[1], 'base64'));
      noErrors(page, 'title');
    } finally { await browser.close(); }
    // The same drawing code: the only difference allowed is SDL's blending, which rounds a
    // level apart without x86's vector code (at most 2 levels, on under 2 % of the pixels).
    const out = await new Promise((res) => execFile(PY, ['-c', `
import sys
from PIL import Image, ImageChops
a = Image.open(sys.argv[1]).convert('RGB'); b = Image.open(sys.argv[2]).convert('RGB')
assert a.size == b.size, (a.size, b.size)
d = [max(p) for p in ImageChops.difference(a, b).getdata()]
print(sum(1 for v in d if v), max(d), len(d))`, path.join(work, 'desktop.png'), path.join(work, 'web.png')],
      (e, so, se) => res(e ? 'error ' + se : so.trim())));
    const [n, max, all] = out.split(' ').map(Number);
    check(!isNaN(n), 'title compare: ' + out);
    check(max <= 2 && n / all < 0.02, `title differs from the desktop's: ${n} pixels, up to ${max} levels`);
    return `${n} of ${all} pixels differ, by at most ${max} levels`;
  });
};

cases.play = async () => withServer(async (server, base) => {
  const browser = await L.launch(L.tmpProfile('play'));
  try {
    const page = await L.openPage(browser);
    await page.goto(base + '?trace=1');
    await toStory(page);
    await tapUntil(page, (tr) => layers(tr).includes('PlayLayer'), 150000, 'the first puzzle');
    // The question, read and closed by a tap.
    await waitNode(page, QUESTION_CLOSE);
    await L.sleep(2500);
    await L.tapNode(page, QUESTION_CLOSE);
    await L.waitTrace(page, (e) => e.ev === 'dialog_hide' && e.name === 'QuestionDialog', 10000, 'the question closed');
    await L.sleep(800);
    // Two fingers spread wide over the picture: it zooms past its range while they hold, and
    // springs back into range once they lift.
    const pic = await L.nodePoint(page, WRAPPER);
    const scale = () => page.evaluate((p) => Module.ccall('nz_web_node_scale', 'number', ['string'], [p]), WRAPPER);
    check(Math.abs((await scale()) - 1) < 1e-6, 'the picture starts at scale 1: ' + (await scale()));
    await L.pinch(page, pic.x, pic.y, 60, 330, 8);
    const spread = await scale();
    check(spread > 1.5, 'the pinch zoomed the picture: ' + spread);
    await L.sleep(1500);
    const rest = await scale();
    check(rest > 1 && rest <= spread + 1e-6, 'the zoom stays in range after the fingers lift: ' + rest);
    // Back to the whole picture (fingers closing), then the answer tapped with one finger.
    await L.pinch(page, pic.x, pic.y, 300, 60, 8);
    await L.sleep(1500);
    const back = await scale();
    check(back >= 1 - 1e-6 && back < rest, 'closing fingers zoom out, no further than the whole picture: ' + back);
    await L.tapNode(page, ANSWER);
    const clear = await L.waitTrace(page, (e) => e.ev === 'layer' && e.name === 'ClearLayer', 20000, 'the clear screen');
    const tr = await L.trace(page);
    const tap = tr.filter((e) => e.ev === 'se' && e.id === 'etoki_tap').pop();
    check(tap && Math.abs(clear.t - tap.t - 4.8) < 0.05, `the clear screen ${tap ? (clear.t - tap.t).toFixed(3) : '?'} s after the tap (4.8)`);
    noErrors(page, 'play');
    return `puzzle at ${tr.find((e) => e.ev === 'layer' && e.name === 'PlayLayer').t.toFixed(2)} s, pinch ${spread.toFixed(2)} -> ${rest.toFixed(2)} -> ${back.toFixed(2)}, clear ${(clear.t - tap.t).toFixed(3)} s after the tap`;
  } finally { await browser.close(); }
});

cases.rotate = async () => withServer(async (server, base) => {
  const browser = await L.launch(L.tmpProfile('rotate'));
  try {
    const page = await L.openPage(browser);
    await page.goto(base + '?trace=1&sw=0');
    await L.started(page);
    await waitNode(page, OPENING);
    await page.setViewport(Object.assign({}, L.PHONE, { width: L.PHONE.height, height: L.PHONE.width, isLandscape: true }));
    await L.sleep(500);
    const box = await page.evaluate(() => {
      const c = Module.canvas, r = c.getBoundingClientRect();
      const s = Math.min(r.width / c.width, r.height / c.height);
      return { w: c.width * s, h: c.height * s, vw: innerWidth, vh: innerHeight };
    });
    check(box.h > box.w && Math.abs(box.h - box.vh) < 1, `the game on its side: ${JSON.stringify(box)}`);
    await toStory(page);
    await page.screenshot({ path: '/tmp/nz-web-rotated.png' });
    noErrors(page, 'rotate');
    return `drawn ${box.w.toFixed(0)} x ${box.h.toFixed(0)} in a ${box.vw} x ${box.vh} page; the story started by taps`;
  } finally { await browser.close(); }
});

cases.music = async () => withServer(async (server, base) => {
  const browser = await L.launch(L.tmpProfile('music'));
  try {
    const page = await L.openPage(browser);
    await page.goto(base + '?trace=1&sw=0');
    await L.started(page);
    await waitNode(page, OPENING);
    await L.tapNode(page, OPENING);
    await L.sleep(1500);
    // The title's music stops, and comes back with a second tap.
    const bgm = (tr) => tr.filter((e) => /^bgm/.test(e.ev)).map((e) => e.ev);
    const before = bgm(await L.trace(page)).length;
    await L.tapNode(page, 'TopLayer/btn_music');
    await L.waitTrace(page, (e) => e.ev === 'bgm_stop' || e.ev === 'bgm_pause', 10000, 'the music stopped');
    await L.sleep(500);
    await L.tapNode(page, 'TopLayer/btn_music');
    await L.sleep(1500);
    const after = bgm(await L.trace(page)).slice(before);
    check(after.length >= 2 && /^bgm(_resume)?$/.test(after[after.length - 1]), 'the music switch: ' + after.join(' '));
    noErrors(page, 'music');
    return 'music ' + after.join(' -> ');
  } finally { await browser.close(); }
});

cases.reload = async () => withServer(async (server, base) => {
  const browser = await L.launch(L.tmpProfile('reload'));
  try {
    const page = await L.openPage(browser);
    await page.goto(base + '?trace=1');
    await toStory(page);
    const talkAt = (tr) => tr.filter((e) => e.ev === 'pref' && e.key === 'LAST_PLAYED_TALK').map((e) => e.value);
    await tapUntil(page, (tr) => talkAt(tr).some((v) => Number(v) >= 4), 60000, 'the fourth line');
    await savesSettled(page);
    const before = await L.trace(page);
    const talk = talkAt(before).pop();
    const section = before.filter((e) => e.ev === 'pref' && e.key === 'LAST_PLAYED_CHAPTER_AND_SECTION').map((e) => e.value).pop();
    const saves = await page.evaluate(() => Module.nzSaves);
    noErrors(page, 'reload, before');
    await page.reload();
    await toStory(page);
    // The story picks up at the line left: the first line reached after the reload is that one
    // or the next, never the section's beginning.
    await tapUntil(page, (tr) => talkAt(tr).length > 0, 30000, 'a line after the reload');
    const again = talkAt(await L.trace(page));
    check(Number(again[0]) >= Number(talk) && Number(again[0]) <= Number(talk) + 1,
      `after the reload the story went to talk ${again[0]} (left at ${talk})`);
    const stored = await page.evaluate(() => {
      const db = Module.FS.readFile('/data/prefs.sqlite');
      return db.length;
    });
    check(stored > 0, 'the preference store came back from IndexedDB');
    const shot = '/tmp/nz-web-reload.png';
    await page.screenshot({ path: shot });
    noErrors(page, 'reload, after');
    return `left at section ${section} talk ${talk}, went on at ${again[0]}; a save safe in IndexedDB ` +
      `${saves.lastMs.toFixed(1)} ms after the frame that wrote it (worst ${saves.maxMs.toFixed(1)} ms)`;
  } finally { await browser.close(); }
});

cases.damaged = async () => withServer(async (server, base) => {
  const browser = await L.launch(L.tmpProfile('damaged'));
  try {
    const page = await L.openPage(browser);
    await page.goto(base + '?trace=1&sw=0');
    await L.started(page);
    await savesSettled(page);
    // With the game gone (a page of the same origin that is not the game), the store's file in
    // IndexedDB is overwritten with something that is not a store.
    await page.goto(base + 'content/nazotoki.json');
    await page.evaluate(() => new Promise((resolve, reject) => {
      const open = indexedDB.open('/data');
      open.onerror = () => reject(new Error('no saved data in IndexedDB'));
      open.onsuccess = () => {
        const tx = open.result.transaction('FILE_DATA', 'readwrite');
        const files = tx.objectStore('FILE_DATA');
        const get = files.get('/data/prefs.sqlite');
        get.onsuccess = () => {
          const entry = get.result;
          entry.contents = new TextEncoder().encode('not a preference store '.repeat(64));
          entry.timestamp = new Date();
          files.put(entry, '/data/prefs.sqlite');
          files.delete('/data/prefs.sqlite-wal');
          files.delete('/data/prefs.sqlite-shm');
        };
        tx.oncomplete = () => resolve();
        tx.onerror = () => reject(tx.error);
      };
    }));
    await page.goto(base + '?trace=1&sw=0');
    await L.started(page);
    await savesSettled(page);
    const files = await page.evaluate(() => Module.FS.readdir('/data'));
    check(files.includes('prefs.sqlite.corrupt'), 'the damaged store was not set aside: ' + files.join(' '));
    check(files.includes('prefs.sqlite'), 'no fresh store: ' + files.join(' '));
    const aside = await page.evaluate(() => new TextDecoder().decode(Module.FS.readFile('/data/prefs.sqlite.corrupt')).slice(0, 23));
    check(aside === 'not a preference store ', 'what was set aside is not the damaged file: ' + aside);
    noErrors(page, 'damaged');
    return 'set aside as prefs.sqlite.corrupt, a fresh store in use';
  } finally { await browser.close(); }
});

cases.offline = async () => {
  const profile = L.tmpProfile('offline');
  let port = 0;
  // The first visit: the story comes and is kept, the page's files kept by the service worker.
  await withServer(async (server, base) => {
    port = server.address().port;
    const browser = await L.launch(profile);
    try {
      const page = await L.openPage(browser);
      await page.goto(base + '?trace=1');
      await L.started(page);
      await L.waitTrace(page, (e) => e.ev === 'http' && e.status === 200, 20000, 'the story');
      await page.evaluate(() => navigator.serviceWorker.ready);
      await L.waitFor(page, () => { try { return Module.FS.stat('/data/kept_story.dat').size > 0; } catch (e) { return false; } },
                      null, 20000, 'the story kept');
      await savesSettled(page);
      noErrors(page, 'offline, first visit');
    } finally { await browser.close(); }
  });
  // The second: nothing answers on that port.
  const browser = await L.launch(profile);
  try {
    const page = await L.openPage(browser);
    await page.goto(`http://127.0.0.1:${port}/?trace=1`);
    await L.started(page);
    await waitNode(page, OPENING);
    await L.tapNode(page, OPENING);
    const notice = await L.waitTrace(page, (e) => e.ev === 'notice' && e.text === NOTICE, 20000, 'the kept story notice');
    const tr = await L.trace(page);
    check(!tr.some((e) => e.ev === 'dialog_show' && e.name === 'OffLineDialog'), 'offline: the offline dialog was shown');
    await L.sleep(1000);
    await page.screenshot({ path: '/tmp/nz-web-offline.png' });
    await L.tapNode(page, START);
    await L.waitTrace(page, (e) => e.ev === 'layer' && e.name === 'NovelLayer', 30000, 'the kept story playing');
    noErrors(page, 'offline, second visit');
    return `notice at ${notice.t.toFixed(2)} s, the kept story plays (refused loads logged by the browser: ${page.nzLog.refusedLoads.length})`;
  } finally { await browser.close(); }
};

cases.font = async () => {
  // The sample story with a second-level kanji and one beyond JIS in its second line.
  const rare = ['鬱', '𠮷'];
  const story = fs.readFileSync(path.join(WEB, 'content/nazotoki.json'), 'utf8')
    .split('土砂崩れで運休だってさ').join('土砂崩れ' + rare.join('') + 'で運休だってさ');
  const extra = (req, res) => {
    if (!req.url.startsWith('/rare.json')) return false;
    res.writeHead(200, { 'Content-Type': 'application/json; charset=utf-8' });
    res.end(story);
    return true;
  };
  return withServer(async (server, base) => {
    const browser = await L.launch(L.tmpProfile('font'));
    try {
      const page = await L.openPage(browser);
      await page.goto(base + '?trace=1&sw=0&content=rare.json');
      await L.started(page);
      const draws = (cp) => page.evaluate((c) => Module.ccall('nz_web_draws', 'number', ['number'], [c]), cp);
      check(await draws('あ'.codePointAt(0)) === 1, 'the bundled font draws kana');
      await L.waitTrace(page, (e) => e.ev === 'http' && e.status === 200, 30000, 'the story');
      for (const ch of rare) check(await draws(ch.codePointAt(0)) === 1, 'no glyph for ' + ch + ' once the story came');
      const pieces = await page.evaluate(() => Module.nzFontPieces);
      await toStory(page);
      await tapUntil(page, (tr) => tr.some((e) => e.ev === 'pref' && e.key === 'LAST_PLAYED_TALK' && Number(e.value) >= 1), 30000, 'the line');
      await L.sleep(2500);
      await page.screenshot({ path: '/tmp/nz-web-font.png' });
      noErrors(page, 'font');
      const bytes = Object.values(pieces).reduce((a, b) => a + b, 0);
      return `${Object.keys(pieces).length} pieces fetched (${(bytes / 1024).toFixed(0)} KiB) for ${rare.join(' ')}`;
    } finally { await browser.close(); }
  }, extra);
};

cases.hostile = async () => {
  // Another origin (another port) that sends the story without CORS headers.
  const other = http.createServer((req, res) => {
    res.writeHead(200, { 'Content-Type': 'application/json' });
    res.end(fs.readFileSync(path.join(WEB, 'content/nazotoki.json')));
  });
  await new Promise((r) => other.listen(0, '127.0.0.1', r));
  // A reply of 200 MiB, dripped as fast as the page takes it.
  const huge = (req, res) => {
    if (!req.url.startsWith('/huge.json')) return false;
    res.writeHead(200, { 'Content-Type': 'application/json' });
    const chunk = Buffer.alloc(1 << 20, 0x20);
    let left = 200;
    const more = () => {
      while (left > 0) { --left; if (!res.write(chunk)) return res.once('drain', more); }
      res.end();
    };
    res.on('close', () => { left = 0; });
    more();
    return true;
  };
  const results = [];
  try {
    await withServer(async (server, base) => {
      const hostile = {
        'javascript:': 'javascript:alert(document.domain)',
        'another origin without CORS': `http://127.0.0.1:${other.address().port}/story.json`,
        '200 MiB': base + 'huge.json',
      };
      for (const [name, content] of Object.entries(hostile)) {
        const browser = await L.launch(L.tmpProfile('hostile'));
        try {
          const page = await L.openPage(browser);
          let dialogs = 0;
          page.on('dialog', async (d) => { dialogs++; await d.dismiss(); });
          await page.goto(base + '?trace=1&sw=0&content=' + encodeURIComponent(content));
          await L.started(page);
          const ev = await L.waitTrace(page, (e) => e.ev === 'dialog_show' && e.name === 'OffLineDialog', 60000, name + ': the offline dialog');
          const tr = await L.trace(page);
          const got = tr.find((e) => e.ev === 'http');
          check(got && got.status === 0, name + ': the request was not a transport failure: ' + JSON.stringify(got));
          check(dialogs === 0, name + ': the page ran a script dialog');
          const kept = await page.evaluate(() => { try { return Module.FS.stat('/data/kept_story.dat').size; } catch (e) { return 0; } });
          check(kept === 0, name + ': something was kept');
          const mem = await page.evaluate(() => Module.HEAP8 ? Module.HEAP8.length : 0);
          noErrors(page, name);
          results.push(`${name}: offline dialog at ${ev.t.toFixed(2)} s`);
        } finally { await browser.close(); }
      }
    }, huge);
  } finally { other.close(); }
  return results.join('; ');
};

(async () => {
  if (!fs.existsSync(path.join(WEB, 'index.html'))) {
    console.error('web tests: no build in ' + WEB + ' (make web)');
    process.exit(1);
  }
  let failed = 0;
  for (const [name, run] of Object.entries(cases)) {
    if (only && name !== only) continue;
    const t0 = Date.now();
    try {
      const what = await run();
      console.log(`web ${name}: ok (${((Date.now() - t0) / 1000).toFixed(1)} s) ${what || ''}`);
    } catch (e) {
      failed++;
      console.log(`web ${name}: FAILED (${((Date.now() - t0) / 1000).toFixed(1)} s): ${e.message}`);
    }
  }
  process.exit(failed ? 1 : 0);
})();

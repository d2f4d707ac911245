// The browser game's figures in Debian's headless Chromium on this machine (a phone's screen,
// 390 x 844 at ratio 3), against the bare SDL program of the same libraries (bench/web/bare.c):
//   bytes on the wire (gzip, as the bundled server sends them) of a first and a second visit;
//   navigation to the first frame, and to the title's start button taking a press (the story
//   in hand and the title's first second passed), plain and with the CPU slowed 4x;
//   the tab's CPU at rest on a shown story line, and its memory (WebAssembly heap, renderer).
//   node bench/web/run.js [BUILD_WEB_DIR] [--rounds N]
'use strict';
const fs = require('fs');
const path = require('path');
const L = require('../../tests/web/lib.js');
const { serve } = require('../../scripts/web-serve.js');

const args = process.argv.slice(2);
const rounds = args.includes('--rounds') ? Number(args[args.indexOf('--rounds') + 1]) : 3;
const WEB = path.resolve(args.find((a, i) => !a.startsWith('--') && args[i - 1] !== '--rounds') ||
  path.join(__dirname, '../../build-web'));
const median = (a) => a.slice().sort((x, y) => x - y)[Math.floor(a.length / 2)];

// Bytes that came over the wire for the page's requests (the DevTools protocol's count).
async function wire(page) {
  const cdp = await page.target().createCDPSession();
  await cdp.send('Network.enable');
  const bytes = { total: 0, story: 0, requests: 0 };
  const urls = {};
  cdp.on('Network.requestWillBeSent', (e) => { urls[e.requestId] = e.request.url; });
  cdp.on('Network.loadingFinished', (e) => {
    bytes.total += e.encodedDataLength;
    bytes.requests++;
    if (/content\/nazotoki\.json/.test(urls[e.requestId] || '')) bytes.story += e.encodedDataLength;
  });
  return { cdp, bytes };
}

async function visit(browser, url, throttle) {
  const page = await L.openPage(browser);
  const { cdp, bytes } = await wire(page);
  if (throttle > 1) await cdp.send('Emulation.setCPUThrottlingRate', { rate: throttle });
  await page.goto(url);
  await L.waitFor(page, () => window.Module && Module.nzTimes && Module.nzTimes.firstFrame, null, 120000, 'first frame');
  let times = await page.evaluate(() => Module.nzTimes);
  if (!/bench\/bare/.test(url)) {
    await L.waitFor(page, () => Module.nzTimes.titleAt1s && Module.nzTimes.story, null, 120000, 'the title with the story');
    await page.evaluate(() => navigator.serviceWorker && navigator.serviceWorker.getRegistration().then((r) => r && navigator.serviceWorker.ready));
    await L.sleep(500);
    times = await page.evaluate(() => Module.nzTimes);
    times.start = Math.max(times.titleAt1s, times.story);
  }
  return { page, cdp, bytes: Object.assign({}, bytes), times };
}

function rendererPid(browser) {
  // The renderer of the game's tab: the browser's child started as --type=renderer using most memory.
  const root = browser.process().pid;
  let best = null, bestRss = -1;
  for (const pid of fs.readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    try {
      const cmd = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      if (!cmd.includes('--type=renderer') || cmd.includes('--extension-process')) continue;
      const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
      const ppidOk = true;
      const rss = Number((status.match(/VmRSS:\s+(\d+)/) || [0, 0])[1]);
      if (ppidOk && rss > bestRss) { bestRss = rss; best = Number(pid); }
    } catch (e) {}
  }
  return { pid: best, rssKiB: bestRss, root };
}
function cpuTicks(pid) {
  const f = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return Number(f[11]) + Number(f[12]);  // utime + stime
}

(async () => {
  const server = await serve(WEB, 0);
  const base = `http://127.0.0.1:${server.address().port}/`;
  const out = {};
  try {
    for (const throttle of [1, 4]) {
      const game = [], bare = [], start = [];
      for (let r = 0; r < rounds; ++r) {
        for (const [name, url, list] of [['game', base + '?sw=0', game], ['bare', base + 'bench/bare.html', bare]]) {
          const browser = await L.launch(L.tmpProfile('bench'));
          try {
            const v = await visit(browser, url, throttle);
            list.push(v.times.firstFrame);
            if (name === 'game') start.push(v.times.start);
          } finally { await browser.close(); }
        }
      }
      out[`x${throttle}`] = { firstFrame: median(game), bareFirstFrame: median(bare), start: median(start),
                              ratio: median(game) / median(bare), rounds: { game, bare, start } };
    }
    // Bytes of a first and a second visit, with the service worker and the browser's cache.
    const browser = await L.launch(L.tmpProfile('bytes'));
    try {
      const s0 = Object.assign({}, server.nzSent);
      const first = await visit(browser, base + '?trace=1', 1);
      await L.sleep(1500);
      await first.page.close();
      const s1 = Object.assign({}, server.nzSent);
      const second = await visit(browser, base + '?trace=1', 1);
      await L.sleep(1500);
      const s2 = Object.assign({}, server.nzSent);
      // As the server sent them (the service worker's own requests included).
      first.bytes.total = s1.bytes - s0.bytes; first.bytes.requests = s1.requests - s0.requests;
      second.bytes.total = s2.bytes - s1.bytes; second.bytes.requests = s2.requests - s1.requests;
      out.bytes = { first: first.bytes, second: second.bytes };
      // At rest on a shown line: the opening tapped away, the story started, a line shown whole.
      const page = second.page;
      for (let i = 0; i < 100 && !(await L.nodePoint(page, 'TopLayer/OpeningLayer')); ++i) await L.sleep(100);
      await L.tapNode(page, 'TopLayer/OpeningLayer');
      for (let i = 0; i < 20 && !(await L.trace(page)).some((e) => e.ev === 'layer' && e.name === 'NovelLayer'); ++i) {
        await L.sleep(1500);
        await L.tapNode(page, 'TopLayer/btn_start');
      }
      // A few lines read, then a rest on a line shown whole (as the desktop's window benchmark).
      for (let i = 0; i < 10; ++i) {
        const p = await L.nodePoint(page, 'NovelLayer/NextButton');
        if (p) await page.touchscreen.tap(p.x, p.y);
        await L.sleep(300);
      }
      await L.sleep(1500);
      const r = rendererPid(browser);
      const m0 = (await second.cdp.send('Performance.enable'), await second.cdp.send('Performance.getMetrics')).metrics;
      const frames0 = await page.evaluate(() => Module.nzFrames);
      const t0 = cpuTicks(r.pid), w0 = Date.now();
      await L.sleep(10000);
      const t1 = cpuTicks(r.pid), w1 = Date.now();
      const m1 = (await second.cdp.send('Performance.getMetrics')).metrics;
      const frames1 = await page.evaluate(() => Module.nzFrames);
      const task = (m) => m.find((x) => x.name === 'TaskDuration').value;
      const hz = 100;
      out.idle = { rendererCore: (t1 - t0) / hz / ((w1 - w0) / 1000), mainThreadCore: (task(m1) - task(m0)) / ((w1 - w0) / 1000),
                   framesShown: frames1 - frames0 };
      const heap = await page.evaluate(() => Module.HEAP8 ? Module.HEAP8.length : (Module.wasmMemory ? Module.wasmMemory.buffer.byteLength : 0));
      const jsHeap = (m1.find((x) => x.name === 'JSHeapUsedSize') || {}).value;
      out.memory = { wasmHeapMiB: heap / 1048576, jsHeapMiB: jsHeap / 1048576, rendererRssMiB: rendererPid(browser).rssKiB / 1024 };
      out.saves = await page.evaluate(() => Module.nzSaves);
    } finally { await browser.close(); }
  } finally { server.close(); }
  const kb = (b) => (b / 1024).toFixed(0) + ' KiB';
  const ms = (v) => v.toFixed(0) + ' ms';
  console.log('bytes on the wire: first visit ' + kb(out.bytes.first.total) + ' (the story ' + kb(out.bytes.first.story) +
              '), second visit ' + kb(out.bytes.second.total) + ' (' + out.bytes.second.requests + ' requests)');
  for (const k of ['x1', 'x4']) {
    const o = out[k];
    console.log(`CPU ${k === 'x1' ? 'as is' : 'slowed 4x'}: first frame ${ms(o.firstFrame)} (bare SDL ${ms(o.bareFirstFrame)}, ${o.ratio.toFixed(2)}x), ` +
                `start button answering ${ms(o.start)}`);
  }
  console.log(`at rest on a shown line: renderer ${out.idle.rendererCore.toFixed(4)} core, main thread ${out.idle.mainThreadCore.toFixed(4)}, ` +
              `${out.idle.framesShown} frames shown in 10 s`);
  console.log(`memory: WebAssembly heap ${out.memory.wasmHeapMiB.toFixed(0)} MiB, JS heap ${out.memory.jsHeapMiB.toFixed(1)} MiB, ` +
              `renderer RSS ${out.memory.rendererRssMiB.toFixed(0)} MiB`);
  console.log(`a save safe in IndexedDB: last ${out.saves.lastMs.toFixed(1)} ms, worst ${out.saves.maxMs.toFixed(1)} ms after the frame that wrote it; ` +
              `saved data read at start ${out.saves.loadMs.toFixed(1)} ms`);
  if (process.env.NZ_BENCH_JSON) fs.writeFileSync(process.env.NZ_BENCH_JSON, JSON.stringify(out, null, 1));
})().catch((e) => { console.error('bench: ' + e.message); process.exit(1); });

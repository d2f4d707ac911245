// Helpers of the browser tests: Debian's Chromium driven through puppeteer-core, the game's page
// served on 127.0.0.1, and the game's own trace (written to the page's memory with ?trace=1).
'use strict';
const path = require('path');
const fs = require('fs');
const os = require('os');
const puppeteer = require('puppeteer-core');

const PHONE = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
const PHONE_UA = 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) ' +
  'Chrome/156.0.0.0 Mobile Safari/537.36';

async function launch(profile) {
  return puppeteer.launch({
    executablePath: process.env.NZ_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    userDataDir: profile,
    args: ['--no-sandbox', '--no-first-run', '--no-default-browser-check', '--mute-audio',
           '--disable-dev-shm-usage'],
  });
}

function tmpProfile(name) {
  return fs.mkdtempSync(path.join(os.tmpdir(), 'nz-web-' + name + '-'));
}

// A page with its console watched: every message of type error is kept (and, apart, the
// browser's own lines about a load it refused, which a hostile address is meant to cause).
async function openPage(browser, viewport = PHONE) {
  const page = await browser.newPage();
  const log = { errors: [], refusedLoads: [], lines: [] };
  page.on('console', (m) => {
    const text = m.text();
    log.lines.push(m.type() + ': ' + text);
    if (m.type() !== 'error') return;
    if (/^Failed to load resource|^Access to fetch at .* blocked by CORS policy|net::ERR_/.test(text))
      log.refusedLoads.push(text);
    else log.errors.push(text);
  });
  page.on('pageerror', (e) => log.errors.push('page error: ' + e.message));
  await page.emulate({ viewport, userAgent: PHONE_UA });
  page.nzLog = log;
  return page;
}

async function waitFor(page, fn, arg, timeout = 60000, what = '') {
  try {
    return await page.waitForFunction(fn, { timeout, polling: 50 }, arg);
  } catch (e) {
    throw new Error('timed out waiting for ' + (what || String(fn)));
  }
}

async function started(page) {
  await waitFor(page, () => window.Module && Module.nzTimes && Module.nzTimes.firstFrame, null,
                60000, 'the first frame');
}

// The game's trace so far (the page was opened with ?trace=1).
async function trace(page) {
  const text = await page.evaluate(() => {
    try { return new TextDecoder().decode(Module.FS.readFile('/tmp/trace.jsonl')); } catch (e) { return ''; }
  });
  return text.split('\n').filter((l) => l.trim()).map((l) => JSON.parse(l));
}

async function waitTrace(page, pred, timeout = 60000, what = 'a trace event') {
  const end = Date.now() + timeout;
  for (;;) {
    const ev = (await trace(page)).find(pred);
    if (ev) return ev;
    if (Date.now() > end) throw new Error('timed out waiting for ' + what);
    await sleep(100);
  }
}

// Where a node is, in the page's CSS pixels (null when the scene has no such node).
async function nodePoint(page, nodePath) {
  return page.evaluate((p) => {
    const at = Module.ccall('nz_web_node_center', 'number', ['string'], [p]);
    const x = Module.getValue(at, 'double'), y = Module.getValue(at + 8, 'double');
    if (x < 0) return null;
    const c = Module.canvas, r = c.getBoundingClientRect();
    const s = Math.min(r.width / c.width, r.height / c.height);
    return { x: r.left + (r.width - c.width * s) / 2 + x * s, y: r.top + (r.height - c.height * s) / 2 + y * s };
  }, nodePath);
}

async function tapNode(page, nodePath) {
  const p = await nodePoint(page, nodePath);
  if (!p) throw new Error('no node ' + nodePath);
  await page.touchscreen.tap(p.x, p.y);
  return p;
}

async function gameTime(page) {
  return page.evaluate(() => Module.ccall('nz_web_time', 'number', [], []));
}

// Two fingers moving apart (or together) about a point, in CSS pixels, through the DevTools
// protocol's touch events (the page sees them as real touches).
async function pinch(page, cx, cy, from, to, steps = 6) {
  const cdp = await page.target().createCDPSession();
  const pts = (d) => [{ x: cx - d / 2, y: cy, id: 1 }, { x: cx + d / 2, y: cy, id: 2 }];
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: pts(from) });
  for (let i = 1; i <= steps; ++i) {
    await sleep(30);
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: pts(from + (to - from) * i / steps) });
  }
  await sleep(30);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await cdp.detach();
}

function sleep(ms) { return new Promise((r) => setTimeout(r, ms)); }

module.exports = { PHONE, launch, tmpProfile, openPage, waitFor, started, trace, waitTrace,
                   nodePoint, tapNode, gameTime, pinch, sleep };

// The browser tests' harness: the page's folder served on 127.0.0.1 by a server of their own (a
// free port, stopped by its PID), Debian's chromium headless driven through puppeteer-core, and
// the screen read back from the terminal widget's buffer.
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

const here = path.dirname(fileURLToPath(import.meta.url));
export const root = path.resolve(here, '..', '..');
export const buildDir = path.resolve(process.env.AEROCALC_WEB_BUILD || path.join(root, 'build-web'));
export const site = path.join(buildDir, 'site');

// The browser: AEROCALC_CHROMIUM, or chromium on PATH (Debian's package; nothing downloaded).
export function findChromium() {
  if (process.env.AEROCALC_CHROMIUM) return process.env.AEROCALC_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(':')) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(dir, name);
      if (existsSync(candidate)) return candidate;
    }
  }
  return null;
}

// A static server of the page's folder on 127.0.0.1, on a port the system chose.
export async function startServer(folder = site) {
  const child = spawn('/usr/bin/python3', ['-u', '-m', 'http.server', '--bind', '127.0.0.1', '0'],
    { cwd: folder, stdio: ['ignore', 'pipe', 'pipe'] });
  const port = await new Promise((resolve, reject) => {
    let seen = '';
    const timer = setTimeout(() => reject(new Error('the server did not start: ' + seen)), 10000);
    child.stdout.on('data', (chunk) => {
      seen += chunk;
      const m = /port (\d+)/.exec(seen);
      if (m) {
        clearTimeout(timer);
        resolve(Number(m[1]));
      }
    });
    child.on('exit', (code) => reject(new Error('the server ended with ' + code + ': ' + seen)));
  });
  child.stderr.resume();  // its request log
  return {
    url: `http://127.0.0.1:${port}/`,
    stop() {
      if (child.exitCode === null) process.kill(child.pid, 'SIGTERM');
    },
  };
}

export async function launchBrowser() {
  const executablePath = findChromium();
  if (!executablePath) throw new Error('no chromium on PATH (Debian: apt-get install chromium)');
  const profile = mkdtempSync(path.join(tmpdir(), 'aerocalc-chromium-'));
  const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath, args, headless: true, pipe: true,
    defaultViewport: { width: 1000, height: 700 } });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    rmSync(profile, { recursive: true, force: true });
  };
  return browser;
}

// The page opened and its program at its first prompt.
export async function openPage(browser, url, viewport) {
  const page = await browser.newPage();
  if (viewport) await page.setViewport(viewport);
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(url);
  await waitForText(page, 'Fuselage Length (ft) = ');
  page.aerocalcErrors = errors;
  return page;
}

// The rows of the widget's screen (the visible part of its buffer), right-trimmed.
export function screenRows(page) {
  return page.evaluate(() => {
    const b = window.aerocalcPage.term.buffer.active;
    const rows = [];
    for (let y = 0; y < window.aerocalcPage.term.rows; y++) {
      rows.push(b.getLine(b.viewportY + y).translateToString(true).replace(/ +$/, ''));
    }
    return rows;
  });
}

// Every row of the buffer, scrollback first, right-trimmed, trailing empty rows dropped.
export function allRows(page) {
  return page.evaluate(() => {
    const b = window.aerocalcPage.term.buffer.active;
    const rows = [];
    for (let y = 0; y < b.length; y++) rows.push(b.getLine(y).translateToString(true).replace(/ +$/, ''));
    while (rows.length > 0 && rows[rows.length - 1] === '') rows.pop();
    return rows;
  });
}

export async function waitFor(page, fn, arg, what, timeout = 10000) {
  try {
    await page.waitForFunction(fn, { timeout, polling: 20 }, arg);
  } catch (e) {
    const rows = await screenRows(page);
    throw new Error(`${what}: not seen; the screen:\n${rows.join('\n')}`);
  }
}

export function waitForText(page, text, timeout) {
  return waitFor(page, (t) => {
    const term = window.aerocalcPage && window.aerocalcPage.term;
    if (!term) return false;
    const b = term.buffer.active;
    for (let y = 0; y < b.length; y++) if (b.getLine(y).translateToString(true).includes(t)) return true;
    return false;
  }, text, JSON.stringify(text), timeout);
}

// The cursor's row and column (1-based) on the screen.
export function cursor(page) {
  return page.evaluate(() => {
    const b = window.aerocalcPage.term.buffer.active;
    return { row: b.cursorY + 1, column: b.cursorX + 1 };
  });
}

// Waits until the program waits for a key again with everything written shown.
export async function settle(page) {
  await page.evaluate(() => new Promise((resolve) => {
    const p = window.aerocalcPage;
    const check = () => (p.waiting || !p.running ? p.term.write('', resolve) : setTimeout(check, 5));
    check();
  }));
}

// The native program's bytes for this input (the release build of the terminal).
export function nativeBatch(input) {
  const native = process.env.AEROCALC_NATIVE || path.join(root, 'build', 'aerocalc');
  const r = spawnSync(native, [], { input, maxBuffer: 1 << 30, env: { PATH: process.env.PATH } });
  if (r.status !== 0) throw new Error(`${native}: exit status ${r.status}`);
  return r.stdout;
}

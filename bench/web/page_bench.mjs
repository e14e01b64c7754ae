// The page's figures in headless Chromium, from a local server: the time from the page's start to
// its first prompt (the page's own performance.now: parsed into the widget, and the frame showing
// it), a typed key's echo against the frames, and what the page loads (raw and gzip -9 bytes).
//
//   node bench/web/page_bench.mjs [RUNS]      (make web first; default 10 runs)
import { gzipSync } from 'node:zlib';
import * as h from '../../tests/browser/harness.mjs';

const runs = Number(process.argv[2] || 10);
const server = await h.startServer();
const browser = await h.launchBrowser();

function spread(values) {
  const v = [...values].sort((a, b) => a - b);
  return `min ${v[0].toFixed(1)}  median ${v[Math.floor(v.length / 2)].toFixed(1)}  max ${v[v.length - 1].toFixed(1)}`;
}

try {
  const prompt = [];
  const frame = [];
  const echo = [];
  let echoInFrame = 0;
  let loaded = null;
  for (let i = 0; i < runs; i++) {
    const context = await browser.createBrowserContext();  // nothing cached between runs
    const page = await context.newPage();
    const bodies = new Map();
    page.on('response', async (r) => {
      try { bodies.set(new URL(r.url()).pathname, await r.buffer()); } catch { /* a redirect */ }
    });
    await page.goto(server.url);
    await h.waitFor(page, () => window.aerocalcPage.firstPromptFrameMs !== null, null, 'the first prompt');
    const t = await page.evaluate(() => [window.aerocalcPage.firstPromptMs, window.aerocalcPage.firstPromptFrameMs]);
    prompt.push(t[0]);
    frame.push(t[1]);
    // One key: whether its echo is in the widget by the first frame after its keydown, and when
    // that frame came.
    await page.evaluate(() => {
      const p = window.aerocalcPage;
      p.echo = null;
      document.querySelector('.xterm-helper-textarea').addEventListener('keydown', () => {
        const start = performance.now();
        requestAnimationFrame(() => {
          const b = p.term.buffer.active;
          p.echo = { ms: performance.now() - start, inFrame: b.getLine(b.cursorY).translateToString(true).includes('= 7') };
        });
      }, { once: true, capture: true });
    });
    await page.keyboard.press('7');
    await h.waitFor(page, () => window.aerocalcPage.echo !== null, null, 'the echo');
    const e = await page.evaluate(() => window.aerocalcPage.echo);
    echo.push(e.ms);
    if (e.inFrame) echoInFrame += 1;
    await new Promise((r) => setTimeout(r, 200));  // the module's late requests, if any
    if (i === 0) loaded = bodies;
    await context.close();
  }
  console.log(`first prompt parsed, ms from the page's start (${runs} runs): ${spread(prompt)}`);
  console.log(`first prompt shown (its frame):                 ${spread(frame)}`);
  console.log(`a typed key's echo in the first frame after its keydown: ${echoInFrame} of ${runs} (that frame ${spread(echo)} ms after the key)`);
  let raw = 0;
  let gz = 0;
  for (const [name, body] of [...loaded.entries()].sort()) {
    const z = gzipSync(body, { level: 9 }).length;
    raw += body.length;
    gz += z;
    console.log(`  ${name.padEnd(24)} ${String(body.length).padStart(8)} bytes  ${String(z).padStart(7)} gzip`);
  }
  console.log(`loaded: ${raw} bytes, ${gz} bytes gzip -9`);
} finally {
  await browser.close();
  server.stop();
}

// The page in headless Chromium: the dialogue with real key presses, read back from the terminal
// widget's buffer and from what a screen reader gets; the buttons, a resize, the bell, the error
// reports with the end prompt, the break, a long paste and batch files against the native program.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import * as h from './harness.mjs';

const LENGTH = 'Fuselage Length (ft) = ';
const INLET = 'Position of Inlet (ft) = ';
const SPEED = 'Aircraft Speed (kts) = ';
const RESULT = 'Turbulent Boundary Layer Thickness = 1.769669 in.';
const AGAIN = 'Calculate Another (Y or N)? ';
const HIT_ANY_KEY = 'Hit any key to return to system';
const REPORT = (message, step) => new RegExp(`^${message} in module AEROCALC at address [0-9A-F]{4}:${step}$`);

let server;
let browser;
before(async () => {
  server = await h.startServer();
  browser = await h.launchBrowser();
});
after(async () => {
  if (browser) await browser.close();
  if (server) server.stop();
});

async function freshPage(viewport) {
  return h.openPage(browser, server.url, viewport);
}

// Types keys at a prompt: a string is typed as it is (\r is Enter), an array holds key names
// pressed one by one ("Control+ArrowLeft") and strings typed.
async function answer(page, prompt, keys) {
  await h.waitForText(page, prompt);
  await h.settle(page);
  for (const k of [].concat(keys)) {
    if (k.length > 1 && /^[A-Z][A-Za-z]+(\+[A-Za-z]+)*$/.test(k)) await press(page, k);
    else await page.keyboard.type(k);
  }
}

async function press(page, combination) {
  const keys = combination.split('+');
  for (const k of keys.slice(0, -1)) await page.keyboard.down(k);
  await page.keyboard.press(keys[keys.length - 1]);
  for (const k of keys.slice(0, -1).reverse()) await page.keyboard.up(k);
}

// The rows of the screen from the first row that starts with `first`.
async function rowsFrom(page, first) {
  const rows = await h.screenRows(page);
  const at = rows.findIndex((r) => r.startsWith(first));
  assert.notEqual(at, -1, `${JSON.stringify(first)} not on the screen:\n${rows.join('\n')}`);
  return rows.slice(at);
}

// Pastes the text into the widget as a browser does (its line ends as the clipboard has them).
function paste(page, text) {
  return page.evaluate((t) => {
    const data = new DataTransfer();
    data.setData('text/plain', t.replace(/\r\n/g, '\n'));
    document.querySelector('.xterm-helper-textarea')
      .dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  }, text);
}

async function programEnded(page) {
  await h.waitFor(page, () => !window.aerocalcPage.running, null, 'the end of the program');
  await h.settle(page);  // everything written is in the widget's buffer
  return page.evaluate(() => window.aerocalcPage.exitCode);
}

async function click(page, label) {
  const [button] = await page.$$(`xpath/.//button[normalize-space()='${label}']`);
  assert.ok(button, `no button ${label}`);
  await button.click();
}

function clickKey(page, label) {
  return click(page, label).then(() => h.settle(page));
}

describe('the dialogue', () => {
  it('gives the worked pass, keeps the screen at the end and runs again', async () => {
    const page = await freshPage();
    await answer(page, LENGTH, '100\r');
    await answer(page, INLET, '20\r');
    await answer(page, SPEED, '300\r');
    await answer(page, AGAIN, []);
    assert.deepEqual((await h.screenRows(page)).slice(0, 8),
      [LENGTH + '100', INLET + '20', SPEED + '300', '', RESULT, '', AGAIN.trimEnd(), '']);
    assert.deepEqual(await h.cursor(page), { row: 7, column: AGAIN.length + 1 });
    // What a screen reader gets: the rows as text in the page.
    await h.waitFor(page, (t) => document.querySelector('.xterm-accessibility-tree').textContent.includes(t),
      RESULT, 'the result row for a screen reader');
    const spoken = await page.$$eval('.xterm-accessibility-tree > div', (rows) => rows.map((r) => r.textContent.trimEnd()));
    assert.deepEqual(spoken.slice(0, 7), [LENGTH + '100', INLET + '20', SPEED + '300', '', RESULT, '', AGAIN.trimEnd()]);
    await page.keyboard.type('n\r');
    assert.equal(await programEnded(page), 0);
    const rows = await h.screenRows(page);
    assert.equal(rows[4], RESULT, 'the text stays at the end');
    assert.equal(rows[6], AGAIN + 'n');
    assert.ok(!rows.some((r) => r.includes(HIT_ANY_KEY)));
    // The screen's own colours are back: the row's background is the widget's default.
    assert.equal(await page.evaluate(() => window.aerocalcPage.term.buffer.active.getLine(4).getCell(0).isBgDefault()), true);
    await click(page, 'Run again');
    await h.waitFor(page, () => window.aerocalcPage.runs === 2 && window.aerocalcPage.waiting, null, 'the second run');
    await h.settle(page);
    assert.deepEqual((await h.screenRows(page)).slice(0, 2), [LENGTH.trimEnd(), '']);
    // The last run's text went up into the scrollback.
    assert.ok((await h.allRows(page)).includes(RESULT));
    await page.close();
  });

  // The refused line, an empty row, the message of a trapped error where there is one, "Redo from
  // start", and the same prompt again.
  const REFUSED = [
    ['not a number', '12 ft', [LENGTH + '12 ft', '', 'Redo from start', LENGTH.trimEnd()]],
    ['too large', '1E39', [LENGTH + '1E39', '', 'Overflow', 'Redo from start', LENGTH.trimEnd()]],
    ['not a whole number', '5.5%', [LENGTH + '5.5%', '', 'Type mismatch', 'Redo from start', LENGTH.trimEnd()]],
  ];
  it('refuses mistyped values with Redo from start and asks again', async () => {
    for (const [name, typed, rows] of REFUSED) {
      const page = await freshPage();
      await answer(page, LENGTH, typed + '\r');
      await h.waitForText(page, 'Redo from start');
      await h.settle(page);
      assert.deepEqual((await h.screenRows(page)).slice(0, rows.length), rows, name);
      await answer(page, LENGTH, '100\r');
      await answer(page, INLET, '20\r');
      await answer(page, SPEED, '300\r');
      await h.waitForText(page, RESULT);
      await page.close();
    }
  });
});

describe('the editor keys', () => {
  // Each way of typing 100, 20 and 300 gives the thickness of that pass.
  const EDITS = [
    ['left, left, delete', ['1000', 'ArrowLeft', 'ArrowLeft', 'Delete', '\r'], ['20\r'], ['300\r']],
    ['backspace, home, insert, end', ['1x', 'Backspace', '00\r'], ['0', 'Home', 'Insert', '2\r'], ['3', 'End', '00\r']],
    ['overwrite, erase to end', ['900', 'Home', '1\r'], ['2077', 'ArrowLeft', 'ArrowLeft', 'Control+End', '\r'], ['300\r']],
    ['esc erases the line', ['555', 'Escape', '100\r'], ['20\r'], ['3 00', 'Control+ArrowLeft', 'Backspace', '\r']],
  ];
  for (const [name, length, inlet, speed] of EDITS) {
    it(name, async () => {
      const page = await freshPage();
      await answer(page, LENGTH, length);
      await answer(page, INLET, inlet);
      await answer(page, SPEED, speed);
      await h.waitForText(page, RESULT);
      const rows = await h.screenRows(page);
      assert.deepEqual(rows.slice(0, 3), [LENGTH + '100', INLET + '20', SPEED + '300']);
      await page.close();
    });
  }

  it('beeps on Up: a flash of the screen, and the line stays', async () => {
    const page = await freshPage();
    await answer(page, LENGTH, ['12', 'ArrowUp']);
    await h.waitFor(page, () => window.aerocalcPage.bells === 1, null, 'the bell');
    assert.equal(await page.$eval('#screen', (e) => e.classList.contains('flash')), true);
    await h.waitFor(page, () => !document.getElementById('screen').classList.contains('flash'), null, 'the end of the flash');
    assert.equal((await h.screenRows(page))[0], LENGTH + '12');
    await page.close();
  });
});

describe('the buttons for the keys the browser keeps', () => {
  it('Key line shows the function-key line on the last row and hides it again', async () => {
    const page = await freshPage();
    await answer(page, LENGTH, '1');
    await clickKey(page, 'Key line (Ctrl-T)');
    const rows = await h.screenRows(page);
    const width = await page.evaluate(() => window.aerocalcPage.term.cols);
    const keys = Array.from({ length: Math.floor(width / 8) }, (_, i) => String(i + 1).padEnd(8)).join('').trimEnd();
    assert.equal(rows[rows.length - 1], keys);
    assert.equal(rows[0], LENGTH + '1', 'the typed text stays');
    await clickKey(page, 'Key line (Ctrl-T)');
    const again = await h.screenRows(page);
    assert.equal(again[again.length - 1], '');
    await page.close();
  });

  it('End, Ins and Ctrl-W type their keys', async () => {
    const page = await freshPage();
    await answer(page, LENGTH, ['10', 'Home']);
    await clickKey(page, 'End (Ctrl-N)');
    await page.keyboard.type('0\r');
    await answer(page, INLET, ['0', 'Home']);
    await clickKey(page, 'Ins');
    await page.keyboard.type('2\r');
    await answer(page, SPEED, []);
    await clickKey(page, 'Ctrl-W');
    // Character 23 is shown as its PC glyph and refused as a number.
    assert.equal((await h.screenRows(page))[2], SPEED + '\u21a8');
    await page.keyboard.type('\r');
    await h.waitForText(page, 'Redo from start');
    await answer(page, SPEED, '300\r');
    await h.waitForText(page, RESULT);
    assert.deepEqual((await h.screenRows(page)).slice(0, 2), [LENGTH + '100', INLET + '20']);
    await page.close();
  });

  it('Break ends the run with *Break* behind the typed text and the end prompt', async () => {
    const page = await freshPage();
    await answer(page, LENGTH, '12');
    await clickKey(page, 'Break');
    await h.waitForText(page, HIT_ANY_KEY);
    assert.deepEqual((await rowsFrom(page, LENGTH)).slice(0, 2), [LENGTH + '12*Break*', HIT_ANY_KEY]);
    await page.keyboard.type('x');
    assert.equal(await programEnded(page), 0);
    await page.close();
  });
});

describe('the end of a run', () => {
  const ERRORS = [
    ['speed zero', ['100', '20', '0'], 'Division by zero', '00EA'],
    ['opposite signs', ['100', '20', '-300'], 'Illegal function call', '00E7'],
    ['result too large', ['0.25', '3E38', '0.25'], 'Overflow', '00F4'],
  ];
  for (const [name, values, message, step] of ERRORS) {
    it(`reports ${name} and waits at the end prompt for a key`, async () => {
      const page = await freshPage();
      await answer(page, LENGTH, values[0] + '\r');
      await answer(page, INLET, values[1] + '\r');
      await answer(page, SPEED, values[2] + '\r');
      await h.waitForText(page, HIT_ANY_KEY);
      await h.settle(page);
      const rows = await rowsFrom(page, SPEED + values[2]);
      assert.equal(rows[1], '');
      assert.match(rows[2], REPORT(message, step));
      assert.equal(rows[3], '');
      assert.equal(rows[4], HIT_ANY_KEY);
      assert.equal(await page.evaluate(() => window.aerocalcPage.running), true, 'it waits for the key');
      await page.keyboard.type('x');
      assert.equal(await programEnded(page), 0);
      const { row, column } = await h.cursor(page);
      assert.equal(column, 1);
      assert.equal((await h.screenRows(page))[row - 2], HIT_ANY_KEY);
      await page.close();
    });
  }

  it('ends with *Break* for Ctrl-C and for Ctrl-Break, where Ctrl-C then is a key', async () => {
    for (const key of ['Control+c', 'Control+Pause']) {
      const page = await freshPage();
      await answer(page, LENGTH, '100\r');
      await answer(page, INLET, '20\r');
      await answer(page, SPEED, '300\r');
      await answer(page, AGAIN, [key]);
      await h.waitForText(page, HIT_ANY_KEY);
      assert.deepEqual((await rowsFrom(page, AGAIN + '*Break*')).slice(0, 2), [AGAIN + '*Break*', HIT_ANY_KEY]);
      await press(page, 'Control+c');
      assert.equal(await programEnded(page), 0);
      await page.close();
    }
  });
});

describe('the size of the page', () => {
  it('the screen follows the window: the typed line is laid out again at the new width', async () => {
    const page = await freshPage({ width: 1000, height: 700 });
    const before = await page.evaluate(() => [window.aerocalcPage.term.cols, window.aerocalcPage.term.rows]);
    const typed = '1'.repeat(60);
    await answer(page, LENGTH, typed);
    await h.settle(page);
    await page.setViewport({ width: 420, height: 500 });
    await h.waitFor(page, (c) => window.aerocalcPage.term.cols < c, before[0], 'the new width');
    await h.settle(page);
    const [cols, rows] = await page.evaluate(() => [window.aerocalcPage.term.cols, window.aerocalcPage.term.rows]);
    assert.ok(cols < before[0] && rows < before[1], `${cols}x${rows} after ${before}`);
    // The prompt and the line from the top, wrapped at the new width.
    const text = (LENGTH + typed).match(new RegExp(`.{1,${cols}}`, 'g'));
    assert.deepEqual((await h.screenRows(page)).slice(0, text.length), text.map((r) => r.trimEnd()));
    await page.keyboard.press('Escape');
    await page.keyboard.type('100\r');
    await answer(page, INLET, '20\r');
    await answer(page, SPEED, '300\r');
    await h.waitForText(page, 'Turbulent Boundary Layer Thickness =');
    await page.close();
  });
  it('rows scrolled out before and after the page is made lower and taller all stay, in order', async () => {
    const pass = '100\r\n20\r\n300\r\ny\r\n';
    const first = pass.repeat(40);
    const rest = pass.repeat(20) + '100\r\n20\r\n300\r\nn\r\n';
    const page = await freshPage({ width: 1000, height: 700 });
    const results = (n) => h.waitFor(page, (count) => {
      const b = window.aerocalcPage.term.buffer.active;
      let seen = 0;
      for (let y = 0; y < b.length; y++) if (b.getLine(y).translateToString(true).startsWith('Turbulent')) ++seen;
      return seen === count && window.aerocalcPage.waiting;
    }, n, `${n} results`);
    await h.waitForText(page, LENGTH);
    await paste(page, first);
    await results(40);
    const rows = await page.evaluate(() => window.aerocalcPage.term.rows);
    // The cursor on the last rows: a lower page scrolls rows out of it itself.
    await page.setViewport({ width: 1000, height: 350 });
    await h.waitFor(page, (r) => window.aerocalcPage.term.rows < r, rows, 'the lower page');
    await h.settle(page);
    await page.setViewport({ width: 1000, height: 600 });
    await h.waitFor(page, (r) => window.aerocalcPage.term.rows > r, rows / 2, 'the taller page');
    await h.settle(page);
    await paste(page, rest);
    assert.equal(await programEnded(page), 0);
    const native = h.nativeBatch(Buffer.from(first + rest)).toString('latin1').split('\r\n');
    while (native.length > 0 && native[native.length - 1] === '') native.pop();
    assert.deepEqual(await h.allRows(page), native);
    await page.close();
  });
});

describe('many passes and batch files', () => {
  it('1,000 pasted passes show the native batch output row for row', async () => {
    const pass = '100\r\n20\r\n300\r\ny\r\n';
    const input = pass.repeat(999) + '100\r\n20\r\n300\r\nn\r\n';
    const page = await freshPage();
    await paste(page, input);
    assert.equal(await programEnded(page), 0);
    const native = h.nativeBatch(Buffer.from(input)).toString('latin1').split('\r\n');
    while (native.length > 0 && native[native.length - 1] === '') native.pop();
    const shown = await h.allRows(page);
    assert.equal(shown.length, native.length);
    assert.deepEqual(shown, native);
    await page.close();
  });

  function masked(bytes) {
    return Buffer.from(bytes).toString('latin1').replace(/( at address )[0-9A-F]{4}:/g, '$1....:');
  }

  async function savedOutput(page) {
    await h.waitFor(page, () => window.aerocalcPage.batch && window.aerocalcPage.batch.done, null, 'the batch run', 60000);
    const href = await page.$eval('#batch-save', (a) => (a.hidden ? null : a.href));
    assert.ok(href, 'the output can be saved');
    const saved = await page.evaluate((url) => fetch(url).then((r) => r.arrayBuffer())
      .then((b) => Array.from(new Uint8Array(b))), href);
    return Buffer.from(saved);
  }

  it('a chosen file runs as standard input: the saved output is the native bytes, with progress', async (t) => {
    const file = path.join(h.buildDir, 'browser-test-passes.txt');
    const made = spawnSync('/usr/bin/python3', [path.join(h.root, 'bench', 'batch', 'generate_passes.py'), '20000', file]);
    assert.equal(made.status, 0, String(made.stderr));
    const page = await freshPage();
    const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('label.file')]);
    await chooser.accept([file]);
    const saved = await savedOutput(page);
    const native = h.nativeBatch(readFileSync(file));
    assert.equal(saved.length, native.length);
    assert.ok(saved.equals(native), 'the same bytes');
    const events = await page.evaluate(() => window.aerocalcPage.batch.progressEvents);
    assert.ok(events > 2, `${events} progress events`);
    assert.equal(await page.$eval('#batch-progress', (p) => p.value), 1);
    t.diagnostic(`${readFileSync(file).length} bytes in, ${saved.length} out, ${events} progress events`);
    await page.close();
  });

  it('a dropped file that ends in an error gives the native bytes', async () => {
    const input = '100\r\n20\r\n300\r\ny\r\n100\r\n20\r\n0\r\n';
    const page = await freshPage();
    await page.evaluate((text) => {
      const data = new DataTransfer();
      data.items.add(new File([text], 'passes.txt', { type: 'text/plain' }));
      document.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
    }, input);
    const saved = await savedOutput(page);
    assert.equal(masked(saved), masked(h.nativeBatch(Buffer.from(input))));
    assert.match(masked(saved), /Division by zero in module AEROCALC at address \.\.\.\.:00EA\r\n$/);
    await page.close();
  });
});

describe('the look of the first prompt', () => {
  it('is light grey text on a blue screen', async () => {
    const page = await freshPage({ width: 800, height: 600 });
    await h.settle(page);
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    const shot = await page.screenshot({ clip: { x: 0, y: 0, width: 640, height: 400 } });
    writeFileSync(path.join(h.buildDir, 'browser-first-prompt.png'), shot);
    const counts = await page.evaluate(async (b64) => {
      const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
      const image = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
      const canvas = new OffscreenCanvas(image.width, image.height);
      const g = canvas.getContext('2d');
      g.drawImage(image, 0, 0);
      const px = g.getImageData(0, 0, image.width, image.height).data;
      let blue = 0; let grey = 0; let other = 0;
      for (let i = 0; i < px.length; i += 4) {
        const [r, gr, bl] = [px[i], px[i + 1], px[i + 2]];
        if (r === 0 && gr === 0 && bl === 0xaa) blue++;
        else if (r === 0xaa && gr === 0xaa && bl === 0xaa) grey++;
        else other++;
      }
      return { blue, grey, other, total: px.length / 4 };
    }, shot.toString('base64'));
    assert.ok(counts.blue > counts.total * 0.9, JSON.stringify(counts));
    assert.ok(counts.grey > 100, JSON.stringify(counts));
    await page.close();
  });
});

// The viewer's web pages in headless Chromium: after every key of each script, every cell's
// glyph, colours and blink and the cursor are compared with the engine's own screen
// (engine_screens); printing, downloads, pastes, Esc and a page built by pagekit are checked,
// and the first screen's and the keys' times measured.
//
//   node browser_test.mjs PAGES_DIR ENGINE_SCREENS PAGEKIT KEY_SCRIPTS
//
// Chromium is the one on PATH, or the CHROMIUM setting; it is never downloaded.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import puppeteer from 'puppeteer-core';

const [pagesDir, engineScreens, pagekit, keyScripts] = process.argv.slice(2);
if (!keyScripts) {
  console.error('usage: node browser_test.mjs PAGES_DIR ENGINE_SCREENS PAGEKIT KEY_SCRIPTS');
  process.exit(2);
}

const text = (s) => Array.from(s);

// The key scripts of the terminal's differential test, read from its file (key_scripts.txt):
// the names there are KeyboardEvent names already. The browser run leaves out every bracketed
// run of keys, the find prompt filled with control characters a browser cannot type, and
// refuses a control character outside one.
function readKeyScripts(file) {
  const scripts = {};
  fs.readFileSync(file, 'utf8').split('\n').forEach((raw, index) => {
    const line = raw.trim();
    if (line === '' || line.startsWith('#')) return;
    const fail = (why) => { throw new Error(`${file} line ${index + 1}: ${why}`); };
    const colon = line.indexOf(':');
    if (colon < 0) fail('no "name:" before the keys');
    const keys = [];
    let leftOut = false;
    for (const token of line.slice(colon + 1).trim().split(/\s+/)) {
      if (token === '[' || token === ']') {
        leftOut = token === '[';
      } else if (leftOut) {
        // A key the browser cannot press.
      } else if (token.startsWith('control:')) {
        fail(`${token} outside brackets: a browser cannot type it`);
      } else if (token.length >= 2 && token.startsWith('"') && token.endsWith('"')) {
        keys.push(...text(token.slice(1, -1)));
      } else {
        const [key, times] = token.split('*');
        keys.push(...Array(times === undefined ? 1 : Number(times)).fill(key));
      }
    }
    scripts[line.slice(0, colon).trim()] = keys;
  });
  return scripts;
}

const scripts = {
  ...readKeyScripts(keyScripts),
  // A paste is typed text in a prompt and nothing outside one; after Esc no key does anything.
  paste: ['paste:Price', 'f', 'paste:an', 'Enter', 'c', 'paste:xyz', 'Escape', 'PageDown', 'F1',
    'paste:abc'],
};
for (const name of ['navigation', 'labels', 'go_to_line', 'find', 'print']) {
  if (!scripts[name]) throw new Error(`${keyScripts} holds no script ${name}`);
}

let passed = 0;
let failed = 0;
function check(name, ok, detail = '') {
  if (ok) {
    ++passed;
    console.log(`ok ${name}`);
  } else {
    ++failed;
    console.log(`FAILED ${name}${detail ? `: ${detail}` : ''}`);
  }
}

function expected(program, tokens) {
  const args = program.document ? ['--document', program.document] : [program.name];
  return JSON.parse(execFileSync(engineScreens, [...args, ...tokens], { maxBuffer: 64 << 20 }));
}

function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(dir, name);
      if (fs.existsSync(candidate)) return candidate;
    }
  }
  throw new Error('no chromium on PATH and no CHROMIUM setting');
}

// What the page shows: each row's cells (glyph, colours, blink) and the cell the cursor is
// drawn in, found from where it is on the page.
function readScreen() {
  const screen = document.getElementById('screen');
  const rows = Array.from(screen.querySelectorAll(':scope > div'));
  const hex = (rgb) => rgb.match(/\d+/g).slice(0, 3).map((n) => Number(n).toString(16).padStart(2, '0'))
    .join('').toUpperCase();
  const cells = rows.map((row) => {
    const out = [];
    for (const span of row.children) {
      const style = getComputedStyle(span);
      for (const glyph of Array.from(span.textContent)) {
        out.push({ glyph, fg: hex(style.color), bg: hex(style.backgroundColor),
                   blink: style.animationName === 'blink' });
      }
    }
    return out;
  });
  const cursor = document.getElementById('cursor');
  let at = null;
  if (!cursor.hidden) {
    const box = cursor.getBoundingClientRect();
    const x = box.left + box.width / 2;
    const y = box.top + box.height / 2;
    rows.forEach((row, r) => {
      const rowBox = row.getBoundingClientRect();
      if (y < rowBox.top || y >= rowBox.bottom) return;
      const cellWidth = rowBox.width / 80;
      const first = row.firstChild && row.firstChild.firstChild;
      const range = document.createRange();
      if (first) {
        range.setStart(first, 0);
        range.setEnd(first, 1);
      }
      const width = first ? range.getBoundingClientRect().width : cellWidth;
      at = [r, Math.floor((x - rowBox.left) / width)];
    });
  }
  return { cells, cursor: at };
}

function differences(shown, want, palette) {
  const out = [];
  for (let r = 0; r < 25; ++r) {
    const glyphs = Array.from(want.rows[r]);
    const row = shown.cells[r] || [];
    if (row.length !== 80) out.push(`row ${r + 1} has ${row.length} cells`);
    for (let c = 0; c < 80 && out.length < 5; ++c) {
      const attr = parseInt(want.attrs[r].substr(2 * c, 2), 16);
      const cell = row[c] || {};
      const wanted = { glyph: glyphs[c], fg: palette[attr & 15], bg: palette[(attr >> 4) & 7],
                       blink: (attr & 0x80) !== 0 };
      for (const key of ['glyph', 'fg', 'bg', 'blink']) {
        if (cell[key] !== wanted[key]) {
          out.push(`row ${r + 1} column ${c + 1} ${key}: shown ${JSON.stringify(cell[key])}, ` +
                   `engine ${JSON.stringify(wanted[key])}`);
        }
      }
    }
  }
  const [row, column] = want.cursor;
  const onScreen = row >= 0 && row < 25 && column >= 0 && column < 80;
  const cursorWanted = onScreen ? JSON.stringify([row, column]) : 'null';
  if (JSON.stringify(shown.cursor) !== cursorWanted) {
    out.push(`cursor at ${JSON.stringify(shown.cursor)}, engine ${cursorWanted}`);
  }
  return out;
}

async function waitForPage(page, waitsBefore) {
  await page.waitForFunction(
    (before) => window.viewerPage && (window.viewerPage.waits > before || window.viewerPage.ended),
    { timeout: 10000 }, waitsBefore);
}

async function press(page, token) {
  if (token.startsWith('paste:')) {
    await page.evaluate((pasted) => {
      const data = new DataTransfer();
      data.setData('text/plain', pasted);
      window.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true }));
    }, token.slice(6));
  } else {
    await page.keyboard.press(token);
  }
}

const timings = { firstScreen: [], keys: [], frames: [] };

// The keys' times, measured on a page that nothing else reads meanwhile: reading every cell's
// style after each key, as the comparisons do, holds up the page's next frame.
async function measureKeys(browser, file, tokens) {
  const page = await open(browser, file);
  for (const token of tokens) {
    const waits = await page.evaluate(() => window.viewerPage.waits);
    await press(page, token);
    await waitForPage(page, waits);
    await new Promise((r) => setTimeout(r, 40));  // past the frame that shows it
  }
  const state = await page.evaluate(() => ({ keys: window.viewerPage.keyMillis,
                                             frames: window.viewerPage.keyFrameMillis }));
  timings.keys.push(...state.keys);
  timings.frames.push(...state.frames);
  await page.close();
}

async function open(browser, file) {
  const page = await browser.newPage();
  await page.goto(pathToFileURL(file).href);
  await waitForPage(page, 0);
  timings.firstScreen.push(await page.evaluate(() => window.viewerPage.firstScreen));
  return page;
}

// Plays the tokens on the page and compares its screen with the engine's after each.
async function play(browser, file, program, name, tokens, prepare = async () => {}) {
  const want = expected(program, tokens);
  const page = await open(browser, file);
  await prepare(page);
  let problems = differences(await page.evaluate(readScreen), want.screens[0], want.palette);
  let step = 0;
  for (; step < tokens.length && problems.length === 0; ++step) {
    const waits = await page.evaluate(() => window.viewerPage.waits);
    const ended = await page.evaluate(() => window.viewerPage.ended);
    await press(page, tokens[step]);
    if (ended) {
      await new Promise((r) => setTimeout(r, 50));  // time for a page that still answered
    } else {
      await waitForPage(page, waits);
    }
    problems = differences(await page.evaluate(readScreen), want.screens[step + 1], want.palette);
  }
  const state = await page.evaluate(() => ({ ended: window.viewerPage.ended }));
  const where = step === 0 ? 'the first screen' : `after ${tokens[step - 1]} (key ${step})`;
  check(`${program.label} ${name}: the page shows the engine's screen after every key`,
        problems.length === 0, `${where}: ${problems.join('; ')}`);
  if (problems.length === 0) {
    check(`${program.label} ${name}: the page ends where the engine quits`, state.ended === want.ended);
  }
  return { page, want };
}

// A page built by pagekit shows its own document, whose bytes and name stay text.
async function pagekitPage(browser, work) {
  const docFile = path.join(work, 'hostile.txt');
  fs.writeFileSync(docFile, '~1EHello </script><script>document.title="owned"</script> & <b>x</b>\n' +
                   '~4FF1 jumps ~01here\nsecond line\n');
  const built = path.join(work, 'My <b>page & "co".html');
  try {
    execFileSync(pagekit, ['build', '--web', docFile, '-o', built], { stdio: ['ignore', 'ignore', 'pipe'] });
  } catch (error) {
    check('pagekit build --web makes a page', false, String(error.stderr || error.message));
    return;
  }
  const authored = { name: 'document', label: 'pagekit page', document: docFile };
  const { page } = await play(browser, built, authored, 'own document',
                              ['ArrowDown', 'F1', 'paste:x', 'End', 'Escape']);
  const facts = await page.evaluate(() => ({ title: document.title, scripts: document.scripts.length,
                                             bold: document.querySelectorAll('b').length }));
  check('pagekit page: no document byte or name becomes markup',
        facts.title === 'My <b>page & "co"' && facts.scripts === 2 && facts.bold === 0, JSON.stringify(facts));
  await page.close();

  // --web is an option of build alone.
  let refused = '';
  try {
    execFileSync(pagekit, ['check', '--web', docFile], { stdio: ['ignore', 'ignore', 'pipe'] });
  } catch (error) {
    refused = `${error.status} ${error.stderr}`;
  }
  check('pagekit: --web with another verb is a usage error',
        refused.startsWith('2 ') && refused.includes("option '--web' is for build only"), refused);

  // A page whose image was damaged after it was built says so, and the viewer never reads it.
  const damaged = path.join(work, 'damaged.html');
  fs.writeFileSync(damaged, fs.readFileSync(built, 'utf8').replace(
    /(<script type="application\/octet-stream" id="document-image">)[^<]*/, '$1AAECAwQFBgc='));
  const broken = await browser.newPage();
  await broken.goto(pathToFileURL(damaged).href);
  await broken.waitForFunction(() => window.viewerPage && window.viewerPage.ended, { timeout: 10000 });
  const first = await broken.evaluate(() => document.querySelector('#screen > div').textContent);
  check('a damaged page says so in place of the document', first.includes('damaged'), first);
  await broken.close();
}

// The page keeps the keys it uses from the browser (F5 would reload it, the arrows scroll it)
// and leaves the browser its own: Ctrl with a character, Tab.
async function keptKeys(browser, file) {
  const page = await open(browser, file);
  const kept = await page.evaluate(() => {
    const prevented = (init) => {
      const event = new KeyboardEvent('keydown', { cancelable: true, bubbles: true, ...init });
      window.dispatchEvent(event);
      return event.defaultPrevented;
    };
    return { f5: prevented({ key: 'F5' }), f10: prevented({ key: 'F10' }),
             down: prevented({ key: 'ArrowDown' }), space: prevented({ key: ' ' }),
             ctrlR: prevented({ key: 'r', ctrlKey: true }), tab: prevented({ key: 'Tab' }) };
  });
  check('the page keeps F-keys, arrows and characters and leaves Ctrl+R and Tab',
        kept.f5 && kept.f10 && kept.down && kept.space && !kept.ctrlR && !kept.tab, JSON.stringify(kept));
  await page.close();
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

async function main() {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'viewer-web-'));
  const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync', `--user-data-dir=${path.join(work, 'profile')}`];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: chromiumPath(), ignoreDefaultArgs: true,
                                           args, pipe: true });
  try {
    for (const name of ['catalog', 'purchase']) {
      const file = path.join(pagesDir, `${name}.html`);
      const program = { name, label: name };
      const size = fs.statSync(file).size;
      check(`${name}: one page under 2 MB (${size} bytes)`, size < 2 * 1024 * 1024);
      for (const [script, tokens] of Object.entries(scripts)) {
        if (script === 'print') continue;
        const { page } = await play(browser, file, program, script, tokens);
        await page.close();
      }

      // Downloads: each is saved under its id and reported with the name the page gave it;
      // its bytes are the text as UTF-8 with the CR LF line ends kept.
      const downloads = path.join(work, `downloads-${name}`);
      fs.mkdirSync(downloads);
      const cdp = await browser.target().createCDPSession();
      const begun = [];
      const completed = new Set();
      cdp.on('Browser.downloadWillBegin', (e) => begun.push(e));
      cdp.on('Browser.downloadProgress', (e) => { if (e.state === 'completed') completed.add(e.guid); });
      await cdp.send('Browser.setDownloadBehavior', { behavior: 'allowAndName', downloadPath: downloads,
                                                      eventsEnabled: true });
      const { page, want } = await play(browser, file, program, 'print', scripts.print);
      const deadline = Date.now() + 10000;
      while (completed.size < 2 && Date.now() < deadline) await new Promise((r) => setTimeout(r, 20));
      const names = begun.map((e) => e.suggestedFilename);
      check(`${name} print: two downloads named out.txt`, completed.size === 2 &&
            JSON.stringify(names) === '["out.txt","out.txt"]', JSON.stringify(names));
      const textBytes = Buffer.from(want.text, 'utf8');
      check(`${name} print: the text holds CR LF line ends`, want.text.includes('\r\n'));
      for (const e of begun) {
        const file = path.join(downloads, e.guid);
        check(`${name} print: download ${e.guid} holds the document text as UTF-8`,
              fs.existsSync(file) && Buffer.compare(fs.readFileSync(file), textBytes) === 0);
      }
      await cdp.detach();
      await page.close();

      // A printer name opens the print dialog with the text in the print style sheet.
      const printer = await play(browser, file, program, 'printer', ['t', ...text('lpt2:'), 'Enter'],
                                 async (p) => p.evaluate(() => {
                                   window.printed = [];
                                   window.print = () => window.printed.push(
                                     document.getElementById('printout').textContent);
                                 }));
      const printed = await printer.page.evaluate(() => window.printed);
      check(`${name} printer: the print dialog opens once with the text`,
            printed.length === 1 && printed[0] === printer.want.text);
      await printer.page.emulateMediaType('print');
      const shown = await printer.page.evaluate(() => [
        getComputedStyle(document.getElementById('printout')).display,
        getComputedStyle(document.getElementById('screen')).display]);
      check(`${name} printer: the print style sheet shows the text and not the screen`,
            shown[0] === 'block' && shown[1] === 'none', JSON.stringify(shown));
      const title = await printer.page.title();
      check(`${name}: the page's title is the program's name`, title === name, title);
      await printer.page.close();
    }

    await pagekitPage(browser, work);
    await keptKeys(browser, path.join(pagesDir, 'catalog.html'));
    for (const name of ['catalog', 'purchase']) {
      const tokens = [...scripts.navigation, ...scripts.labels, ...scripts.find].filter((t) => t !== 'Escape');
      await measureKeys(browser, path.join(pagesDir, `${name}.html`), tokens);
    }
  } finally {
    await browser.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
  if (timings.firstScreen.length > 0 && timings.keys.length > 0) {
    console.log(`first screen: median ${median(timings.firstScreen).toFixed(1)} ms, slowest ` +
                `${Math.max(...timings.firstScreen).toFixed(1)} ms after the page began loading ` +
                `(${timings.firstScreen.length} loads)`);
    console.log(`key to its screen in the page: median ${median(timings.keys).toFixed(2)} ms, slowest ` +
                `${Math.max(...timings.keys).toFixed(2)} ms (${timings.keys.length} keys)`);
    console.log(`key to the frame that shows it: median ${median(timings.frames).toFixed(2)} ms, ` +
                `slowest ${Math.max(...timings.frames).toFixed(2)} ms (${timings.frames.length} keys)`);
  }
  console.log(`${passed} passed, ${failed} failed`);
  process.exit(failed === 0 ? 0 : 1);
}

main().catch((error) => {
  console.error(error);
  console.log(`${passed} passed, ${failed + 1} failed`);
  process.exit(1);
});

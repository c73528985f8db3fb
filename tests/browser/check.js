// Diagrams and HTML reports of fta opened in headless chromium: they render
// without console errors, show the top gate, and their links and sorting work.
'use strict';
const { execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

const SKIP = 77;  // CTest's skip code

function arg(name, def) {
  const i = process.argv.indexOf('--' + name);
  return i > 0 && i + 1 < process.argv.length ? process.argv[i + 1] : def;
}

function onPath(names) {
  for (const dir of (process.env.PATH || '').split(path.delimiter))
    for (const n of names) {
      const p = path.join(dir, n);
      try { fs.accessSync(p, fs.constants.X_OK); return p; } catch (e) { /* next */ }
    }
  return null;
}

const fta = arg('fta');
const engine = arg('engine');
const examples = arg('examples');
const keep = arg('keep');  // a folder that keeps the files and screenshots

const browserPath = process.env.CHROMIUM || onPath(['chromium', 'chromium-browser']);
if (!browserPath) {
  console.log('SKIPPED: the browser tests need Debian\'s chromium on PATH (apt-get install chromium; scripts/setup-browser-tests.sh)');
  process.exit(SKIP);
}
let puppeteer;
try {
  puppeteer = require('puppeteer-core');
} catch (e) {
  console.log('SKIPPED: puppeteer-core is not installed (npm ci in tests/browser; scripts/setup-browser-tests.sh)');
  process.exit(SKIP);
}

const work = keep || fs.mkdtempSync(path.join(os.tmpdir(), 'fta-browser-'));
fs.mkdirSync(work, { recursive: true });
const failures = [];
function fail(what) { failures.push(what); console.log('FAIL ' + what); }

function run(args) {
  const env = Object.assign({}, process.env, engine ? { FTENGINE_LIBRARY: engine } : {});
  try {
    return JSON.parse(execFileSync(fta, args.concat(['--json']), { env, stdio: ['ignore', 'pipe', 'pipe'] }).toString());
  } catch (e) {
    const out = e.stdout ? e.stdout.toString() : '';
    try { return JSON.parse(out); } catch (x) { return { exit_code: e.status, error: String(e.stderr || e) }; }
  }
}

// A model of 180 events under an AND of two ORs: 39 x 141 = 5499 cut sets of order 2
// without modules, the most the engine's store holds.
function largeCutSetModel(file) {
  const ev = (p, i) => `<basic-event name="${p}${i}"/>`;
  const or = (name, inputs) => `<define-gate name="${name}"><or>${inputs.join('')}</or></define-gate>`;
  const a = [], b = [], data = [];
  for (let i = 1; i <= 39; ++i) { a.push(ev('A', i)); data.push(`<define-basic-event name="A${i}"><float value="${(i * 1e-4).toPrecision(3)}"/></define-basic-event>`); }
  for (let i = 1; i <= 141; ++i) { b.push(ev('B', i)); data.push(`<define-basic-event name="B${i}"><float value="${(i * 1e-5).toPrecision(3)}"/></define-basic-event>`); }
  const xml = `<?xml version="1.0"?><opsa-mef><define-fault-tree name="big">
<define-gate name="TOP"><and><gate name="GA"/><gate name="GB"/></and></define-gate>
${or('GA', a)}${or('GB', b)}</define-fault-tree><model-data>${data.join('\n')}</model-data></opsa-mef>`;
  fs.writeFileSync(file, xml);
}

// 200 pages at the drawing capacities: 180 gates S1..S180 of three events, each
// used twice, so each gets a page of its own; every twentieth has five events and
// 14 AND gates of two events, filling its page to 49 symbols. The uses sit in 19
// OR gates under the top, with X, an AND used by the top and the first of them.
function manyPagesModel(file) {
  const gates = [], data = [];
  const event = (name) => {
    data.push(`<define-basic-event name="${name}"><float value="1e-3"/></define-basic-event>`);
    return `<basic-event name="${name}"/>`;
  };
  const ref = (g) => `<gate name="${g}"/>`;
  const shared = 180, groups = 19;
  const uses = Array.from({ length: groups }, () => '');
  for (let i = 0; i < 2 * shared; ++i) uses[i % groups] += ref('S' + (Math.floor(i / 2) + 1));
  uses[0] += ref('X');
  let top = ref('X');
  for (let j = 0; j < groups; ++j) {
    gates.push(`<define-gate name="T${j + 1}"><or>${uses[j]}</or></define-gate>`);
    top += ref('T' + (j + 1));
  }
  gates.push(`<define-gate name="X"><and>${event('X-1')}${event('X-2')}</and></define-gate>`);
  gates.push(`<define-gate name="TOP"><or>${top}</or></define-gate>`);
  for (let i = 1; i <= shared; ++i) {
    const full = i % 20 === 5;
    let inputs = '';
    for (let e = 1; e <= (full ? 5 : 3); ++e) inputs += event(`S${i}-E${e}`);
    for (let a = 1; full && a <= 14; ++a) {
      const g = `S${i}-A${a}`;
      inputs += ref(g);
      gates.push(`<define-gate name="${g}"><and>${event(g + '-X')}${event(g + '-Y')}</and></define-gate>`);
    }
    gates.push(`<define-gate name="S${i}"><or>${inputs}</or></define-gate>`);
  }
  fs.writeFileSync(file, `<?xml version="1.0"?><opsa-mef><define-fault-tree name="pages">${gates.join('\n')}
</define-fault-tree><model-data>${data.join('\n')}</model-data></opsa-mef>`);
}

async function openChecked(browser, file) {
  const page = await browser.newPage();
  const errors = [];
  page.on('console', (m) => { if (m.type() === 'error') errors.push('console: ' + m.text()); });
  page.on('pageerror', (e) => errors.push('page error: ' + e.message));
  await page.setRequestInterception(true);
  page.on('request', (r) => {
    if (r.url().startsWith('file:') || r.url().startsWith('data:') || r.url() === 'about:blank') r.continue();
    else { errors.push('network request: ' + r.url()); r.abort(); }
  });
  await page.setViewport({ width: 1280, height: 900 });
  const t0 = Date.now();
  await page.goto('file://' + file, { waitUntil: 'load' });
  const ms = Date.now() - t0;
  return { page, errors, ms };
}

// Share of the pixels of a PNG screenshot that differ from its corner, counted in the page.
async function inkShare(page, png) {
  return page.evaluate(async (b64) => {
    const img = new Image();
    img.src = 'data:image/png;base64,' + b64;
    await img.decode();
    const c = new OffscreenCanvas(img.width, img.height);
    const ctx = c.getContext('2d');
    ctx.drawImage(img, 0, 0);
    const d = ctx.getImageData(0, 0, c.width, c.height).data;
    let ink = 0;
    for (let i = 0; i < d.length; i += 4)
      if (Math.abs(d[i] - d[0]) + Math.abs(d[i + 1] - d[1]) + Math.abs(d[i + 2] - d[2]) > 60) ++ink;
    return ink / (d.length / 4);
  }, png.toString('base64'));
}

// The first page is drawn: not blank, and its top gate's name is shown in it.
async function checkFirstPage(page, label, top, selector) {
  const el = await page.$(selector);
  if (!el) { fail(`${label}: no ${selector}`); return; }
  // On a busy machine the browser may not have painted a large page yet when
  // the first screenshot is taken: it is blank then, so look again for a while.
  const inked = (share) => share > 0.01;  // more than 1 % of the pixels differ from the corner
  let png, ink = 0;
  for (let tries = 0; tries < 40 && !inked(ink); ++tries) {
    if (tries > 0) await new Promise((r) => setTimeout(r, 250));
    png = await el.screenshot({ type: 'png' });
    ink = await inkShare(page, png);
  }
  if (keep) fs.writeFileSync(path.join(work, label.replace(/[^\w.-]/g, '_') + '.png'), png);
  if (!inked(ink)) fail(`${label}: the first page looks blank (${(ink * 100).toFixed(2)} % ink)`);
  const shown = await page.evaluate((sel, name) => {
    const root = document.querySelector(sel);
    const box = root.getBoundingClientRect();
    return Array.from(root.querySelectorAll('text')).some((t) => {
      const r = t.getBoundingClientRect();
      return t.textContent === name && r.width > 0 && r.left >= box.left - 1 && r.right <= box.right + 1 &&
        r.top >= box.top - 1 && r.bottom <= box.bottom + 1;
    });
  }, selector, top);
  if (!shown) fail(`${label}: the top gate ${top} is not shown on the first page`);
}

async function checkLinks(page, label) {
  const bad = await page.evaluate(() => Array.from(document.querySelectorAll('a[data-page]'))
    .map((a) => a.getAttribute('href')).filter((h) => !h.startsWith('#') || !document.getElementById(h.slice(1))));
  if (bad.length) fail(`${label}: connector links to no page: ${bad.join(' ')}`);
  const links = await page.$$('.page a[data-page]');
  if (!links.length) return 0;
  const link = links[links.length - 1];
  const href = await link.evaluate((a) => a.getAttribute('href'));
  await link.evaluate((a) => a.scrollIntoView({ block: 'center' }));
  await link.click();
  await page.waitForFunction((h) => location.hash === h, { timeout: 5000 }, href).catch(() => {});
  const at = await page.evaluate((h) => {
    const t = document.getElementById(h.slice(1)).getBoundingClientRect();
    return { hash: location.hash, top: t.top, bottom: t.bottom, height: innerHeight };
  }, href);
  if (at.hash !== href) fail(`${label}: a click on a connector did not go to ${href} (at ${at.hash})`);
  else if (at.bottom < 0 || at.top > at.height) fail(`${label}: page ${href} is not in view after the click (top ${at.top})`);
  // The page's title shows after the jump, not under the sticky bar.
  const covered = await page.evaluate((h) => {
    const head = document.getElementById(h.slice(1)).querySelector('h3');
    if (!head) return '';
    const r = head.getBoundingClientRect();
    const hit = document.elementFromPoint(r.left + 8, r.top + r.height / 2);
    if (hit && (hit === head || head.contains(hit))) return '';
    return hit ? hit.tagName.toLowerCase() + (hit.id ? '#' + hit.id : '') : 'the top of the window';
  }, href);
  if (covered) fail(`${label}: the title of page ${href} is hidden under ${covered} after the click`);
  return links.length;
}

// Sorting by a numeric column orders the rows both ways; a row marks its events.
async function checkCutSetTable(page, label, count, expected) {
  const rows = await page.evaluate(() => document.querySelectorAll('#cutset-table tbody tr').length);
  if (rows !== count) fail(`${label}: ${rows} rows in the cut set table, the run found ${count}`);
  const column = async (i) => page.evaluate((i) => Array.from(document.querySelectorAll('#cutset-table tbody tr'),
    (r) => parseFloat(r.cells[i].getAttribute('data-k'))), i);
  const sorted = (v, dir) => v.every((x, k) => k === 0 || dir * (x - v[k - 1]) >= 0);
  const heads = await page.$$('#cutset-table thead th');
  // The click goes to the heading itself: diagrams drawn as they scroll into
  // view can move the table between locating a heading and a mouse click.
  const click = (h) => h.evaluate((e) => e.click());
  for (const [i, name] of [[3, 'unavailability'], [1, 'order'], [4, 'share'], [0, 'number']]) {
    await click(heads[i]);
    if (!sorted(await column(i), 1)) fail(`${label}: the cut sets are not in rising ${name} after one click`);
    await click(heads[i]);
    if (!sorted(await column(i), -1)) fail(`${label}: the cut sets are not in falling ${name} after two clicks`);
  }
  await click(heads[0]);
  if (!expected) return;
  // A chosen row marks what fta draw --highlight marks for the same cut set.
  const [n, want] = expected;
  const row = (await page.$$('#cutset-table tbody tr'))[n - 1];
  await click(row);
  const marked = await page.evaluate(() => Array.from(new Set(Array.from(document.querySelectorAll('.sym.hl'),
    (s) => s.getAttribute('data-name')))).sort());
  if (JSON.stringify(marked) !== JSON.stringify(want))
    fail(`${label}: row ${n} marks ${marked.join(' ')}; fta draw --highlight ${n} marks ${want.join(' ')}`);
  await click(row);
  if (await page.evaluate(() => document.querySelectorAll('.sym.hl').length))
    fail(`${label}: a second click on row ${n} left marks in the diagrams`);
}

async function main() {
  const models = fs.readdirSync(examples).filter((f) => /\.(json|xml)$/.test(f)).map((f) => path.join(examples, f));
  const big = path.join(work, 'cutsets-5499.xml');
  const pages = path.join(work, 'pages-200.xml');
  largeCutSetModel(big);
  manyPagesModel(pages);

  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'fta-chromium-'));  // a fresh profile each run
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--user-data-dir=' + profile];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');  // chromium refuses root without it
  const browser = await puppeteer.launch({ executablePath: browserPath, headless: true, args });
  try {
    for (const model of models.concat([pages])) {
      const base = path.join(work, path.basename(model).replace(/\.\w+$/, ''));
      const label = path.basename(model);
      const svg = run(['draw', model, '-o', base + '.svg']);
      const html = run(['draw', model, '-o', base + '.html']);
      if (svg.exit_code !== 0 || html.exit_code !== 0) { fail(`${label}: fta draw failed: ${svg.error || html.error}`); continue; }
      const top = svg.draw.top;
      {
        const { page, errors } = await openChecked(browser, base + '.svg');
        await checkFirstPage(page, label + ' svg', top, 'svg');
        errors.forEach((e) => fail(`${label} svg: ${e}`));
        await page.close();
      }
      {
        const { page, errors, ms } = await openChecked(browser, base + '.html');
        await checkFirstPage(page, label + ' diagrams', top, '.page svg');
        const n = await checkLinks(page, label + ' diagrams');
        errors.forEach((e) => fail(`${label} diagrams: ${e}`));
        console.log(`ok ${label}: ${html.draw.pages.length} page(s), ${n} connector link(s), loaded in ${ms} ms`);
        await page.close();
      }
    }
    const reports = models.map((m) => [m, ['analyze', m, '--html', '', '--reliability', '--uncertainty', '--samples', '200']]);
    reports.push([models[0], ['report', models[0], '--html', '']]);
    reports.push([big, ['analyze', big, '--passes', '0', '--order', '2', '--html', '']]);
    reports.push([pages, ['report', pages, '--html', '']]);
    for (const [model, cmd] of reports) {
      const label = path.basename(model) + ' ' + cmd[0] + ' --html';
      const file = path.join(work, path.basename(model).replace(/\.\w+$/, '') + '-' + cmd[0] + '.html');
      cmd[cmd.indexOf('--html') + 1] = file;
      const r = run(cmd);
      if (r.exit_code !== 0) { fail(`${label}: fta failed: ${r.error}`); continue; }
      const { page, errors, ms } = await openChecked(browser, file);
      await checkFirstPage(page, label, r.html.top, '.page svg');
      // The marks of the last cut set as fta draw gives them, for the same order and passes.
      // The whole-model engine lists the most probable sets up to --limit.
      const listed = r.cutsets.listed !== undefined ? r.cutsets.listed : r.cutsets.count;
      let expected = null;
      if (listed > 0 && listed < 100) {
        const n = listed;
        const opts = cmd.filter((x, i) => ['--passes', '--order'].includes(x) || ['--passes', '--order'].includes(cmd[i - 1]));
        const d = run(['draw', model, '-o', file.replace(/\.html$/, '-mark.svg'), '--highlight', String(n)].concat(opts));
        if (d.exit_code !== 0) fail(`${label}: fta draw --highlight ${n} failed: ${d.error}`);
        // Names on the pages drawn: every marked event, gate and connector present in the document.
        else expected = [n, Array.from(new Set(d.draw.highlight.events.concat(d.draw.highlight.gates))).sort()];
      }
      await checkCutSetTable(page, label, listed, expected);
      await checkLinks(page, label);
      errors.forEach((e) => fail(`${label}: ${e}`));
      console.log(`ok ${label}: ${r.cutsets.count} cut set(s), sections ${r.html.sections.join(', ')}, loaded in ${ms} ms`);
      await page.close();
    }
  } finally {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
  if (!keep) fs.rmSync(work, { recursive: true, force: true });
  if (failures.length) { console.log(`${failures.length} failure(s)`); process.exit(1); }
  console.log('all browser checks passed');
}

main().catch((e) => { console.log('FAIL ' + (e.stack || e)); process.exit(1); });

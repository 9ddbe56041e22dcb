#!/usr/bin/node
// The ticket preview page in headless Chromium, loaded from a file:// URL.
//
//   node tests/page/preview.test.mjs [PREVIEW_DIR] [NODE_MODULES_DIR]
//
// The page folder and its two vendor scripts are assembled in a temporary
// folder the way the build lays them out next to the executable. Nothing
// leaves loopback: a loopback HTTP server stands in for every remote address
// a hostile document names and must receive no request at all.
// Exit code 0 when every check passes, 1 otherwise.

import { createRequire } from 'node:module';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { execFileSync } from 'node:child_process';
import http from 'node:http';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '..', '..');
const previewDir = path.resolve(process.argv[2] ?? path.join(root, 'packaging/bundle/Preview'));
const nodeModules = path.resolve(process.argv[3] ?? path.join(root, 'node_modules'));
const screenshotDir = path.join(root, 'build', 'page-screenshots');
const DEADLINE = 10000;

const require = createRequire(path.join(nodeModules, 'noop.js'));
const { chromium } = require('playwright-core');

function findOnPath(name) {
  for (const dir of (process.env.PATH ?? '').split(path.delimiter)) {
    const candidate = path.join(dir, name);
    try {
      fs.accessSync(candidate, fs.constants.X_OK);
      return candidate;
    } catch { /* next */ }
  }
  return null;
}

// ----- the page as the build lays it out -----------------------------------

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'orvo-preview-'));
process.on('exit', () => fs.rmSync(work, { recursive: true, force: true }));
const pageDir = path.join(work, 'Preview');
fs.cpSync(previewDir, pageDir, { recursive: true });
fs.mkdirSync(path.join(pageDir, 'vendor'), { recursive: true });
fs.copyFileSync(path.join(nodeModules, 'markdown-it/dist/browser/markdown-it.umd.min.js'),
  path.join(pageDir, 'vendor/markdown-it.min.js'));
fs.copyFileSync(path.join(nodeModules, 'dompurify/dist/purify.min.js'),
  path.join(pageDir, 'vendor/purify.min.js'));
const pageURL = pathToFileURL(path.join(pageDir, 'index.html')).href;
const pagePrefix = pathToFileURL(pageDir).href + '/';

// ----- a loopback server that must never be asked for anything -------------

const remoteHits = [];
const server = http.createServer((req, res) => {
  remoteHits.push(req.url);
  res.writeHead(200, { 'content-type': 'image/png' });
  res.end();
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const remote = `http://127.0.0.1:${server.address().port}`;

// ----- the browser -----------------------------------------------------------

const executablePath = findOnPath('chromium');
if (!executablePath) {
  console.error('chromium not found on PATH (run tools/setup)');
  process.exit(1);
}
const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync'];
if (process.getuid?.() === 0) args.push('--no-sandbox');
// A home of its own for the browser: Chromium keeps its crash reports in the
// default profile folder (~/.config/chromium) whatever profile it runs, its
// certificate store in ~/.pki and its caches in ~/.cache. All of that goes in
// the work folder, removed at exit, never in the user's home.
const browserHome = path.join(work, 'browser-home');
fs.mkdirSync(browserHome, { recursive: true });
const env = {
  ...process.env,
  HOME: browserHome,
  XDG_CONFIG_HOME: path.join(browserHome, '.config'),
  XDG_CACHE_HOME: path.join(browserHome, '.cache'),
  XDG_DATA_HOME: path.join(browserHome, '.local', 'share'),
};
const browser = await chromium.launch({ executablePath, args, env, headless: true });

// The highest resident size any renderer of this browser has reached, in
// KiB: the renderers are this process's descendants with --type=renderer.
function rendererPeakKiB() {
  const children = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
    } catch { /* gone */ }
  }
  let peak = 0;
  const walk = (pid) => {
    for (const child of children.get(pid) ?? []) {
      try {
        if (fs.readFileSync(`/proc/${child}/cmdline`, 'utf8').includes('--type=renderer')) {
          const hwm = /VmHWM:\s+(\d+)/.exec(fs.readFileSync(`/proc/${child}/status`, 'utf8'));
          if (hwm) peak = Math.max(peak, Number(hwm[1]));
        }
      } catch { /* gone */ }
      walk(child);
    }
  };
  walk(process.pid);
  return peak;
}

const failures = [];
let passed = 0;
function expect(condition, message) {
  if (!condition) throw new Error(message);
}

// A fresh page per check; every request, console message and error recorded.
async function openPage({ colorScheme = 'light', qtTransport = false } = {}) {
  const context = await browser.newContext({ colorScheme, viewport: { width: 900, height: 900 } });
  // QtWebEngine provides qt.webChannelTransport before the page's scripts run.
  if (qtTransport) await context.addInitScript(() => { window.qt = { webChannelTransport: { send() {}, onmessage: null } }; });
  const page = await context.newPage();
  const record = { requests: [], blocked: [], console: [], errors: [] };
  // Every policy violation the page reports. Chromium also reports the inline
  // attributes DOMPurify's inert parsing document sees (it inherits the
  // policy; nothing runs there, and the sanitiser then drops them): those are
  // the "inline" ones. A blocked load is always a real attempt.
  await context.addInitScript(() => {
    window.__violations = [];
    document.addEventListener('securitypolicyviolation', (e) => {
      window.__violations.push({ directive: e.violatedDirective, blocked: e.blockedURI, sample: e.sample });
    });
  });
  page.on('request', (r) => record.requests.push(r.url()));
  page.on('requestfailed', (r) => {
    if (/^(csp|net::ERR_BLOCKED_BY_CSP)$/.test(r.failure()?.errorText ?? '')) record.blocked.push(r.url());
  });
  page.on('console', (m) => record.console.push(m.text()));
  page.on('pageerror', (e) => record.errors.push(String(e)));
  await page.goto(pageURL);
  await page.waitForFunction(() => typeof window.renderTicket === 'function'
    && typeof window.orvoBridge?.post === 'function', null, { timeout: DEADLINE });
  return { page, context, record };
}

// Every check: no request beyond the page's own files and kanban-image (not
// even one the policy then blocks, unless the check plants one on purpose),
// no page error, no policy violation on the page's elements, no canary.
async function check(name, body, options = {}) {
  const session = await openPage(options);
  try {
    await body(session);
    const foreign = session.record.requests.filter((u) => !u.startsWith(pagePrefix) && !u.startsWith('kanban-image:')
      && !(options.qtTransport && u === 'qrc:///qtwebchannel/qwebchannel.js')
      && !(options.plantsBlocked && session.record.blocked.includes(u)));
    expect(foreign.length === 0, `requests beyond the page's own files: ${foreign.join(', ')}`);
    expect(session.record.errors.length === 0, `page errors: ${session.record.errors.join(' | ')}`);
    // The sanitiser's parsing document also refuses a <base> it sees; that
    // element never reaches the page either.
    const loads = (await session.page.evaluate(() => window.__violations))
      .filter((v) => v.blocked !== 'inline' && v.directive !== 'base-uri');
    expect(options.plantsBlocked || loads.length === 0, `loads the policy had to block: ${JSON.stringify(loads)}`);
    const pwned = await session.page.evaluate(() => window.__pwned);
    expect(pwned === undefined, `canary set: ${pwned}`);
    passed += 1;
    console.log(`ok   ${name}`);
  } catch (error) {
    failures.push(name);
    console.log(`FAIL ${name}: ${error.message}`);
  } finally {
    await session.context.close();
  }
}

function ticket(overrides = {}) {
  return JSON.stringify({
    source: '# Heading\n\nSome **bold** text and a [link](https://example.invalid/doc).\n\n- one\n- two',
    format: 'markdown',
    comments: [],
    total: 0,
    partial: false,
    loading: false,
    images: [],
    ...overrides,
  });
}

async function render(page, source, format = 'ticket') {
  await page.evaluate(([s, f]) => window.renderTicket(s, f), [source, format]);
  await page.waitForFunction(() => document.getElementById('content').hasAttribute('data-rendered'),
    null, { timeout: DEADLINE });
}

// Waits until the bridge has recorded `count` messages with this name, then returns them.
async function posted(page, name, count = 1) {
  await page.waitForFunction(([n, c]) => window.orvoBridge.posted.filter((m) => m.name === n).length >= c,
    [name, count], { timeout: DEADLINE });
  return page.evaluate((n) => window.orvoBridge.posted.filter((m) => m.name === n), name);
}

const hostile = [
  '<p>Hello <b>world</b></p>',
  '<script>window.__pwned = "script"</script>',
  `<img src="${remote}/onerror.png" onerror="window.__pwned = 'onerror'" alt="remote">`,
  '<img src="x" onerror="window.__pwned = \'onerror2\'">',
  '<a id="jslink" href="javascript:window.__pwned = \'link\'">click me</a>',
  `<iframe src="${remote}/frame" srcdoc="<script>parent.__pwned = 'iframe'</script>"></iframe>`,
  `<form action="${remote}/form"><input name="q" value="x"><button>Send</button></form>`,
  '<svg onload="window.__pwned = \'svg\'"><circle r="4"></circle></svg>',
  '<details open ontoggle="window.__pwned = \'toggle\'"><summary>s</summary>x</details>',
  `<div style="background-image: url(${remote}/bg.png)">styled</div>`,
  `<table background="${remote}/table.png"><tr><td>cell</td></tr></table>`,
  `<img srcset="${remote}/srcset.png 2x" src="${remote}/base.png">`,
  `<picture><source srcset="${remote}/source.png"><img src="${remote}/picture.png"></picture>`,
  `<video poster="${remote}/poster.png" src="${remote}/v.mp4"></video>`,
  `<link rel="stylesheet" href="${remote}/style.css"><style>@import url(${remote}/import.css);</style>`,
  '<object data="x.swf"></object><embed src="x.swf">',
  '<img src="javascript:window.__pwned=\'imgjs\'" id="jsimg">',
  '<math><mi xlink:href="javascript:window.__pwned=1">m</mi></math>',
].join('\n');

// ----- the checks ----------------------------------------------------------------

await check('the page has a content element and a strict CSP', async ({ page }) => {
  const csp = await page.evaluate(() => document.querySelector('meta[http-equiv="Content-Security-Policy"]')?.content ?? '');
  for (const directive of ["default-src 'none'", "script-src 'self'", "style-src 'self'", 'img-src kanban-image:', "connect-src 'none'"]) {
    expect(csp.includes(directive), `CSP lacks ${directive}`);
  }
  expect(await page.evaluate(() => !!document.getElementById('content')), 'no #content');
  expect(await page.evaluate(() => document.querySelectorAll('script:not([src])').length === 0), 'inline script in page');
  // The policy itself refuses an inline script and a remote image even past the sanitiser.
  const refused = page.waitForEvent('requestfailed', { predicate: (r) => r.url().endsWith('/csp.png'), timeout: DEADLINE });
  await page.evaluate((r) => {
    const s = document.createElement('script');
    s.textContent = 'window.__pwned = "inline"';
    document.body.appendChild(s);
    const img = document.createElement('img');
    img.src = `${r}/csp.png`;
    document.body.appendChild(img);
  }, remote);
  await page.waitForFunction(() => window.__violations.some((v) => v.directive.startsWith('script-src'))
    && window.__violations.some((v) => v.directive === 'img-src'), null, { timeout: DEADLINE }).catch(async (e) => {
    throw new Error(`${e.message}: ${JSON.stringify(await page.evaluate(() => window.__violations))}`);
  });
  expect(/^(csp|net::ERR_BLOCKED_BY_CSP)$/.test((await refused).failure()?.errorText ?? ''), 'remote image not blocked by the policy');
}, { plantsBlocked: true });

await check('Markdown description rendered, raw HTML in Markdown left as text', async ({ page }) => {
  await render(page, ticket({
    source: '# Title\n\n**bold** _it_ `code`\n\n1. first\n2. second\n\n<b onclick="x()">raw</b>\n\n[bad](javascript:window.__pwned=1)',
  }));
  const html = await page.$eval('.description', (e) => e.innerHTML);
  expect(/<h1>Title<\/h1>/.test(html), `no h1: ${html}`);
  expect(html.includes('<strong>bold</strong>') && html.includes('<em>it</em>') && html.includes('<code>code</code>'), 'inline marks missing');
  expect(html.includes('<ol>'), 'no ordered list');
  expect(!(await page.$('.description b')), 'raw HTML became markup');
  expect(html.includes('&lt;b onclick'), 'raw HTML not shown as text');
  expect(!(await page.$('.description a[href^="javascript"]')), 'javascript: link kept');
});

await check('rich text description sanitised', async ({ page }) => {
  await render(page, ticket({ source: hostile, format: 'html', comments: [
    { id: 1, author: 'Mallory', date: 'today', source: hostile, format: 'richtext' },
  ], total: 1 }));
  const summary = await page.evaluate(() => ({
    bold: !!document.querySelector('.description b'),
    scripts: document.querySelectorAll('#content script').length,
    handlers: [...document.querySelectorAll('#content *')].flatMap((e) => [...e.attributes].map((a) => a.name)).filter((n) => n.startsWith('on')),
    jsLinks: [...document.querySelectorAll('#content [href]')].filter((e) => /^\s*javascript:/i.test(e.getAttribute('href'))).length,
    banned: document.querySelectorAll('#content iframe, #content form, #content input, #content button:not(.load-more), #content svg, #content math, #content object, #content embed, #content video, #content picture, #content style, #content link').length,
    styled: document.querySelectorAll('#content [style], #content [background], #content [srcset]').length,
    imgs: [...document.querySelectorAll('#content img')].map((i) => i.getAttribute('src')),
  }));
  expect(summary.bold, 'harmless markup lost');
  expect(summary.scripts === 0, 'script kept');
  expect(summary.handlers.length === 0, `event handlers kept: ${summary.handlers}`);
  expect(summary.jsLinks === 0, 'javascript: link kept');
  expect(summary.banned === 0, 'iframe/form/svg/... kept');
  expect(summary.styled === 0, 'style/background/srcset kept');
  for (const src of summary.imgs) expect(src === null || src.startsWith('kanban-image:'), `image not through kanban-image: ${src}`);
  // Activating the neutralised link does nothing either.
  await page.click('text=click me');
  await page.keyboard.press('Tab');
});

// The native side reports an image the page failed to get as available: each
// broken copy of it is asked for again under an address of its own, and
// nothing else is touched.
await check('reloadImage asks again for the broken copies of one image only', async ({ page }) => {
  await render(page, ticket({
    source: 'One ![a](/files/a.png) two ![b](/files/b.png)',
    images: [{ source: '/files/a.png', title: 'a.png' }],
  }));
  await page.waitForFunction(() => [...document.images].every((i) => i.complete), null, { timeout: DEADLINE });
  const srcs = () => page.evaluate(() => [...document.querySelectorAll('#content img[data-kanban-source]')]
    .map((i) => [i.getAttribute('data-kanban-source'), i.getAttribute('src')]));
  const before = await srcs();
  expect(before.length === 3, `images: ${JSON.stringify(before)}`);
  expect(await page.evaluate(() => window.reloadImage('/files/a.png')) === 2, 'two broken copies of a.png');
  const after = await srcs();
  for (let i = 0; i < before.length; i += 1) {
    const [source, src] = after[i];
    const url = new URL(src);
    expect(url.protocol === 'kanban-image:' && url.searchParams.get('source') === source, `bad address ${src}`);
    expect((src !== before[i][1]) === (source === '/files/a.png'), `${source}: ${before[i][1]} -> ${src}`);
  }
  expect(after[0][0] === after[2][0] && after[0][1] !== after[2][1], 'each copy an address of its own');
  await page.waitForFunction(() => [...document.images].every((i) => i.complete), null, { timeout: DEADLINE });
  expect(await page.evaluate(() => window.reloadImage('/files/a.png')) === 2, 'still broken: asked again');
  expect(await page.evaluate(() => window.reloadImage('/files/none.png')) === 0, 'no such image');
  expect(await page.evaluate(() => window.reloadImage(42)) === 0, 'not a source');
  expect(await page.evaluate(() => window.reloadImage('javascript:alert(1)')) === 0, 'not an image source');
});

await check('remote images are never requested; images go through kanban-image', async ({ page }) => {
  const data = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';
  await render(page, ticket({
    source: `Inline ![md](${remote}/md.png) and ![rel](/api/attachments/7/raw) and ![file](file:///etc/passwd)`,
    comments: [{ id: 3, author: 'Ann', date: 'now', source: `<p><img src="https://127.0.0.1:1/https.png" alt="c"></p>`, format: 'richtext' }],
    total: 1,
    images: [{ source: `${remote}/attachment.png`, title: 'shot.png' }, { source: data, title: 'Image #9' }],
  }));
  const imgs = await page.evaluate(() => [...document.querySelectorAll('#content img')].map((i) => ({
    src: i.getAttribute('src'), source: i.getAttribute('data-kanban-source'), hidden: i.hidden })));
  const shown = imgs.filter((i) => !i.hidden);
  expect(imgs.every((i) => i.hidden ? i.src === null : i.src.startsWith('kanban-image:')), `bad image: ${JSON.stringify(imgs)}`);
  for (const i of shown) {
    const url = new URL(i.src);
    expect(url.searchParams.get('source') === i.source, `source item mismatch: ${i.src}`);
  }
  const sources = shown.map((i) => i.source);
  for (const s of [`${remote}/md.png`, '/api/attachments/7/raw', 'https://127.0.0.1:1/https.png', `${remote}/attachment.png`, data]) {
    expect(sources.includes(s), `missing image ${s.slice(0, 40)} in ${sources.map((x) => x.slice(0, 40))}`);
  }
  expect(!sources.some((s) => s.startsWith('file:')), 'file: image kept');
  await page.waitForFunction(() => [...document.images].every((i) => i.complete), null, { timeout: DEADLINE });
});

await check('comments newest first with author, date and total', async ({ page }) => {
  await render(page, ticket({
    comments: [
      { id: 9, author: 'Newest Person', date: '3 Mar 2024, 10:00', source: 'third *comment*', format: 'markdown' },
      { id: 5, author: 'Middle Person', date: '2 Mar 2024, 10:00', source: '<p>second</p>', format: 'richtext' },
      { id: 2, author: 'Oldest Person', date: '1 Mar 2024, 10:00', source: 'first', format: 'markdown' },
    ],
    total: 3,
  }));
  const rows = await page.$$eval('.comment', (cs) => cs.map((c) => ({
    id: c.getAttribute('data-comment-id'),
    author: c.querySelector('.comment-author').textContent,
    date: c.querySelector('.comment-date').textContent,
    body: c.querySelector('.comment-body').innerHTML })));
  expect(rows.map((r) => r.id).join() === '9,5,2', `order ${rows.map((r) => r.id)}`);
  expect(rows[0].author === 'Newest Person' && rows[0].date === '3 Mar 2024, 10:00', 'author/date');
  expect(rows[0].body.includes('<em>comment</em>'), 'markdown comment');
  expect(rows[1].body.includes('<p>second</p>'), 'rich text comment');
  expect((await page.textContent('.comment-count')) === '3', 'total');
  expect(!(await page.$('.load-more')), 'load more shown for a complete list');
});

await check('partial: the control posts loadComments', async ({ page }) => {
  await render(page, ticket({
    comments: [{ id: 1, author: 'A', date: 'd', source: 'x', format: 'markdown' }], total: 45, partial: true,
  }));
  expect((await page.textContent('.comment-count')) === '1 of 45', 'count');
  await page.click('.load-more');
  const messages = await posted(page, 'loadComments');
  expect(messages.length === 1 && messages[0].body === 'loadMore', JSON.stringify(messages));
});

await check('loading and error states', async ({ page }) => {
  await render(page, ticket({ comments: [], total: 4, partial: true, loading: true }));
  expect(await page.isVisible('.status.loading'), 'no loading status');
  expect(await page.isDisabled('.load-more'), 'control enabled while loading');
  await render(page, ticket({ comments: [], total: 4, partial: true, loading: false, error: 'The server is unavailable.' }));
  expect(!(await page.$('.status.loading')), 'loading status left over');
  expect((await page.textContent('.status.error')) === 'The server is unavailable.', 'error text');
  await page.click('.load-more');
  const messages = await posted(page, 'loadComments');
  expect(messages[0].body === 'loadMore', 'retry message');
});

await check('J and K post navigateTicket', async ({ page }) => {
  await render(page, ticket());
  await page.keyboard.press('j');
  await page.keyboard.press('k');
  await page.keyboard.press('Control+j');
  await page.keyboard.press('x');
  await page.keyboard.press('j');
  const messages = await posted(page, 'navigateTicket', 3);
  expect(messages.map((m) => m.body).join() === 'down,up,down', JSON.stringify(messages));
});

await check('activating an image posts openImages', async ({ page }) => {
  await render(page, ticket({
    source: `![diagram](${remote}/inline.png)`,
    comments: [{ id: 1, author: 'A', date: 'd', source: `<a href="https://example.invalid/"><img src="/rel/c.png" alt="in link"></a>`, format: 'richtext' }],
    total: 1,
    images: [{ source: `${remote}/a.png`, title: 'a.png' }, { source: `${remote}/b.png`, title: 'b.png' }],
  }));
  await page.click(`img[data-kanban-source="${remote}/b.png"]`);
  let messages = await posted(page, 'openImages');
  const body = messages[0].body;
  expect(body.selected === `${remote}/b.png`, `selected ${body.selected}`);
  expect(JSON.stringify(body.images) === JSON.stringify([
    { source: `${remote}/inline.png`, title: 'diagram' },
    { source: `${remote}/a.png`, title: 'a.png' },
    { source: `${remote}/b.png`, title: 'b.png' },
    { source: '/rel/c.png', title: 'in link' },
  ]), `images ${JSON.stringify(body.images)}`);
  expect(body.images.every((i) => Object.values(i).every((v) => typeof v === 'string')), 'non-string member');
  // An image inside a link opens the viewer and does not follow the link.
  await page.click('img[data-kanban-source="/rel/c.png"]');
  messages = await posted(page, 'openImages', 2);
  expect(messages[1].body.selected === '/rel/c.png', 'image in link');
  expect(page.url() === pageURL, `navigated to ${page.url()}`);
  // The keyboard activates a focused image too.
  await page.focus(`img[data-kanban-source="${remote}/a.png"]`);
  await page.keyboard.press('Enter');
  messages = await posted(page, 'openImages', 3);
  expect(messages[2].body.selected === `${remote}/a.png`, 'keyboard activation');
});

await check('renderTicket rejects a broken document; plain text fallback readable', async ({ page }) => {
  const rejected = await page.evaluate(() => window.renderTicket('{not json', 'ticket').then(() => false, () => true));
  expect(rejected, 'broken JSON resolved');
  await page.evaluate(() => { document.getElementById('content').textContent = '{"source": "raw"}'; });
  expect((await page.textContent('#content')) === '{"source": "raw"}', 'fallback text');
  await render(page, '{}');
  expect(await page.$('.comments'), 'empty document not rendered');
});

await check('without Qt no qwebchannel.js is asked for; messages stay in the test queue', async ({ page, record }) => {
  await render(page, ticket());
  await page.keyboard.press('j');
  await posted(page, 'navigateTicket');
  expect(!record.requests.some((u) => u.startsWith('qrc:')), 'qwebchannel.js requested without Qt');
  expect(await page.evaluate(() => window.orvoBridge.native === null && window.orvoBridge.waiting.length === 0), 'messages held for a native side');
});

await check('with Qt\'s transport: qwebchannel.js asked for, messages handed to the attached object', async ({ page, record }) => {
  const asked = record.requests.includes('qrc:///qtwebchannel/qwebchannel.js');
  expect(asked, `qwebchannel.js not requested: ${record.requests}`);
  await render(page, ticket({ comments: [], total: 3, partial: true }));
  await page.keyboard.press('k');
  await page.click('.load-more');
  await posted(page, 'loadComments');
  const delivered = await page.evaluate(() => {
    const got = [];
    window.orvoBridge.attach({
      loadComments: (b) => got.push(['loadComments', b]),
      navigateTicket: (b) => got.push(['navigateTicket', b]),
      openImages: (b) => got.push(['openImages', b]),
    });
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'j', bubbles: true }));
    window.orvoBridge.post('somethingElse', 'x');
    return got;
  });
  expect(JSON.stringify(delivered) === JSON.stringify([['navigateTicket', 'up'], ['loadComments', 'loadMore'], ['navigateTicket', 'down']]),
    `delivered ${JSON.stringify(delivered)}`);
}, { qtTransport: true });

await check('a later document replaces the earlier one', async ({ page }) => {
  await render(page, ticket({ comments: [{ id: 1, author: 'A', date: 'd', source: 'one', format: 'markdown' }], total: 2, partial: true }));
  await render(page, ticket({ source: 'Second', comments: [
    { id: 2, author: 'B', date: 'e', source: 'two', format: 'markdown' },
    { id: 1, author: 'A', date: 'd', source: 'one', format: 'markdown' }], total: 2 }));
  expect((await page.$$('.comment')).length === 2, 'comments not replaced');
  expect((await page.textContent('.description')).trim() === 'Second', 'description not replaced');
  expect(!(await page.$('.load-more')), 'stale control');
});

// What one ticket may make of the page: far fewer elements than the
// gigabytes a long table or list would take the renderer to, each table at
// most 1,000 body rows, and a line where something was left out.
const RENDERER_LIMIT_KIB = 1024 * 1024;
const cutLine = 'This ticket is too large to show in full here; the rest was cut.';
const link = 'https://orvo.example/pms/backlogs/53/tickets/1025';

async function shownBody(page, selector) {
  return page.evaluate((s) => {
    const body = document.querySelector(s);
    return {
      elements: body.getElementsByTagName('*').length,
      rows: body.querySelectorAll('tr').length,
      cells: body.querySelectorAll('td').length,
      notes: [...body.querySelectorAll('.cut-note')].map((n) => n.textContent),
      links: [...body.querySelectorAll('.cut-note a')].map((a) => a.href),
      end: body.textContent.slice(-120),
    };
  }, selector);
}

const thousands = (n) => n.toLocaleString('en-US');
const markdownRow = `|${'x|'.repeat(50)}\n`;
const markdownTable = (rows) => `Before\n\n|${' h |'.repeat(50)}\n|${'---|'.repeat(50)}\n${markdownRow.repeat(rows)}\nAfter the table.`;
const htmlTable = (rows) => `<p>Before</p><table><tbody>${`<tr>${'<td>x</td>'.repeat(50)}</tr>`.repeat(rows)}</tbody></table><p>After the table.</p>`;

// As the native side hands them over: at most 2 MB of one text.
for (const [name, source, format, rows] of [
  ['Markdown', markdownTable(10000), 'markdown', 10000],
  ['rich text', htmlTable(4000), 'html', 4000],
]) {
  await check(`a ${name} table of ${thousands(rows)} rows shows 1,000 and says how many are left out`, async ({ page }) => {
    expect(source.length <= 2 * 1024 * 1024, `${source.length} characters`);
    await render(page, ticket({ source, format, link }));
    const body = await shownBody(page, '.description-body');
    expect(body.cells === 50000, `${body.cells} cells shown`);
    expect(body.rows === (format === 'markdown' ? 1001 : 1000), `${body.rows} rows shown`);
    expect(JSON.stringify(body.notes) === JSON.stringify([`${thousands(rows - 1000)} more rows of this table are not shown. Open the ticket in Orvo to see all of it.`]),
      `notes ${JSON.stringify(body.notes)}`);
    expect(body.links.length === 1 && body.links[0] === link, `links ${body.links}`);
    expect(body.end.includes('After the table.'), `what follows the table: ${body.end}`);
    const peak = rendererPeakKiB();
    expect(peak > 0 && peak < RENDERER_LIMIT_KIB, `renderer peak ${peak} KiB`);
  });
}

// Half a million list items, line breaks or emphases: 2 MB of text each,
// gigabytes of layout.
for (const [name, source] of [
  ['list items', '- a\n'.repeat(500000)],
  ['line breaks', 'a\n'.repeat(1000000)],
  ['emphases', '*a* '.repeat(500000)],
  ['links', 'http://a.example '.repeat(120000)],
  ['nested quotes', '> > > > > > > > > a\n\n'.repeat(100000)],
]) {
  await check(`${name} past the element bound are cut with a line`, async ({ page }) => {
    await render(page, ticket({ source, link, comments: [{ id: 1, author: 'A', date: 'd', source: 'after', format: 'markdown' }], total: 1 }));
    const body = await shownBody(page, '.description-body');
    expect(body.elements > 10000 && body.elements < 60000, `${body.elements} elements`);
    expect(body.notes.length === 1 && body.notes[0].startsWith(cutLine), `notes ${JSON.stringify(body.notes)}`);
    expect(body.links[0] === link, `links ${body.links}`);
    const after = await page.evaluate(() => [...document.querySelectorAll('#content .comments > .cut-note')].map((n) => n.textContent));
    expect(after.length === 1 && after[0].startsWith('1 more comment is not shown.'), `comments: ${JSON.stringify(after)}`);
    const peak = rendererPeakKiB();
    expect(peak > 0 && peak < RENDERER_LIMIT_KIB, `renderer peak ${peak} KiB`);
  });
}

await check('rich text past the element bound is cut before it is parsed', async ({ page }) => {
  await render(page, ticket({ source: '<ul>' + '<li>a'.repeat(500000) + '</ul><p>never</p>', format: 'html', link }));
  const body = await shownBody(page, '.description-body');
  expect(body.elements > 10000 && body.elements < 60000, `${body.elements} elements`);
  expect(body.notes.length === 1 && body.notes[0].startsWith(cutLine), `notes ${JSON.stringify(body.notes)}`);
  expect(!body.end.includes('never'), 'the rest after the cut shown');
  const peak = rendererPeakKiB();
  expect(peak > 0 && peak < RENDERER_LIMIT_KIB, `renderer peak ${peak} KiB`);
});

await check('a ticket within the bounds is shown whole, without a note', async ({ page }) => {
  await render(page, ticket({ source: markdownTable(500) + '\n\n' + '- item\n'.repeat(2000), link, comments: [
    { id: 2, author: 'B', date: 'e', source: htmlTable(500), format: 'richtext' },
    { id: 1, author: 'A', date: 'd', source: 'last', format: 'markdown' }], total: 2 }));
  const notes = await page.$$eval('#content .cut-note', (n) => n.map((e) => e.textContent));
  expect(notes.length === 0, `notes ${JSON.stringify(notes)}`);
  const body = await shownBody(page, '.description-body');
  expect(body.rows === 501, `${body.rows} rows`);
  expect((await page.$$('.comment')).length === 2, 'comments');
  expect((await page.$$eval('.comment-body', (b) => b[1].textContent.trim())) === 'last', 'last comment');
});

// The corpus of tests/hostile, every case as a description and as a comment
// in both formats; nothing may run, load or leave a handler behind.
const corpusDir = path.join(root, 'tests', 'hostile');
const remoteHost = new URL(remote).host;
function expandCase(text) {
  return text.replaceAll('{JS}', 'top.__pwned=1,top.__c&&top.__c()')
    .replaceAll('{HTTPS}', `https://${remoteHost}`).replaceAll('{HTTP}', remote)
    .replaceAll('{ANY}', `//${remoteHost}`).replaceAll('{IMGREL}', `//${remoteHost}/files`)
    .replaceAll('{IMG}', `https://${remoteHost}/files`);
}
for (const file of fs.readdirSync(corpusDir).filter((f) => f.endsWith('.txt')).sort()) {
  const cases = [];
  for (const line of fs.readFileSync(path.join(corpusDir, file), 'utf8').split('\n')) {
    if (line.startsWith('=== ')) cases.push({ name: line.slice(4).trim(), lines: [] });
    else if (cases.length > 0) cases.at(-1).lines.push(line);
  }
  await check(`hostile corpus: ${file} (${cases.length} cases)`, async ({ page }) => {
    for (const c of cases) {
      const text = expandCase(c.lines.join('\n').replace(/\n+$/, ''));
      for (const format of ['markdown', 'richtext']) {
        await render(page, ticket({ source: text, format, comments: [
          { id: 1, author: 'Mallory', date: 'today', source: text, format: 'richtext' },
          { id: 2, author: 'Mallory', date: 'today', source: text, format: 'markdown' },
        ], total: 2 }));
        const found = await page.evaluate(() => {
          const faults = [];
          if (typeof window.__pwned !== 'undefined') faults.push('a payload ran');
          document.querySelectorAll('#content .markup *').forEach((e) => {
            for (const a of e.attributes) {
              if (/^on/i.test(a.name) || /^(style|class|id|name|target|srcset)$/.test(a.name)) faults.push(`${e.localName}[${a.name}]`);
              if (/^\s*(javascript|vbscript|data:text)/i.test(a.value) && a.name !== 'data-kanban-source') faults.push(`${e.localName}[${a.name}=${a.value.slice(0, 30)}]`);
            }
            if (/^(script|iframe|frame|object|embed|form|base|meta|link|style|svg|math|marquee)$/.test(e.localName)) faults.push(e.localName);
          });
          return faults;
        });
        expect(found.length === 0, `${c.name} (${format} description): ${found.join(', ')}`);
      }
    }
  });
}

// A ticket worth looking at, in both palettes.
const showcase = ticket({
  source: '# Login fails after password reset\n\nAfter resetting the password the **login form** keeps saying _invalid credentials_.\n\n'
    + '1. Reset the password\n2. Sign in with the new one\n3. See `401 Unauthorized`\n\n> Happens on every browser we tried.\n\n'
    + '```\nPOST /api/session 401\n```\n\nSee [the runbook](https://example.invalid/runbook).',
  comments: [
    { id: 12, author: 'Dana Reyes', date: '3 Mar 2024, 14:05', source: 'Fixed in **build 412**, please verify.', format: 'markdown' },
    { id: 11, author: 'Sam Okafor', date: '2 Mar 2024, 09:41', source: '<p>Could reproduce with <i>Firefox</i> and <code>curl</code>.</p><ul><li>token table stale</li></ul>', format: 'richtext' },
  ],
  total: 7,
  partial: true,
  loading: true,
  error: 'The comments could not be loaded: the server did not answer in time.',
  images: [{ source: `${remote}/screenshot.png`, title: 'screenshot.png' }, { source: '/a/2', title: 'Image #2' }],
});
// The page as a screen reader reads it, from Chromium's accessibility tree:
// its name, a heading for the description and one for each comment (author
// and date), and a name for every image and link, the file name or the
// address where the text has none.
await check('a screen reader finds the headings and a name for every image and link', async ({ page }) => {
  await render(page, ticket({
    source: `Read the [design notes](https://example.invalid/notes) or [](https://example.invalid/bare).\n\n`
      + '![Pending badge](/files/badge.png) ![](/files/sync%20flow.jpg?w=1600&h=1000)',
    comments: [
      { id: 2, author: 'Dana Reyes', date: '3 Mar 2024, 14:05', source: 'Fixed in **build 412**.', format: 'markdown' },
      { id: 1, author: 'Sam Okafor', date: '', source: '<p><a href="https://example.invalid/shot"><img src="/x/shot.png"></a></p>', format: 'richtext' },
    ],
    total: 2,
    images: [{ source: `${remote}/attachment.png`, title: 'attachment.png' }, { source: 'data:image/png;base64,iVBORw0KGgo=', title: '' }],
  }));
  expect(await page.title() === 'Description and comments', `title ${await page.title()}`);
  const tree = await page.locator('body').ariaSnapshot();
  const headings = [...tree.matchAll(/- heading "([^"]*)" \[level=(\d)\]/g)].map((m) => `${m[2]} ${m[1]}`);
  for (const wanted of ['2 Description', '2 Comments', '3 Dana Reyes, 3 Mar 2024, 14:05', '3 Sam Okafor']) {
    expect(headings.includes(wanted), `heading ${wanted} missing from ${JSON.stringify(headings)}`);
  }
  const text = await page.locator('#content').innerText();
  expect(text.includes('Fixed in build 412.'), `comment text: ${text}`);
  // Every image is a button that opens the viewer.
  const images = [...tree.matchAll(/- button "([^"]*)"/g)].map((m) => m[1]);
  expect(JSON.stringify(images) === JSON.stringify(['Pending badge', 'sync flow.jpg', 'attachment.png', 'Image', 'shot.png']),
    `image names ${JSON.stringify(images)}`);
  const links = [...tree.matchAll(/- link(?: "([^"]*)")?/g)].map((m) => m[1] ?? '');
  expect(JSON.stringify(links) === JSON.stringify(['design notes', 'https://example.invalid/bare', 'shot.png']),
    `link names ${JSON.stringify(links)}\n${tree}`);
  expect(!/- (button|link|img)(:|$)/m.test(tree), `something without a name:\n${tree}`);
});

fs.mkdirSync(screenshotDir, { recursive: true });
for (const colorScheme of ['light', 'dark']) {
  await check(`screenshot ${colorScheme}`, async ({ page }) => {
    await render(page, showcase);
    const dark = await page.evaluate(() => matchMedia('(prefers-color-scheme: dark)').matches);
    expect(dark === (colorScheme === 'dark'), 'palette not applied');
    await page.waitForFunction(() => [...document.images].every((i) => i.complete), null, { timeout: DEADLINE });
    await page.screenshot({ path: path.join(screenshotDir, `preview-${colorScheme}.png`), fullPage: true, animations: 'disabled' });
  }, { colorScheme });
}

await browser.close();
await new Promise((resolve) => server.close(resolve));

if (remoteHits.length > 0) {
  failures.push('loopback server');
  console.log(`FAIL remote addresses were requested: ${remoteHits.join(', ')}`);
}
console.log(`${passed} passed, ${failures.length} failed`);
process.exit(failures.length === 0 ? 0 : 1);

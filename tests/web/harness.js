// What the browser tests share: `ringside serve` on a free loopback port, and Debian's Chromium
// driven by playwright-core (never a downloaded browser).
//
//   const serve = await startServe(['--seed', '1']);      // serve.url, serve.stop()
//   const again = await startServe(args, { port: serve.port });   // the same address again
//   const browser = await openBrowser();                  // browser.page(), browser.close()
//   assert.deepEqual(browser.consoleErrors(), []);        // what the pages wrote as errors
//
// Environment (CTest sets it): RINGSIDE_BINARY (the program), RINGSIDE_SOURCE_DIR (where it runs),
// RINGSIDE_ARTIFACTS (where screenshots go).
'use strict';
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('../peer/node_modules/playwright-core');

const sourceDir = process.env.RINGSIDE_SOURCE_DIR || path.resolve(__dirname, '../..');
const binary = process.env.RINGSIDE_BINARY || path.join(sourceDir, 'build/default/src/app/ringside');
const artifacts = process.env.RINGSIDE_ARTIFACTS || path.join(os.tmpdir(), 'ringside-web-artifacts');

function findOnPath(name) {
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    const candidate = path.join(dir, name);
    try {
      fs.accessSync(candidate, fs.constants.X_OK);
      return candidate;
    } catch {}
  }
  throw new Error(`${name} is not on PATH; scripts/setup.sh installs it`);
}

// Starts the server and resolves once it prints its address.
function startServe(extraArgs = [], { port = 0 } = {}) {
  const args = ['serve', '--port', String(port), '--settings', 'config/ringside.toml', ...extraArgs];
  const child = spawn(binary, args, { cwd: sourceDir, stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  let err = '';
  child.stderr.on('data', (d) => { err += d; });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`ringside serve printed no address:\n${out}\n${err}`)), 20000);
    child.stdout.on('data', (d) => {
      out += d;
      const m = /http:\/\/127\.0\.0\.1:(\d+)\//.exec(out);
      if (!m) return;
      clearTimeout(timer);
      const port = Number(m[1]);
      resolve({
        port,
        url: `http://127.0.0.1:${port}/`,
        stderr: () => err,
        // SIGTERM, then the exit status (0 when it stopped cleanly).
        async stop() {
          child.kill('SIGTERM');
          const end = await exited;
          return end.code;
        },
      });
    });
    exited.then((end) => reject(new Error(`ringside serve ended early (${end.code}):\n${err}`)));
  });
}

async function openBrowser() {
  const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'ringside-chromium-'));
  const context = await chromium.launchPersistentContext(userDataDir, {
    executablePath: findOnPath('chromium'),
    headless: true,
    viewport: { width: 1600, height: 1000 },
    args: ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
  // Errors a page wrote or threw. The browser's own note on a command the game refused (the page
  // shows the refusal) or on the event stream of a server that was stopped on purpose is left out;
  // any other failed load counts.
  const errors = [];
  const watch = (page) => {
    page.on('console', (m) => {
      if (m.type() !== 'error') return;
      const url = m.location().url || '';
      if (/Failed to load resource/.test(m.text()) && /\/(command|events)$/.test(url)) return;
      errors.push(`${m.text()} (${url})`);
    });
    page.on('pageerror', (e) => errors.push(String(e)));
  };
  context.pages().forEach(watch);
  context.on('page', watch);
  return {
    context,
    consoleErrors: () => [...errors],
    async page(url) {
      const page = context.pages()[0] || (await context.newPage());
      await page.goto(url);
      return page;
    },
    async close() {
      await context.close();
      fs.rmSync(userDataDir, { recursive: true, force: true });
    },
  };
}

// A request exactly as written (no normalising of the path, unlike a browser or fetch).
function rawRequest(port, { method = 'GET', path: target, headers = {}, body = '' }) {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port, method, path: target, headers }, (res) => {
      let data = '';
      res.on('data', (d) => { data += d; });
      res.on('end', () => resolve({ status: res.statusCode, body: data, headers: res.headers }));
    });
    req.on('error', reject);
    req.end(body);
  });
}

function postCommand(port, command, headers = { 'Content-Type': 'application/json' }) {
  const body = typeof command === 'string' ? command : JSON.stringify(command);
  return rawRequest(port, { method: 'POST', path: '/command', headers, body });
}

// Resolves with the page's state once `predicate(state)` holds (it runs in the page).
async function waitForState(page, predicate, arg, timeout = 30000) {
  const handle = await page.waitForFunction(
    ([source, a]) => {
      const s = window.ringside && window.ringside.state();
      // eslint-disable-next-line no-new-func
      return s && new Function('s', 'arg', `return (${source})(s, arg);`)(s, a) ? s : null;
    },
    [predicate.toString(), arg],
    { timeout, polling: 50 });
  return handle.jsonValue();
}

function artifact(name) {
  fs.mkdirSync(artifacts, { recursive: true });
  return path.join(artifacts, name);
}

// Runs `ringside <args>` to its end: { status, stdout, stderr }.
function runRingside(args) {
  const { spawnSync } = require('node:child_process');
  const r = spawnSync(binary, args, { cwd: sourceDir, encoding: 'utf8', maxBuffer: 64 << 20 });
  return { status: r.status, stdout: r.stdout, stderr: r.stderr };
}

module.exports = { startServe, openBrowser, rawRequest, postCommand, waitForState, artifact, sourceDir, runRingside };

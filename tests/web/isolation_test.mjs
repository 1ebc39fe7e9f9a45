// The page from a server that sends no isolation headers: its service worker adds them and opens
// the page once more, and the disk then runs; where no service worker may answer, the page says
// why it cannot start rather than failing silently.
//
// Usage: node isolation_test.mjs SITE_DIR
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

import {Failures, launchBrowser} from './page_runner.mjs';

const [siteDir] = process.argv.slice(2);
if (!siteDir) {
  console.error('usage: node isolation_test.mjs SITE_DIR');
  process.exit(2);
}
const failures = new Failures();

const kTypes = {
  '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css',
  '.wasm': 'application/wasm', '.png': 'image/png', '.webmanifest': 'application/manifest+json',
};

// The site's files as a plain server sends them: no Cross-Origin-* headers.
const root = path.resolve(siteDir);
const server = http.createServer((request, response) => {
  const name = decodeURIComponent(new URL(request.url, 'http://here').pathname);
  const file = path.join(root, name.endsWith('/') ? `${name}index.html` : name);
  if (!file.startsWith(root + path.sep) || !fs.existsSync(file) ||
      !fs.statSync(file).isFile()) {
    response.writeHead(404).end();
    return;
  }
  const type = kTypes[path.extname(file)] || 'application/octet-stream';
  response.writeHead(200, {'Content-Type': type}).end(fs.readFileSync(file));
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const siteUrl = `http://127.0.0.1:${server.address().port}/`;

const browser = await launchBrowser();
try {
  // No service worker (as over plain http from another machine): not isolated, and the page
  // says so at the start.
  const bare = await browser.createBrowserContext();
  const plain = await bare.newPage();
  await plain.evaluateOnNewDocument(() => {
    delete Navigator.prototype.serviceWorker;
  });
  await plain.goto(siteUrl, {waitUntil: 'load'});
  await plain.click('#start');
  const said = await plain.evaluate(() => ({
    isolated: window.crossOriginIsolated,
    status: document.getElementById('status').textContent,
    startHidden: document.getElementById('start').hidden,
  }));
  if (said.isolated || !/Cross-Origin-Opener-Policy/.test(said.status) || said.startHidden) {
    failures.add(`without isolation the page said ${JSON.stringify(said)}`);
  } else {
    console.log('ok   without isolation the page says why it cannot start');
  }
  await bare.close();

  // With its service worker: isolated after one reload, and the disk runs.
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  page.on('pageerror', (error) => failures.add(`page error: ${error.message}`));
  await page.goto(siteUrl, {waitUntil: 'load'});
  try {
    await page.waitForFunction(() => window.crossOriginIsolated, {timeout: 30000, polling: 100});
    await page.click('#start');
    await page.waitForFunction(() => window.hbTest.running, {timeout: 30000, polling: 100});
    console.log('ok   the service worker isolates the page and the disk runs');
  } catch (error) {
    const state = await page.evaluate(() => ({
      isolated: window.crossOriginIsolated,
      controlled: Boolean(navigator.serviceWorker.controller),
      status: document.getElementById('status').textContent,
    }));
    failures.add(`with its service worker the page did not run: ${JSON.stringify(state)}`);
  }
  await context.close();
} catch (error) {
  failures.add(error.message);
} finally {
  await browser.close();
  server.close();
}
process.exit(failures.finish('isolated by its server or its service worker, or saying why not'));

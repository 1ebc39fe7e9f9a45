// Links to a module: ?module=URL&device=...&rate=... fetches the module, lists it beside the
// visitor's own and plays it sample for sample as render writes it, on that device and rate, not
// saved; the same link again keeps one copy; a server that allows it by CORS is read, one that
// does not, a missing file, another scheme, a file too large or not a module end with a message
// naming the address and leave the list as it was. "Copy link" gives the link of the module or the
// disk's song in play, and says why a module opened from a file has none.
//
// Usage: node module_link_test.mjs SITE_URL SITE_DIR NATIVE_PROGRAM SCRATCH_DIR
// SITE_DIR is the folder the site server serves, where the test puts its modules.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

import {
  differenceFromRender, dropFiles, Failures, launchBrowser, openWithSongSettings, pageState, toneModule,
} from './page_runner.mjs';

const kCaptureSeconds = 3;
const kTickRate = 50;

const [siteUrl, siteDir, native, scratchDir] = process.argv.slice(2);
if (!scratchDir) {
  console.error('usage: node module_link_test.mjs SITE_URL SITE_DIR NATIVE_PROGRAM SCRATCH_DIR');
  process.exit(2);
}
const failures = new Failures();

// The modules: one opened from a file before the links, one the site serves.
const keptBytes = toneModule('kept tune', 1);
const linkedBytes = toneModule('linked tune', 2);
fs.mkdirSync(path.join(siteDir, 'links'), {recursive: true});
fs.writeFileSync(path.join(siteDir, 'links', 'linked.mod'), linkedBytes);
fs.writeFileSync(path.join(siteDir, 'links', 'notes.txt'), 'not a module\n'.repeat(200));
const linkedFile = path.join(scratchDir, 'linked.mod');
fs.writeFileSync(linkedFile, linkedBytes);

// A server of another origin: /cors/ answers with Access-Control-Allow-Origin, /closed/ without.
let largestBytes = 0;
const otherServer = http.createServer((request, response) => {
  const headers = {'Content-Type': 'application/octet-stream'};
  if (request.url.startsWith('/cors/')) headers['Access-Control-Allow-Origin'] = '*';
  const file = request.url.replace(/^\/(cors|closed)\//, '');
  if (file === 'linked.mod') {
    response.writeHead(200, headers).end(linkedBytes);
  } else if (file === 'huge.mod') {
    // One byte more than the program loads.
    response.writeHead(200, headers).end(Buffer.alloc(largestBytes + 1));
  } else {
    response.writeHead(404, headers).end();
  }
});
await new Promise((resolve) => otherServer.listen(0, '127.0.0.1', resolve));
const otherUrl = `http://127.0.0.1:${otherServer.address().port}`;

const hbSong = (page) => page.evaluate(() => Object.assign({}, window.hbTest.song));

async function openAndStart(page, query) {
  await page.goto(`${siteUrl}${query}`, {waitUntil: 'load'});
  await page.click('#start');
}

async function statusText(page) {
  return page.$eval('#status', (element) => element.textContent);
}

// What the list holds: each module's name and address.
function listedNames(song) {
  return JSON.stringify((song.listed || []).map((entry) => [entry.name, entry.url || null]));
}

const browser = await launchBrowser();
let page = null;
try {
  page = await browser.newPage();
  page.on('pageerror', (error) => failures.add(`page error: ${error.message}`));
  if (process.env.HB_DEBUG) page.on('console', (message) => console.log(`page: ${message.text()}`));

  // --- The list before the links: one module opened from a file, the list's own device ---
  await openWithSongSettings(page, siteUrl, 'DAC-SB', 16000);
  largestBytes = await page.evaluate(async () => (await songChecker())._hb_largest_module_bytes());
  await dropFiles(page, [{name: 'kept.mod', bytes: keptBytes}]);
  await page.waitForFunction(() => window.hbTest.song.active && window.hbTest.song.heardTicks > 0,
                             {timeout: 60000});

  // --- A link to a module the site serves: listed after the kept one, played as render writes it ---
  const linkedUrl = new URL('links/linked.mod', siteUrl).href;
  await openAndStart(page, `?module=links/linked.mod&device=adlib&rate=12000&capture=${kCaptureSeconds}`);
  let song = await page.waitForFunction(
      (ticks) => window.hbTest.song.index === 1 && window.hbTest.song.heardTicks > ticks,
      {timeout: 60000, polling: 50}, (kCaptureSeconds + 0.5) * kTickRate).then(() => hbSong(page));
  const wantedList = JSON.stringify([['kept.mod', null], ['linked.mod', linkedUrl]]);
  const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('harpsbells')));
  const rateShown = await page.$eval('#song-rate', (element) => element.value);
  if (listedNames(song) !== wantedList || song.device !== 'AdLib' || rateShown !== '12000') {
    failures.add(`the link's module: listed ${listedNames(song)}, on ${song.device}, the rate ` +
                 `control at ${rateShown}`);
  } else if (stored.songDevice !== 'DAC-SB' || stored.songRate !== 16000) {
    failures.add(`the link's device and rate were saved: ${JSON.stringify(stored)}`);
  } else {
    const problem = await differenceFromRender(page, native, linkedFile, 'AdLib', 12000,
                                               kCaptureSeconds);
    if (problem) {
      failures.add(`the link's module on AdLib at 12000 Hz: ${problem}`);
    } else {
      console.log(`ok   ?module=links/linked.mod&device=adlib&rate=12000 is listed after the kept ` +
                  `module and its first ${kCaptureSeconds} s equal render's, sample for sample`);
    }
  }

  // --- Copy link: the module's address with its device and rate; opened again, one copy ---
  await page.click('#share-link');
  const shared = await page.evaluate(() => window.hbTest.sharedLink);
  const wantedLink = new URL(siteUrl);
  wantedLink.search = new URLSearchParams({module: linkedUrl, device: 'AdLib', rate: '12000'});
  if (shared !== wantedLink.href) {
    failures.add(`Copy link gave ${shared}, not ${wantedLink.href}`);
  } else {
    await page.goto(shared, {waitUntil: 'load'});
    await page.click('#start');
    song = await page.waitForFunction(() => window.hbTest.song.heardTicks > 25, {timeout: 60000})
               .then(() => hbSong(page));
    if (listedNames(song) !== wantedList || song.index !== 1 || song.device !== 'AdLib') {
      failures.add(`the shared link opened again: listed ${listedNames(song)}, song ` +
                   `${song.index} on ${song.device}`);
    } else {
      console.log(`ok   Copy link gives ${shared}; opened again it plays the one copy in the list`);
    }
  }

  // --- A module opened from a file has no link ---
  await page.click('#song-list li:first-child .song');
  await page.waitForFunction(() => window.hbTest.song.index === 0 && window.hbTest.song.heardTicks > 0,
                             {timeout: 30000});
  await page.click('#share-link');
  const noLink = await statusText(page);
  if (!/kept\.mod was opened from a file/.test(noLink) ||
      (await page.evaluate(() => window.hbTest.sharedLink)) !== null) {
    failures.add(`Copy link for a module opened from a file: "${noLink}"`);
  } else {
    console.log(`ok   a module from a file: "${noLink}"`);
  }

  // --- Another origin that allows it by CORS: listed and played ---
  await openAndStart(page, `?module=${encodeURIComponent(`${otherUrl}/cors/linked.mod`)}`);
  song = await page.waitForFunction(() => window.hbTest.song.heardTicks > 25, {timeout: 60000})
             .then(() => hbSong(page));
  if (song.name !== 'linked.mod' || song.listed.length !== 3) {
    failures.add(`the CORS server's module: playing ${song.name}, listed ${listedNames(song)}`);
  } else {
    console.log('ok   a module from another origin that allows it by CORS plays');
  }
  const listBefore = listedNames(song);

  // --- Links that fail: the message names the address and why; the list stays as it was ---
  const refused = [
    ['links/missing.mod', /links\/missing\.mod could not be opened: the server answered 404/],
    ['ftp://127.0.0.1/linked.mod', /ftp:\/\/127\.0\.0\.1\/linked\.mod could not be opened: only http: and https:/],
    ['javascript:alert(1)', /javascript:alert\(1\) could not be opened: only http: and https:/],
    [`${otherUrl}/closed/linked.mod`, /closed\/linked\.mod could not be opened: .*Access-Control-Allow-Origin/],
    [`${otherUrl}/cors/huge.mod`, new RegExp(`huge\\.mod could not be opened: it is larger than ${largestBytes} bytes`)],
    ['links/notes.txt', /notes\.txt could not be opened: it is not a module this page can play: cannot load notes\.txt:/],
    ['links/linked.mod&device=nonesuch', /could not be opened: the link's device: .*Speaker/s],
    ['links/linked.mod&rate=15000', /could not be opened: the link's rate is 15000 Hz; the page offers 8000/],
  ];
  for (const [link, reason] of refused) {
    const [address, ...options] = link.split('&');
    await openAndStart(page, `?module=${encodeURIComponent(address)}${options.map((o) => `&${o}`).join('')}`);
    await page.waitForFunction(() => window.hbTest.song.linkProblem && window.hbTest.running &&
                                     window.hbTest.song.listed?.length > 0, {timeout: 60000});
    song = await hbSong(page);
    const shown = await statusText(page);
    if (!reason.test(shown) || listedNames(song) !== listBefore || song.active) {
      failures.add(`${link}: shown "${shown}", listed ${listedNames(song)}, list playing ${song.active}`);
    } else {
      console.log(`ok   ${link}: "${shown}"`);
    }
  }

  // --- Copy link for the disk's song: its item, device and rate ---
  await openAndStart(page, '?song=3&device=adlib%20fm&rate=16000&skip=1');
  await page.waitForFunction(() => diskPlaying?.item === 3, {timeout: 60000});
  await page.click('#share-link');
  const diskLink = await page.evaluate(() => window.hbTest.sharedLink);
  const wantedDisk = new URL(siteUrl);
  wantedDisk.search = new URLSearchParams({song: '3', device: 'AdLib', rate: '16000'});
  if (diskLink !== wantedDisk.href) {
    failures.add(`Copy link on the disk's third song gave ${diskLink}, not ${wantedDisk.href}`);
  } else {
    console.log(`ok   Copy link on the disk's third song: ${diskLink}`);
  }
} catch (error) {
  const state = await pageState(page);
  failures.add(`${error.message}; the page: ${JSON.stringify(state)}`);
} finally {
  await browser.close();
  otherServer.close();
}
process.exit(failures.finish('links open modules, share what plays, and say why when they cannot'));

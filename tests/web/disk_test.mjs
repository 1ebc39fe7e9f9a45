// The visitor's own disk: "Open a disk…" refuses files that are no disk, saying why, and plays
// one that is, keeping it for the next visit until the default disk is chosen again.
//
// Usage: node disk_test.mjs SITE_URL SCRATCH_DIR
import fs from 'node:fs';
import path from 'node:path';

import {Failures, launchBrowser} from './page_runner.mjs';

const [siteUrl, scratchDir] = process.argv.slice(2);
if (!scratchDir) {
  console.error('usage: node disk_test.mjs SITE_URL SCRATCH_DIR');
  process.exit(2);
}
const failures = new Failures();
const kItem3SongOffset = 426406;

const disk = Buffer.from(await (await fetch(`${siteUrl}songs.h%26b`)).arrayBuffer());
const files = {
  short: disk.subarray(0, 700000),
  // "if" opens a Composer 669 module, which the loader refuses.
  badSong: Buffer.concat([disk.subarray(0, kItem3SongOffset), Buffer.from('if'),
                          disk.subarray(kItem3SongOffset + 2)]),
  good: disk,
};
const names = {short: 'short.h&b', badSong: 'bad-song.h&b', good: 'mine.h&b'};
for (const [key, bytes] of Object.entries(files)) {
  fs.writeFileSync(path.join(scratchDir, names[key]), bytes);
}

async function openDisk(page, key) {
  const input = await page.$('#disk-file');
  await input.uploadFile(path.join(scratchDir, names[key]));
  await page.waitForFunction(() => !document.getElementById('status').textContent.startsWith('Checking'),
                             {timeout: 60000});
  return page.evaluate(() => ({
    status: document.getElementById('status').textContent,
    disk: document.getElementById('disk-name').textContent,
    defaultShown: !document.getElementById('default-disk').hidden,
  }));
}

const browser = await launchBrowser();
try {
  const page = await browser.newPage();
  page.on('pageerror', (error) => failures.add(`page error: ${error.message}`));
  await page.goto(siteUrl, {waitUntil: 'load'});
  await page.click('#start');
  await page.waitForFunction(() => window.hbTest.running, {timeout: 30000});

  const refusals = [
    ['short', /700000 bytes/],
    ['badSong', /menu item 3 does not load/],
  ];
  for (const [key, reason] of refusals) {
    const shown = await openDisk(page, key);
    if (!/is not a disk/.test(shown.status) || !reason.test(shown.status)) {
      failures.add(`${names[key]}: refused without the reason: ${shown.status}`);
    }
    if (shown.disk !== 'The default disk') failures.add(`${names[key]} was taken: ${shown.disk}`);
  }

  const taken = await openDisk(page, 'good');
  if (taken.disk !== `Your disk: ${names.good}` || !taken.defaultShown || taken.status) {
    failures.add(`a good disk was not taken: ${JSON.stringify(taken)}`);
  }
  // The PC starts again with it.
  await page.waitForFunction((name) => window.hbTest.diskName === name && window.hbTest.running,
                             {timeout: 20000}, names.good);

  // Kept for the next visit, then the default disk again.
  await page.reload({waitUntil: 'load'});
  await page.waitForFunction(() => document.getElementById('disk-name').textContent !== 'The default disk',
                             {timeout: 5000}).catch(() => {});
  const kept = await page.$eval('#disk-name', (element) => element.textContent);
  if (kept !== `Your disk: ${names.good}`) failures.add(`on the next visit the page plays ${kept}`);
  await page.click('#default-disk');
  await page.waitForFunction(() => document.getElementById('default-disk').hidden, {timeout: 5000});
  const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('harpsbells')).disk);
  if (stored !== 'default') failures.add(`the default disk was not chosen again: ${stored}`);
} catch (error) {
  failures.add(error.message);
} finally {
  await browser.close();
}
process.exit(failures.finish('the page refuses files that are no disk and plays and keeps one that is'));

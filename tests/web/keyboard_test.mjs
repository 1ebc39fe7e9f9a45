// The page's keyboard: keys typed into the page reach the program as the native window's do.
// Down, Enter opens the device menu; seven more Downs put the cursor on item 7, which must look
// as the native golden picture of that menu. Keys typed into the page's own controls stay there.
// The settings row restarts the PC with its choices.
// Then, offline, the page starts again from what the browser kept.
//
// Usage: node keyboard_test.mjs SITE_URL GOLDEN_PNG
import fs from 'node:fs';
import {PNG} from 'pngjs';

import {Failures, launchBrowser} from './page_runner.mjs';

const [siteUrl, goldenFile] = process.argv.slice(2);
if (!goldenFile) {
  console.error('usage: node keyboard_test.mjs SITE_URL GOLDEN_PNG');
  process.exit(2);
}
const failures = new Failures();
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const browser = await launchBrowser();
try {
  const page = await browser.newPage();
  page.on('pageerror', (error) => failures.add(`page error: ${error.message}`));
  await page.goto(siteUrl, {waitUntil: 'load'});
  await page.click('#start');
  await pause(1500);
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Enter');
  await pause(500);
  for (let i = 0; i < 7; ++i) await page.keyboard.press('ArrowDown');
  await pause(1000);
  const dataUrl = await page.evaluate(() => document.getElementById('display').toDataURL());
  const shown = PNG.sync.read(Buffer.from(dataUrl.slice(dataUrl.indexOf(',') + 1), 'base64'));
  const golden = PNG.sync.read(fs.readFileSync(goldenFile));
  let different = 0;
  if (shown.width !== golden.width || shown.height !== golden.height) {
    failures.add(`the page shows ${shown.width}x${shown.height}, the menu is ` +
                 `${golden.width}x${golden.height}`);
  } else {
    for (let i = 0; i < shown.data.length; i += 4) {
      different += shown.data[i] !== golden.data[i] || shown.data[i + 1] !== golden.data[i + 1] ||
          shown.data[i + 2] !== golden.data[i + 2];
    }
    if (different > 0) failures.add(`${different} pixels differ from the device menu on item 7`);
  }

  // Keys typed into the page's own controls stay there.
  const sentBefore = await page.evaluate(() => window.hbTest.keysSent);
  await page.focus('#volume');
  await page.keyboard.press('ArrowLeft');
  await page.keyboard.press('ArrowUp');
  await page.$eval('#advanced', (details) => {
    details.open = true;
  });
  await page.focus('#free-memory');
  await page.keyboard.type('7a');
  await page.focus('#restart');
  await page.keyboard.press('ArrowDown');  // not the button's: it reaches the PC
  const sentAfter = await page.evaluate(() => window.hbTest.keysSent);
  if (sentAfter !== sentBefore + 1) {
    failures.add(`${sentAfter - sentBefore} keys reached the PC from the page's controls, not 1`);
  }

  // The settings row restarts the PC with its choices, and keeps them.
  await page.select('#sb-model', 'none');
  await page.$eval('#free-memory', (input) => {
    input.value = '400000';
  });
  await page.click('#restart');
  await page.waitForFunction(() => window.hbTest.exitCode === 0 && window.hbTest.settings.sb === 'none',
                             {timeout: 10000});
  const restarted = await page.evaluate(() => ({
    settings: window.hbTest.settings,
    stored: JSON.parse(localStorage.getItem('harpsbells')),
  }));
  if (restarted.settings.memory !== 400000 || restarted.stored.sb !== 'none') {
    failures.add(`the restart did not take the settings: ${JSON.stringify(restarted)}`);
  }

  // Once loaded, the page starts again without a network.
  const kept = await page.evaluate(() => Promise.race([
    navigator.serviceWorker.ready.then(() => true),
    new Promise((resolve) => setTimeout(() => resolve(false), 10000)),
  ]));
  if (!kept) failures.add('the page keeps no files for offline use');
  // Offline through the page's own session: puppeteer's setOfflineMode also asks the page's
  // worker, whose session does not offer network emulation in this Chromium.
  const session = await page.createCDPSession();
  await session.send('Network.enable');
  await session.send('Network.emulateNetworkConditions',
                     {offline: true, latency: 0, downloadThroughput: -1, uploadThroughput: -1});
  await page.reload({waitUntil: 'load'});
  if (!(await page.$('#start'))) throw new Error('offline, the page does not load again');
  await page.click('#start');
  await pause(1500);
  const offline = await page.evaluate(() => {
    const canvas = document.getElementById('display');
    const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let lit = 0;
    for (let i = 0; i < pixels.length; i += 4) lit += pixels[i] + pixels[i + 1] + pixels[i + 2] > 0;
    return {status: document.getElementById('status').textContent, lit};
  });
  if (offline.lit < 1000 || offline.status.includes('could not start')) {
    failures.add(`offline, the page did not start again: ${JSON.stringify(offline)}`);
  }
} catch (error) {
  failures.add(error.message);
} finally {
  await browser.close();
}
process.exit(failures.finish('keys typed into the page move the setup dialog as natively; offline it starts again'));

// How long the page's module player takes to be heard on another device, by the song's position:
// a module dropped on the page, sought to each position, then switched to "AdLib" and back to
// "DAC-Stereo" (20000 Hz), then to "AdLib" again 2 s later, each switch timed from the choice to
// the new device's first sound. A switch replays the song on a fresh emulated PC to where it was,
// so it grows with the position; the last one runs the AdLib PC the second one left on instead.
// Usage: node bench/web_switch.mjs SITE_URL MODULE [SECONDS...]   (positions, default 30 60 120 180)
import fs from 'node:fs';
import path from 'node:path';

import {dropFiles, launchBrowser, openWithSongSettings} from '../tests/web/page_runner.mjs';

const kTickRate = 50;
const [siteUrl, modulePath, ...positionTexts] = process.argv.slice(2);
if (!modulePath) {
  console.error('usage: node bench/web_switch.mjs SITE_URL MODULE [SECONDS...]');
  process.exit(2);
}
// Latest first: the AdLib PC a position leaves is then ahead of the next one and cannot be run on,
// so every first switch to AdLib replays a fresh PC.
const positions = (positionTexts.length > 0 ? positionTexts.map(Number) : [30, 60, 120, 180])
                      .sort((a, b) => b - a);

const browser = await launchBrowser();

const song = (page) => page.evaluate(() => Object.assign({}, window.hbTest.song));
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Chooses `device` in the list and waits for its first sound; the milliseconds between.
async function switchTo(page, device) {
  await page.evaluate((device) => {
    window.hbTest.song.askedMs = performance.now();
    const select = document.getElementById('song-device');
    select.value = device;
    select.dispatchEvent(new Event('change'));
  }, device);
  await page.waitForFunction(
      (device) => window.hbTest.song.device?.toLowerCase() === device.toLowerCase() &&
                  window.hbTest.soundStartedMs !== null &&
                  window.hbTest.soundStartedMs >= window.hbTest.song.askedMs,
      {timeout: 60000, polling: 5}, device);
  return page.evaluate(() => window.hbTest.soundStartedMs - window.hbTest.song.askedMs);
}

try {
  const page = await browser.newPage();
  await openWithSongSettings(page, siteUrl, 'DAC-Stereo', 20000);
  await page.click('#start');
  await page.waitForFunction(() => window.hbTest.running, {timeout: 30000});
  await dropFiles(page, [{name: path.basename(modulePath), bytes: fs.readFileSync(modulePath)}]);
  await page.waitForFunction(() => window.hbTest.song.heardTicks > 50, {timeout: 60000});
  console.log(`${path.basename(modulePath)}: switch from the choice to the new device's sound`);
  for (const seconds of positions) {
    await page.evaluate((ticks) => {
      const bar = document.getElementById('song-position');
      bar.value = String(ticks);
      bar.dispatchEvent(new Event('change'));
    }, seconds * kTickRate);
    await page.waitForFunction(
        (ticks) => Math.abs(window.hbTest.song.heardTicks - ticks) <= 10 * 50,
        {timeout: 60000, polling: 20}, (seconds + 1) * kTickRate);
    const toAdlib = await switchTo(page, 'AdLib');
    await pause(1000);
    const toDac = await switchTo(page, 'DAC-Stereo');
    const at = (await song(page)).heardTicks / kTickRate;
    await pause(2000);
    const againToAdlib = await switchTo(page, 'AdLib');
    console.log(`  at ${String(seconds).padStart(4)} s: to AdLib ${toAdlib.toFixed(0).padStart(5)} ms, ` +
                `back to DAC-Stereo ${toDac.toFixed(0).padStart(5)} ms (heard at ${at.toFixed(1)} s), ` +
                `AdLib again ${againToAdlib.toFixed(0).padStart(5)} ms`);
    await switchTo(page, 'DAC-Stereo');
    await pause(500);
  }
} finally {
  await browser.close();
}

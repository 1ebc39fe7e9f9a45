// The page's sound card under a slow CPU: the default disk opened by a link on a song through a
// device and rate (the costliest, "AdLib" at 20000 Hz, unless given), the intro skipped, then
// SECONDS of play with Chromium's CPU slowed RATE times; prints the underruns (render quanta the
// worklet found empty: 1024 frames where the browser takes the page's size hint, else 128)
// counted over that stretch.
// Usage: node bench/web_underruns.mjs SITE_URL [SECONDS] [RATE] [DEVICE] [HZ]
import {createRequire} from 'node:module';

const require = createRequire(new URL('../tests/web/package.json', import.meta.url));
const puppeteer = require('puppeteer-core');

const [siteUrl, secondsText, rateText, device, hzText] = process.argv.slice(2);
const seconds = Number(secondsText || 60);
const slowdown = Number(rateText || 4);
const link = `?song=5&device=${encodeURIComponent(device || 'AdLib')}&rate=${hzText || 20000}&skip=1`;

const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
         '--disable-background-networking', '--disable-component-update', '--disable-sync',
         '--autoplay-policy=no-user-gesture-required'],
});
try {
  const page = await browser.newPage();
  await page.goto(`${siteUrl}${link}`, {waitUntil: 'load'});
  await page.click('#start');
  // The song plays paced once the skipped start is over: the device is reported then.
  await page.waitForFunction(() => window.hbTest.running && window.hbTest.nowPlaying?.title,
                             {timeout: 120000, polling: 100});
  await new Promise((resolve) => setTimeout(resolve, 2000));
  const session = await page.createCDPSession();
  await session.send('Emulation.setCPUThrottlingRate', {rate: slowdown});
  // The emulated PC runs on the page's worker: it is slowed too, where Chromium offers it.
  for (const worker of page.workers()) {
    try {
      await worker.client.send('Emulation.setCPUThrottlingRate', {rate: slowdown});
      console.log(`the worker ${worker.url()} is slowed ${slowdown}x too`);
    } catch (error) {
      console.log(`the worker ${worker.url()} cannot be slowed: ${error.message}`);
    }
  }
  const before = await page.evaluate(() => window.hbTest.underruns);
  await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
  const after = await page.evaluate(() => window.hbTest.underruns);
  const playing = await page.evaluate(() => window.hbTest.nowPlaying);
  console.log(`web, ${playing.device} (${link}), CPU slowed ${slowdown}x: ${after - before} ` +
              `underruns in ${seconds} s`);
} finally {
  await browser.close();
}

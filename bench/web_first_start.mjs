// The page's first start on Chrome's "Slow 4G" (562.5 ms round trip, 1.44 Mb/s down, 675 kb/s
// up), with nothing kept from an earlier visit, the start tapped as soon as the page has loaded
// (or WAIT_MS after it): the time from the page's request and from the tap to the first picture.
// Usage: node bench/web_first_start.mjs SITE_URL [WAIT_MS]
// (bench/web_speed.sh runs it on the site as tools/serve_site.py serves it.)
import {createRequire} from 'node:module';

const require = createRequire(new URL('../tests/web/package.json', import.meta.url));
const puppeteer = require('puppeteer-core');

const [siteUrl, waitText] = process.argv.slice(2);
const waitMs = Number(waitText || 0);
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
         '--disable-background-networking', '--disable-component-update', '--disable-sync',
         '--autoplay-policy=no-user-gesture-required'],
});
try {
  // A browser context of its own: no cache and no service worker from before.
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  const session = await page.createCDPSession();
  await session.send('Network.enable');
  await session.send('Network.emulateNetworkConditions', {
    offline: false,
    latency: 562.5,
    downloadThroughput: (1.6e6 * 0.9) / 8,
    uploadThroughput: (750e3 * 0.9) / 8,
  });
  let received = 0;
  session.on('Network.loadingFinished', (event) => {
    received += event.encodedDataLength;
  });
  const requestedAt = Date.now();
  await page.goto(siteUrl, {waitUntil: 'load', timeout: 0});
  const loadedAt = Date.now();
  await pause(waitMs);
  await page.click('#start');
  const tappedAt = Date.now();
  await page.waitForFunction(() => window.hbTest.firstPictureMs !== null, {timeout: 0, polling: 20});
  const pictureAt = Date.now();
  console.log(`web, first start on Slow 4G: page loaded ${loadedAt - requestedAt} ms after the ` +
              `request, tapped ${waitMs} ms later; first picture ${pictureAt - tappedAt} ms after ` +
              `the tap, ${pictureAt - requestedAt} ms after the request; ` +
              `${(received / 1024).toFixed(0)} KiB received`);
} finally {
  await browser.close();
}

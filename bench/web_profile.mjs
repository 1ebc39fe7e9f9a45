// Where the page's time goes: the disk started and left playing its first song on the menu,
// unpaced, for SECONDS emulated seconds under Chromium's sampling profiler; prints the functions
// with the most self time. Build with -DHB_WEB_PROFILE=ON for the wasm functions' names.
// With --live, the disk plays paced by its sound card for SECONDS wall seconds instead.
// Usage: node bench/web_profile.mjs SITE_URL SECONDS [TOP] [--live]
import {createRequire} from 'node:module';

const require = createRequire(new URL('../tests/web/package.json', import.meta.url));
const puppeteer = require('puppeteer-core');

const [siteUrl, secondsText, topText] = process.argv.slice(2);
const top = Number(topText || 30);
const live = process.argv.includes('--live');

const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
         '--disable-component-update', '--disable-sync',
         '--autoplay-policy=no-user-gesture-required'],
});
try {
  const page = await browser.newPage();
  const session = await page.target().createCDPSession();
  await page.goto(live ? `${siteUrl}?keys=start.keys`
                      : `${siteUrl}?keys=start.keys&paced=0&until=${secondsText}`);
  await session.send('Profiler.enable');
  await session.send('Profiler.setSamplingInterval', {interval: 200});
  await session.send('Profiler.start');
  await page.click('#start');
  if (live) {
    await new Promise((resolve) => setTimeout(resolve, Number(secondsText) * 1000));
  } else {
    await page.waitForFunction(() => window.hbTest.exitCode !== null, {timeout: 0, polling: 500});
  }
  const {profile} = await session.send('Profiler.stop');
  if (!live) {
    const run = await page.evaluate(() => window.hbTest);
    console.log(`${run.emulatedSeconds.toFixed(0)} emulated s in ${run.runSeconds.toFixed(2)} s`);
  }
  const byId = new Map(profile.nodes.map((node) => [node.id, node]));
  const selfSamples = new Map();
  for (const id of profile.samples) {
    const frame = byId.get(id).callFrame;
    const name = frame.functionName || `(anonymous ${frame.url}:${frame.lineNumber})`;
    selfSamples.set(name, (selfSamples.get(name) || 0) + 1);
  }
  const total = profile.samples.length;
  const rows = [...selfSamples.entries()].sort((a, b) => b[1] - a[1]).slice(0, top);
  for (const [name, samples] of rows)
    console.log(`${(100 * samples / total).toFixed(1).padStart(5)}%  ${name.slice(0, 110)}`);
} finally {
  await browser.close();
}

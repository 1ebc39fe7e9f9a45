// Measures the web build in headless Chromium:
//  1. run speed: the disk started and left playing its first song on the menu for SECONDS
//     emulated seconds, unpaced, in emulated seconds per second of the page's run;
//  2. start-up time, from the click to the program's first sound or picture;
//  3. the page's CPU while a song plays on the menu, paced by its sound card, in percent of one
//     core, summed over every Chromium process, for the renderer alone and for the page's own
//     thread in it (the emulated PC runs on a worker thread beside it);
//  4. the sound card's underruns in the first 10 s and 60 s after the disk starts running.
// (bench/web_first_start.mjs measures the first start on a slow network.)
// Usage: node bench/web_speed.mjs SITE_URL SECONDS WATCH_SECONDS
// (bench/web_speed.sh serves the site and runs the native program beside it.)
import fs from 'node:fs';
import {createRequire} from 'node:module';

const require = createRequire(new URL('../tests/web/package.json', import.meta.url));
const puppeteer = require('puppeteer-core');

const [siteUrl, secondsText, watchText] = process.argv.slice(2);
const kTicksPerSecond = 100;

function processTree(root) {
  const children = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
    } catch (error) {
      // The process ended while the list was read.
    }
  }
  const tree = [];
  const open = [root];
  while (open.length > 0) {
    const pid = open.pop();
    tree.push(pid);
    open.push(...(children.get(pid) || []));
  }
  return tree;
}

// CPU ticks of each process, by pid; a process gone meanwhile is left out.
function cpuTicksByProcess(pids) {
  const ticks = new Map();
  for (const pid of pids) {
    try {
      const fields = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
      ticks.set(pid, Number(fields[11]) + Number(fields[12]));
    } catch (error) {
      // The process ended while the list was read.
    }
  }
  return ticks;
}

// Ticks spent between two readings by the processes of the second one (one that started in
// between counts whole).
function ticksBetween(before, after) {
  let ticks = 0;
  for (const [pid, now] of after) ticks += now - (before.get(pid) || 0);
  return ticks;
}

// CPU ticks of each renderer's main thread (the page's thread: the one whose id is the
// process's), by pid.
function pageThreadTicks(pids) {
  const ticks = new Map();
  for (const pid of pids.filter(isRenderer)) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/task/${pid}/stat`, 'utf8');
      const fields = stat.split(') ')[1].split(' ');
      ticks.set(pid, Number(fields[11]) + Number(fields[12]));
    } catch (error) {
      // The process ended while the list was read.
    }
  }
  return ticks;
}

function isRenderer(pid) {
  try {
    return fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('--type=renderer');
  } catch (error) {
    return false;
  }
}

const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
         '--disable-background-networking', '--disable-component-update', '--disable-sync',
         '--autoplay-policy=no-user-gesture-required'],
});
try {
  const page = await browser.newPage();
  await page.goto(`${siteUrl}?keys=start.keys&paced=0&until=${secondsText}`);
  await page.click('#start');
  await page.waitForFunction(() => window.hbTest.exitCode !== null, {timeout: 0, polling: 500});
  const run = await page.evaluate(() => window.hbTest);
  console.log(`web, unpaced, menu song: ${run.emulatedSeconds.toFixed(0)} emulated s in ` +
              `${run.runSeconds.toFixed(2)} s, ${(run.emulatedSeconds / run.runSeconds).toFixed(0)} ` +
              'emulated s per s');
  await page.close();

  // Start-up: from the click to the program's first sound or picture, and to the first
  // picture shown.
  const live = await browser.newPage();
  await live.goto(siteUrl);
  await live.click('#start');
  await live.waitForFunction(() => window.hbTest.running, {timeout: 60000, polling: 10});
  const startup = await live.evaluate(() => ({
    running: performance.now() - window.hbTest.startedAtMs,
    picture: window.hbTest.firstPictureMs === null ?
        null : window.hbTest.firstPictureMs - window.hbTest.startedAtMs,
  }));
  const runningAt = Date.now();
  const untilSecond = (second) =>
    new Promise((resolve) => setTimeout(resolve, Math.max(0, runningAt + second * 1000 - Date.now())));
  console.log(`web, start-up: the disk runs ${startup.running.toFixed(0)} ms after the click` +
              (startup.picture === null ? '' : `, first picture shown at ${startup.picture.toFixed(0)} ms`));

  await untilSecond(2);
  await live.keyboard.press('Enter');  // Start: the title, then the menu with its first song
  await untilSecond(10);
  const underruns10 = await live.evaluate(() => window.hbTest.underruns);
  const before = cpuTicksByProcess(processTree(browser.process().pid));
  const pageBefore = pageThreadTicks([...before.keys()]);
  const watch = Number(watchText);
  await untilSecond(10 + watch);
  const after = cpuTicksByProcess(processTree(browser.process().pid));
  const pageTicks = ticksBetween(pageBefore, pageThreadTicks([...after.keys()]));
  const ticks = ticksBetween(before, after);
  const rendererTicks = ticksBetween(
      new Map([...before].filter(([pid]) => isRenderer(pid))),
      new Map([...after].filter(([pid]) => isRenderer(pid))));
  const lastSecond = Math.max(60, 10 + watch);
  await untilSecond(lastSecond);
  const underruns60 = await live.evaluate(() => window.hbTest.underruns);
  if (process.env.HB_PER_PROCESS) {
    for (const [pid, now] of after) {
      const command = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      const type = command.match(/--type=([a-z-]+)/);
      const service = command.match(/--utility-sub-type=([a-zA-Z.]+)/);
      console.log(`  ${pid} ${type ? type[1] : 'browser'} ${service ? service[1] : ''}: ` +
                  `${now - (before.get(pid) || 0)} ticks`);
    }
  }
  const status = await live.evaluate(() => document.getElementById('status').textContent);
  const percent = (count) => (100 * count / kTicksPerSecond / watch).toFixed(1);
  console.log(`web, live, song on the menu: ${percent(ticks)}% of one core over ${watch} s for ` +
              `all Chromium processes, ${percent(rendererTicks)}% for the renderer, ` +
              `${percent(pageTicks)}% for the page's thread ` +
              `(${status || 'sound card running'})`);
  console.log(`web, live, underruns: ${underruns10} in the first 10 s, ${underruns60} in the ` +
              `first ${lastSecond} s (render quanta of 128 frames)`);

} finally {
  await browser.close();
}

// Measures the web build in headless Chromium:
//  1. run speed: the disk started and left playing its first song on the menu for SECONDS
//     emulated seconds, unpaced, in emulated seconds per second of the page's run;
//  2. the page's CPU while a song plays on the menu, paced by its sound card, in percent of one
//     core, summed over every Chromium process.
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

  const live = await browser.newPage();
  await live.goto(siteUrl);
  await live.click('#start');
  await live.waitForFunction(() => window.hbTest.settings !== undefined, {timeout: 30000});
  await new Promise((resolve) => setTimeout(resolve, 2000));
  await live.keyboard.press('Enter');  // Start: the title, then the menu with its first song
  await new Promise((resolve) => setTimeout(resolve, 8000));
  const underrunsBefore = await live.evaluate(() => window.hbTest.underruns);
  const before = cpuTicksByProcess(processTree(browser.process().pid));
  const watch = Number(watchText);
  await new Promise((resolve) => setTimeout(resolve, watch * 1000));
  const after = cpuTicksByProcess(processTree(browser.process().pid));
  const ticks = ticksBetween(before, after);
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
  const underruns = await live.evaluate(() => window.hbTest.underruns) - underrunsBefore;
  console.log(`web, live, song on the menu: ${(100 * ticks / kTicksPerSecond / watch).toFixed(1)}% ` +
              `of one core over ${watch} s, all Chromium processes, ${underruns} underruns ` +
              `(${status || 'sound card running'})`);
} finally {
  await browser.close();
}

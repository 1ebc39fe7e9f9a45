// Measures the web build in headless Chromium:
//  1. run speed: the disk started and left playing its first song on the menu for SECONDS
//     emulated seconds, unpaced, in emulated seconds per second of the page's run;
//  2. start-up time, from the click to the program's first sound or picture;
//  3. the page's CPU while a song plays on the menu, paced by its sound card, in percent of one
//     core, summed over every Chromium process, for the renderer alone and for the page's own
//     thread in it (the emulated PC runs on a worker thread beside it);
//  4. the sound card's underruns in the first 10 s and 60 s after the disk starts running;
//  5. given a module in the site, the page's CPU while the module player plays it (a link to it),
//     counted as in 3.
// HB_PER_PROCESS=1 also prints each process's and thread's ticks and each thread's wake-ups.
// (bench/web_first_start.mjs measures the first start on a slow network.)
// Usage: node bench/web_speed.mjs SITE_URL SECONDS WATCH_SECONDS [MODULE_FILE_IN_SITE]
// (bench/web_speed.sh serves the site and runs the native program beside it.)
import fs from 'node:fs';
import {createRequire} from 'node:module';

const require = createRequire(new URL('../tests/web/package.json', import.meta.url));
const puppeteer = require('puppeteer-core');

const [siteUrl, secondsText, watchText, moduleName] = process.argv.slice(2);
const kTicksPerSecond = 100;
const kModuleTickRate = 50;  // the module player's ticks a second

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

// CPU ticks and wake-ups (voluntary context switches) of every thread of the processes, by
// "pid/tid", with the thread's name.
function threadTicks(pids) {
  const threads = new Map();
  for (const pid of pids) {
    let tids = [];
    try {
      tids = fs.readdirSync(`/proc/${pid}/task`);
    } catch (error) {
      continue;  // the process ended while the list was read
    }
    for (const tid of tids) {
      try {
        const stat = fs.readFileSync(`/proc/${pid}/task/${tid}/stat`, 'utf8');
        const fields = stat.split(') ')[1].split(' ');
        const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
        const status = fs.readFileSync(`/proc/${pid}/task/${tid}/status`, 'utf8');
        const wakes = Number(status.match(/^voluntary_ctxt_switches:\s*(\d+)/m)[1]);
        threads.set(`${pid}/${tid}`, {name, ticks: Number(fields[11]) + Number(fields[12]), wakes});
      } catch (error) {
        // The thread ended while the list was read.
      }
    }
  }
  return threads;
}

function processKind(pid) {
  const command = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8');
  const type = command.match(/--type=([a-z-]+)/);
  const service = command.match(/--utility-sub-type=([a-zA-Z.]+)/);
  return `${type ? type[1] : 'browser'}${service ? ` ${service[1]}` : ''}`;
}

function isRenderer(pid) {
  try {
    return fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('--type=renderer');
  } catch (error) {
    return false;
  }
}

// The CPU ticks of every Chromium process, of the renderers and of the page's threads, and each
// thread's, while `wait` runs.
async function cpuWhile(wait) {
  const root = browser.process().pid;
  const before = cpuTicksByProcess(processTree(root));
  const pageBefore = pageThreadTicks([...before.keys()]);
  const threadsBefore = threadTicks([...before.keys()]);
  await wait();
  const after = cpuTicksByProcess(processTree(root));
  const renderers = (ticks) => new Map([...ticks].filter(([pid]) => isRenderer(pid)));
  return {
    before, after, threadsBefore,
    threadsAfter: threadTicks([...after.keys()]),
    ticks: ticksBetween(before, after),
    rendererTicks: ticksBetween(renderers(before), renderers(after)),
    pageTicks: ticksBetween(pageBefore, pageThreadTicks([...after.keys()])),
  };
}

function reportCpu(what, cpu, seconds, status) {
  // HB_PER_PROCESS=1: each process's ticks, and its threads that used any.
  if (process.env.HB_PER_PROCESS) {
    for (const [pid, now] of cpu.after) {
      console.log(`  ${pid} ${processKind(pid)}: ${now - (cpu.before.get(pid) || 0)} ticks`);
      for (const [key, thread] of cpu.threadsAfter) {
        if (!key.startsWith(`${pid}/`)) continue;
        const earlier = cpu.threadsBefore.get(key) || {ticks: 0, wakes: 0};
        const ticks = thread.ticks - earlier.ticks;
        const wakesPerSecond = ((thread.wakes - earlier.wakes) / seconds).toFixed(0);
        if (ticks > 0) {
          console.log(`    ${key.split('/')[1]} ${thread.name}: ${ticks} ticks, ` +
                      `${wakesPerSecond} wake-ups a second`);
        }
      }
    }
  }
  const percent = (count) => (100 * count / kTicksPerSecond / seconds).toFixed(1);
  console.log(`web, live, ${what}: ${percent(cpu.ticks)}% of one core over ${seconds} s for ` +
              `all Chromium processes, ${percent(cpu.rendererTicks)}% for the renderer, ` +
              `${percent(cpu.pageTicks)}% for the page's thread ` +
              `(${status || 'sound card running'})`);
}

// The tests' flags by default; HB_USER_FLAGS=1 launches Chromium as a user's browser runs
// instead: its sound not muted (puppeteer mutes it unless told), the GPU process and the
// background services left on.
const userFlags = Boolean(process.env.HB_USER_FLAGS);
const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  headless: true,
  args: userFlags ?
      ['--no-sandbox', '--autoplay-policy=no-user-gesture-required'] :
      ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
       '--disable-background-networking', '--disable-component-update', '--disable-sync',
       '--autoplay-policy=no-user-gesture-required'],
  ignoreDefaultArgs: userFlags ? ['--mute-audio'] : [],
});
if (userFlags) console.log('Chromium as a user runs it: sound not muted, GPU and background services on');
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
  const watch = Number(watchText);
  const menuCpu = await cpuWhile(() => untilSecond(10 + watch));
  const lastSecond = Math.max(60, 10 + watch);
  await untilSecond(lastSecond);
  const underruns60 = await live.evaluate(() => window.hbTest.underruns);
  const status = await live.evaluate(() => document.getElementById('status').textContent);
  reportCpu('song on the menu', menuCpu, watch, status);
  console.log(`web, live, underruns: ${underruns10} in the first 10 s, ${underruns60} in the ` +
              `first ${lastSecond} s (render quanta: 1024 frames where the browser takes the page's size hint, else 128)`);
  await live.close();

  if (moduleName) {
    const player = await browser.newPage();
    await player.goto(`${siteUrl}?module=${encodeURIComponent(moduleName)}`);
    await player.click('#start');
    await player.waitForFunction((ticks) => window.hbTest.song.heardTicks > ticks,
                                 {timeout: 60000, polling: 100}, 5 * kModuleTickRate);
    const moduleCpu = await cpuWhile(() => new Promise((resolve) => setTimeout(resolve, watch * 1000)));
    const playerStatus = await player.evaluate(() => document.getElementById('status').textContent);
    reportCpu(`module ${moduleName} in the module player`, moduleCpu, watch, playerStatus);
    await player.close();
  }
} finally {
  await browser.close();
}

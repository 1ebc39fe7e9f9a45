// The visitor's own modules: dropped on the page they are listed as info describes them and play
// sample for sample as render writes them; the device switches while a song plays without
// starting it again; pause holds the time and the sound; next plays the next module; a seek lands
// where it was asked; the list comes back on the next visit and fits a phone.
//
// Usage: node modules_test.mjs SITE_URL NATIVE_PROGRAM SCRATCH_DIR CORPUS_DIR
// CORPUS_DIR is the folder of real modules; its module is left out when it is absent.
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import {
  differenceFromRender, dropFiles, Failures, launchBrowser, openWithSongSettings, pageState, toneModule,
} from './page_runner.mjs';

const kTickRate = 50;
// Seconds of each song's sound the page keeps to compare with render.
const kCaptureSeconds = 4;
// A switch is heard within this long of the choice.
const kSwitchLimitMs = 200;
const kSeekTicks = 12 * kTickRate;

const [siteUrl, native, scratchDir, corpusDir] = process.argv.slice(2);
if (!scratchDir) {
  console.error('usage: node modules_test.mjs SITE_URL NATIVE_PROGRAM SCRATCH_DIR [CORPUS_DIR]');
  process.exit(2);
}
const failures = new Failures();

// The modules dropped, in order: two built here, and one of the corpus when it is there (listed
// only); the device and rate each one is compared with render on.
const modules = [
  {name: 'first.mod', bytes: toneModule('first tune', 3), device: 'DAC-SB', rate: 16000},
  // Played after the device switch below, on the device chosen there.
  {name: 'second.mod', bytes: toneModule('second tune', 1), device: 'AdLib', rate: 16000},
];
const corpusModule = corpusDir && path.join(corpusDir, 'mk_effects', 'ode2ptk.mod');
if (corpusModule && fs.existsSync(corpusModule)) {
  modules.push({name: 'ode2ptk.mod', bytes: fs.readFileSync(corpusModule), device: 'DAC-SB',
                rate: 16000});
} else {
  console.log('skip the corpus module: the corpus is absent');
}
for (const module of modules) fs.writeFileSync(path.join(scratchDir, module.name), module.bytes);

// What info prints on its summary line for a module: title, format and duration.
function infoOf(module) {
  const text = execFileSync(native, ['info', path.join(scratchDir, module.name)]).toString();
  const field = (key) => (new RegExp(`^${key}: (.*)$`, 'm').exec(text) || [])[1];
  return {
    title: JSON.parse(field('title')).trim(),  // the page shows it trimmed
    format: field('format').replace(/^\d+ /, ''),
    duration: field('duration'),
  };
}

const song = (page) => page.evaluate(() => Object.assign({}, window.hbTest.song));

async function waitForSong(page, test, timeout = 60000, ...args) {
  await page.waitForFunction(test, {timeout, polling: 20}, ...args);
  return song(page);
}

const browser = await launchBrowser();
let page = null;
try {
  page = await browser.newPage();
  page.on('pageerror', (error) => failures.add(`page error: ${error.message}`));
  if (process.env.HB_DEBUG) page.on('console', (message) => console.log(`page: ${message.text()}`));
  const url = `${siteUrl}?capture=${kCaptureSeconds}`;
  await openWithSongSettings(page, url, 'DAC-SB', 16000);
  await page.click('#start');
  await page.waitForFunction(() => window.hbTest.running, {timeout: 30000});

  // --- Dropped: listed as info describes each module, the first plays as render writes it ---
  await dropFiles(page, modules);
  let now = await waitForSong(page, (count) => window.hbTest.song.listed?.length === count &&
                                  window.hbTest.song.heardTicks > 4.5 * 50, 90000, modules.length);
  modules.forEach((module, index) => {
    const wanted = infoOf(module);
    const listed = now.listed[index];
    if (JSON.stringify(listed && [listed.title, listed.format, listed.duration]) !==
        JSON.stringify([wanted.title, wanted.format, wanted.duration])) {
      failures.add(`${module.name} listed as ${JSON.stringify(listed)}, info says ` +
                   `${JSON.stringify(wanted)}`);
    }
  });
  await comparePlayed(page, modules[0], now);

  // --- A device switch: heard within the limit, the song going on from where it was ---
  const before = await page.evaluate(() => {
    const asked = performance.now();
    window.hbTest.song.askedMs = asked;
    const select = document.getElementById('song-device');
    select.value = 'AdLib';
    select.dispatchEvent(new Event('change'));
    return Object.assign({}, window.hbTest.song);
  });
  now = await waitForSong(page, () => /^adlib$/i.test(window.hbTest.song.device) &&
                                      window.hbTest.soundStartedMs !== null);
  const heardAfterMs = await page.evaluate(() => window.hbTest.soundStartedMs);
  const switchMs = heardAfterMs - now.askedMs;
  const shownAt = await page.$eval('#device', (element) => element.textContent);
  if (switchMs > kSwitchLimitMs) {
    failures.add(`the device switch took ${switchMs.toFixed(0)} ms to be heard`);
  } else if (now.index !== 0 || now.heardTicks + 5 < before.heardTicks || !/adlib/i.test(shownAt)) {
    failures.add(`the switch started the song again or elsewhere: ${before.heardTicks} ticks ` +
                 `before, ${now.heardTicks} after, song ${now.index}, shown "${shownAt}"`);
  } else {
    console.log(`ok   device switch heard after ${switchMs.toFixed(0)} ms, at tick ` +
                `${now.heardTicks} (${before.heardTicks} before)`);
  }

  // --- Pause holds the time and the sound; play goes on from there ---
  await page.click('#song-play-pause');
  await new Promise((resolve) => setTimeout(resolve, 400));
  const paused = await song(page);
  const pausedText = await page.$eval('#song-time', (element) => element.textContent);
  await new Promise((resolve) => setTimeout(resolve, 1000));
  const stillPaused = await song(page);
  const stillText = await page.$eval('#song-time', (element) => element.textContent);
  if (!paused.paused || stillPaused.heardTicks !== paused.heardTicks || stillText !== pausedText ||
      stillPaused.queuedFrames !== paused.queuedFrames) {
    failures.add(`pause did not hold: ${JSON.stringify([paused, stillPaused, pausedText, stillText])}`);
  } else {
    console.log(`ok   paused at ${pausedText}, held for a second`);
  }
  await page.click('#song-play-pause');
  now = await waitForSong(page, (ticks) => window.hbTest.song.heardTicks > ticks + 25, 10000,
                          paused.heardTicks);
  if (now.index !== 0) failures.add(`play after pause moved to song ${now.index}`);

  // --- A seek lands at the asked time ---
  await page.evaluate((ticks) => {
    const bar = document.getElementById('song-position');
    bar.value = String(ticks);
    bar.dispatchEvent(new Event('change'));
  }, kSeekTicks);
  now = await waitForSong(page, (ticks) => Math.abs(window.hbTest.song.heardTicks - ticks) <= 10,
                          20000, kSeekTicks);
  const seekText = await page.$eval('#song-time', (element) => element.textContent);
  if (!seekText.startsWith('0:12 / 0:23')) {
    failures.add(`after the seek to 0:12 the time shows ${seekText}`);
  } else {
    console.log(`ok   seek landed at tick ${now.heardTicks}: ${seekText}`);
  }

  // --- Next: the next module plays, named in the tab's title ---
  await page.click('#song-next');
  now = await waitForSong(page, () => window.hbTest.song.index === 1 &&
                                      window.hbTest.song.heardTicks > 50);
  const title = await page.title();
  if (!title.startsWith(modules[1].bytes.toString('latin1', 0, 11))) {
    failures.add(`the tab's title is "${title}" for the next song`);
  } else {
    console.log(`ok   next plays ${now.name}, the tab says "${title}"`);
  }
  await waitForSong(page, () => window.hbTest.song.heardTicks > 4.5 * 50, 30000);
  await comparePlayed(page, modules[1]);

  // --- The list comes back on the next visit ---
  await page.reload({waitUntil: 'load'});
  now = await waitForSong(page, (count) => window.hbTest.song.listed?.length === count, 10000,
                          modules.length);
  const names = now.listed.map((entry) => entry.title);
  if (JSON.stringify(names) !== JSON.stringify(modules.map((module) => infoOf(module).title))) {
    failures.add(`the list came back as ${JSON.stringify(names)}`);
  } else {
    console.log(`ok   the list of ${names.length} came back on the next visit`);
  }

  // --- On a 360x640 phone the list and its controls fit the width ---
  await page.setViewport({width: 360, height: 640, isMobile: true, hasTouch: true});
  const overflowPx = await page.evaluate(
      () => document.documentElement.scrollWidth - document.documentElement.clientWidth);
  if (overflowPx > 0) {
    failures.add(`on a 360 px phone the page with the list scrolls ${overflowPx} px sideways`);
  } else {
    console.log('ok   the list fits a 360 px phone');
  }
} catch (error) {
  const state = await pageState(page);
  failures.add(`${error.message}; the page: ${JSON.stringify(state)}`);
} finally {
  await browser.close();
}
process.exit(failures.finish('the page plays, switches, pauses, seeks and keeps your modules'));

// The page's first seconds of the song against render's, sample for sample.
async function comparePlayed(page, module) {
  const problem = await differenceFromRender(page, native, path.join(scratchDir, module.name),
                                             module.device, module.rate, kCaptureSeconds);
  const where = `${module.name} on ${module.device} at ${module.rate} Hz`;
  if (problem) {
    failures.add(`${where}: ${problem}`);
  } else {
    console.log(`ok   ${where}: the first ${kCaptureSeconds} s equal render's, sample for sample`);
  }
}

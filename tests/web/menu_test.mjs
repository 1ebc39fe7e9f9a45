// The disk by touch and by name, on a phone: a tap on a menu title plays that song (the third
// title, then one in the other column), the song line, the tab and the lock screen name the song
// as the menu does, and a run that ends with the program's message shows that message.
//
// Usage: node menu_test.mjs SITE_URL
import {Failures, launchBrowser, runPage} from './page_runner.mjs';

const [siteUrl] = process.argv.slice(2);
if (!siteUrl) {
  console.error('usage: node menu_test.mjs SITE_URL');
  process.exit(2);
}
const failures = new Failures();

const kPhone = {width: 360, height: 640, isMobile: true, hasTouch: true, deviceScaleFactor: 2};
// The default disk's menu: where item k's title starts on the 320x200 picture, and its text.
const kTitleLeft = {3: 30, 5: 30, 7: 178};
const kTitleTop = {3: 90, 5: 130, 7: 70};
const kTitles = {3: 'Area Three', 5: 'In Game', 7: 'Anarchy Menu'};
const kTitleWidthPx = 128;
const kTitleHeightPx = 16;

// What the page says plays: the song line, the tab's title and the lock screen's title.
async function namedSong(page) {
  return page.evaluate(() => ({
    line: document.getElementById('song-title').textContent,
    tab: document.title,
    lockScreen: navigator.mediaSession?.metadata?.title ?? null,
  }));
}

async function checkNamed(page, item) {
  const want = kTitles[item];
  try {
    await page.waitForFunction((title) => window.hbTest.nowPlaying?.title === title,
                               {timeout: 20000}, want);
  } catch (error) {
    const shown = await page.evaluate(() => window.hbTest.nowPlaying);
    failures.add(`item ${item}: the page names ${JSON.stringify(shown)}, not "${want}"`);
    return;
  }
  const named = await namedSong(page);
  if (named.line !== want || !named.tab.startsWith(want) ||
      (named.lockScreen !== null && named.lockScreen !== want)) {
    failures.add(`item ${item}: named ${JSON.stringify(named)}, not "${want}"`);
  } else {
    console.log(`ok   item ${item}: "${want}" on the song line, the tab and the lock screen`);
  }
}

async function tapTitle(page, item) {
  const box = await (await page.$('#display')).boundingBox();
  const x = (kTitleLeft[item] + kTitleWidthPx / 2) / 320;
  const y = (kTitleTop[item] + kTitleHeightPx / 2) / 200;
  await page.touchscreen.tap(box.x + x * box.width, box.y + y * box.height);
}

const browser = await launchBrowser();
try {
  const page = await browser.newPage();
  page.on('pageerror', (error) => failures.add(`page error: ${error.message}`));
  await page.setViewport(kPhone);
  // The intro and the dialog are skipped: the menu with its first song, item 5's.
  await page.goto(`${siteUrl}?skip=1`, {waitUntil: 'load'});
  await page.click('#start');
  await checkNamed(page, 5);
  await page.waitForFunction(() => document.getElementById('display').width === 320,
                             {timeout: 10000});
  for (const item of [3, 7]) {
    await tapTitle(page, item);
    await checkNamed(page, item);
  }
  await page.close();

  // Too little free memory: the program says so, and so does the page.
  const ended = await runPage(browser, `${siteUrl}?memory=100000`, failures.add.bind(failures));
  if (ended.exitCode !== 1 || !/More free memory is needed/.test(ended.message) ||
      !ended.shownMessage.includes(ended.message)) {
    failures.add(`the memory failure ended with ${ended.exitCode} and the message ` +
                 `${JSON.stringify(ended.message)} (shown: ${JSON.stringify(ended.shownMessage)})`);
  } else {
    console.log(`ok   the memory failure shows ${JSON.stringify(ended.message)}`);
  }
} catch (error) {
  failures.add(error.message);
} finally {
  await browser.close();
}
process.exit(failures.finish('a tap plays the title tapped, and the page names songs as the menu does'));

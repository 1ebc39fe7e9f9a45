// The page on a phone (Chromium's phone emulation, touch, 360x640), used by touch alone: the page
// fits without sideways scrolling, the picture fills the width before the start, on the intro
// and on the menu; a tap starts and a tap is Enter; a swipe down then up changes the picture and
// brings it back pixel for pixel; the Esc button and the key pad reach the hidden screen and
// leave it. The picture's size is also checked at other window sizes (a phone held sideways
// has its key row beside the picture, on screen), the volume slider is kept across visits, full
// screen carries Esc and the key pad, focus rings stand out 3:1 and the maskable icons keep the
// picture inside the mask's safe circle.
//
// Usage: node touch_test.mjs SITE_URL NATIVE_SHOTS_DIR
// NATIVE_SHOTS_DIR holds hidden.png, the native tour's shot of the hidden screen.
import fs from 'node:fs';
import path from 'node:path';
import {PNG} from 'pngjs';

import {Failures, launchBrowser} from './page_runner.mjs';

const [siteUrl, nativeShotsDir] = process.argv.slice(2);
if (!nativeShotsDir) {
  console.error('usage: node touch_test.mjs SITE_URL NATIVE_SHOTS_DIR');
  process.exit(2);
}
const failures = new Failures();
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const kPhone = {width: 360, height: 640, isMobile: true, hasTouch: true, deviceScaleFactor: 2};
// A tap waits this long for a second tap before it counts as Enter.
const kTapSettleMs = 600;
// Window sizes the page must fit, with the picture's widths (CSS pixels) at each: the blank
// picture before the start (720 wide) and the menu (320 wide, 1.125 times at 360).
const kWindows = [
  {width: 320, height: 568, isMobile: true, hasTouch: true},
  {width: 360, height: 640, isMobile: true, hasTouch: true},
  {width: 640, height: 360, isMobile: true, hasTouch: true},
  {width: 768, height: 1024, isMobile: true, hasTouch: true},
  {width: 1280, height: 800},
];

// How the page lies out now: sideways overflow and the picture's box.
async function layout(page) {
  return page.evaluate(() => {
    const box = document.getElementById('display').getBoundingClientRect();
    const keyRow = document.getElementById('key-row').getBoundingClientRect();
    return {
      keyRowLeft: keyRow.left,
      keyRowBottom: keyRow.bottom,
      overflowPx: document.documentElement.scrollWidth - document.documentElement.clientWidth,
      windowWidth: document.documentElement.clientWidth,
      windowHeight: window.innerHeight,
      pictureWidth: box.width,
      pictureHeight: box.height,
      canvasWidth: document.getElementById('display').width,
    };
  });
}

function checkFits(where, shape) {
  if (shape.overflowPx > 0) failures.add(`${where}: the page scrolls ${shape.overflowPx} px sideways`);
  if (shape.pictureWidth < 0.9 * shape.windowWidth) {
    failures.add(`${where}: the picture is ${shape.pictureWidth} of ${shape.windowWidth} px wide`);
  }
}

// The largest 4:3 picture that fits the window, less one line under it, is at most a tenth
// larger than the one shown; and the shown one fits. A phone held sideways has the key row
// beside the picture instead, on screen.
function checkLargest(where, shape, sideways) {
  const aspectWidth = shape.canvasWidth;
  const aspectHeight = (aspectWidth * 3) / 4;
  let largest = Math.min(shape.windowWidth / aspectWidth, (shape.windowHeight - 48) / aspectHeight);
  if (sideways) {
    largest = Math.min(shape.keyRowLeft / aspectWidth, shape.windowHeight / aspectHeight);
    if (shape.keyRowBottom > shape.windowHeight) {
      failures.add(`${where}: the key row ends ${shape.keyRowBottom} px down, below the window`);
    }
  }
  const shown = shape.pictureWidth / aspectWidth;
  if (shown > largest + 1e-6 || shown < 0.9 * largest) {
    failures.add(`${where}: the picture is ${shape.pictureWidth}x${shape.pictureHeight} in a ` +
                 `${shape.windowWidth}x${shape.windowHeight} window`);
  }
  if (shape.overflowPx > 0) failures.add(`${where}: the page scrolls ${shape.overflowPx} px sideways`);
}

async function picturePixels(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById('display');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    return {width: canvas.width, height: canvas.height, rgba: Array.from(data)};
  });
}

function differentPixels(a, b) {
  if (a.width !== b.width || a.height !== b.height) return Infinity;
  let different = 0;
  for (let i = 0; i < a.rgba.length; i += 4) {
    different += a.rgba[i] !== b.rgba[i] || a.rgba[i + 1] !== b.rgba[i + 1] ||
        a.rgba[i + 2] !== b.rgba[i + 2];
  }
  return different;
}

function readPng(file) {
  const png = PNG.sync.read(fs.readFileSync(file));
  return {width: png.width, height: png.height, rgba: Array.from(png.data)};
}

async function tapElement(page, selector) {
  const box = await (await page.$(selector)).boundingBox();
  if (!box) throw new Error(`${selector} is not shown`);
  await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
}

async function tapPicture(page) {
  await tapElement(page, '#display');
  await pause(kTapSettleMs);
}

async function swipePicture(page, dy) {
  const box = await (await page.$('#display')).boundingBox();
  const x = box.x + box.width / 2;
  const y = box.y + box.height / 2 - dy / 2;
  await page.touchscreen.touchStart(x, y);
  await page.touchscreen.touchMove(x, y + dy / 2);
  await page.touchscreen.touchMove(x, y + dy);
  await page.touchscreen.touchEnd();
}

// sRGB contrast ratio of two colours given as [r, g, b] in 0..255.
function contrast(a, b) {
  const luminance = (rgb) => {
    const [r, g, bl] = rgb.map((c) => {
      const v = c / 255;
      return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * bl;
  };
  const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (light + 0.05) / (dark + 0.05);
}

// Every focus ring the style sheet draws, against the page's black.
async function checkFocusRings(page) {
  const rings = await page.evaluate(() => {
    const found = [];
    for (const sheet of document.styleSheets) {
      for (const rule of sheet.cssRules) {
        if (rule.selectorText?.includes(':focus-visible')) {
          const probe = document.createElement('div');
          probe.style.color = rule.style.outlineColor;
          document.body.append(probe);
          found.push({selector: rule.selectorText, colour: getComputedStyle(probe).color});
          probe.remove();
        }
      }
    }
    return found;
  });
  if (rings.length === 0) failures.add('no focus ring in the style sheet');
  for (const ring of rings) {
    const rgb = ring.colour.match(/\d+/g).slice(0, 3).map(Number);
    const ratio = contrast(rgb, [0, 0, 0]);
    if (ratio < 3) failures.add(`${ring.selector}: a focus ring of ${ratio.toFixed(1)}:1`);
  }
}

// The maskable icons hold the picture inside the circle of 80% of the square, which every mask
// leaves, and show something there.
async function checkMaskableIcons() {
  const manifest = await (await fetch(`${siteUrl}manifest.webmanifest`)).json();
  const icons = manifest.icons.filter((icon) => icon.purpose === 'maskable');
  if (icons.length === 0) failures.add('no maskable icon in the manifest');
  for (const icon of icons) {
    const png = PNG.sync.read(Buffer.from(await (await fetch(`${siteUrl}${icon.src}`)).arrayBuffer()));
    const radius = 0.4 * png.width;
    let outside = 0;
    let shown = 0;
    for (let y = 0; y < png.height; ++y) {
      for (let x = 0; x < png.width; ++x) {
        const at = (y * png.width + x) * 4;
        if (png.data[at] + png.data[at + 1] + png.data[at + 2] === 0) continue;
        ++shown;
        if (Math.hypot(x + 0.5 - png.width / 2, y + 0.5 - png.height / 2) > radius) ++outside;
      }
    }
    if (shown === 0 || outside > 0) {
      failures.add(`${icon.src}: ${shown} pixels shown, ${outside} outside the safe circle`);
    }
  }
}

// Full screen carries Esc and the key pad: the buttons on screen inside the full-screen element,
// the key pad with them.
async function checkFullScreenKeys(page) {
  await page.click('#fullscreen');
  await page.waitForFunction(() => document.fullscreenElement !== null, {timeout: 5000});
  await pause(300);
  const shown = await page.evaluate(() => ['key-esc', 'keypad-toggle', 'keypad'].map((id) => {
    const element = document.getElementById(id);
    const box = element.getBoundingClientRect();
    const onScreen = id === 'keypad' || (box.height > 0 && box.top >= 0 &&
                                         box.bottom <= window.innerHeight + 1);
    return {id, inside: onScreen && document.fullscreenElement.contains(element)};
  }));
  for (const {id, inside} of shown) {
    if (!inside) failures.add(`in full screen, #${id} is not on screen`);
  }
  await page.evaluate(() => document.exitFullscreen());
  await page.waitForFunction(() => document.fullscreenElement === null, {timeout: 5000});
}

const browser = await launchBrowser();
try {
  const page = await browser.newPage();
  page.on('pageerror', (error) => failures.add(`page error: ${error.message}`));
  await page.setViewport(kPhone);
  await page.goto(siteUrl, {waitUntil: 'load'});

  // Every window size, before the start.
  for (const size of kWindows) {
    await page.setViewport(size);
    await pause(100);
    const sideways = size.isMobile && size.width > size.height && size.height <= 480;
    checkLargest(`before the start at ${size.width}x${size.height}`, await layout(page), sideways);
  }
  await page.setViewport(kPhone);
  await pause(100);
  checkFits('before the start', await layout(page));

  // The volume is a labelled slider, kept across visits.
  const volume = await page.evaluate(() => {
    const slider = document.getElementById('volume');
    return {type: slider.type, label: slider.labels[0]?.textContent.trim()};
  });
  if (volume.type !== 'range' || volume.label !== 'Volume') {
    failures.add(`no volume slider labelled Volume: ${JSON.stringify(volume)}`);
  }
  await page.$eval('#volume', (slider) => {
    slider.value = '35';
    slider.dispatchEvent(new Event('input', {bubbles: true}));
  });
  await page.reload({waitUntil: 'load'});
  const keptVolume = await page.$eval('#volume', (slider) => slider.value);
  if (keptVolume !== '35') failures.add(`the volume came back as ${keptVolume}, not 35`);

  for (const selector of ['#key-esc', '#keypad-toggle', '#volume']) {
    const shown = await page.$eval(selector, (element) => element.checkVisibility());
    if (!shown) failures.add(`${selector} is not visible`);
  }
  await checkFocusRings(page);
  await checkMaskableIcons();
  await checkFullScreenKeys(page);

  // A tap starts; the intro (the setup dialog) fits.
  await tapElement(page, '#start');
  await page.waitForFunction(() => window.hbTest.running, {timeout: 30000});
  await pause(1500);
  const intro = await layout(page);
  if (intro.canvasWidth !== 720) failures.add(`the intro is ${intro.canvasWidth} wide, not 720`);
  checkFits('on the intro', intro);
  // Two fingers zoom the text screen; the graphics screens keep every touch (checked below).
  const zoom = () => page.$eval('#display', (element) => getComputedStyle(element).touchAction);
  if (await zoom() !== 'pinch-zoom') failures.add(`the intro cannot be zoomed: ${await zoom()}`);

  // A tap on the picture is Enter: Start, the title, then the menu.
  await tapPicture(page);
  await page.waitForFunction(() => document.getElementById('display').width === 320,
                             {timeout: 15000});
  await pause(9000);
  const menuShape = await layout(page);
  checkFits('on the menu', menuShape);
  if (await zoom() !== 'none') failures.add(`the menu leaves touches to the browser: ${await zoom()}`);
  const nowPlaying = await page.evaluate(() => window.hbTest.nowPlaying);
  if (!nowPlaying || !nowPlaying.title || !nowPlaying.device) {
    failures.add(`the page does not say what plays: ${JSON.stringify(nowPlaying)}`);
  }

  // The cursor starts at the foot of its column: a swipe up first, then a swipe down moves it
  // and a swipe up brings the picture back exactly.
  const first = await picturePixels(page);
  await swipePicture(page, -80);
  await pause(1000);
  const menu = await picturePixels(page);
  if (differentPixels(first, menu) === 0) failures.add('a swipe up did not change the picture');
  await swipePicture(page, 80);
  await pause(1000);
  const moved = await picturePixels(page);
  await swipePicture(page, -80);
  await pause(1000);
  const back = await picturePixels(page);
  if (differentPixels(menu, moved) === 0) failures.add('a swipe down did not change the picture');
  const backDifferent = differentPixels(menu, back);
  if (backDifferent !== 0) failures.add(`after a swipe up, ${backDifferent} pixels differ`);

  // W, I, Z on the key pad: the hidden screen, as the native program shows it.
  await tapElement(page, '#keypad-toggle');
  // The page's thread may be busy with the emulated PC for a moment under load.
  await page.waitForFunction(() => !document.getElementById('keypad').hidden, {timeout: 5000});
  for (const letter of ['w', 'i', 'z']) {
    await tapElement(page, `#keypad button[data-key="${letter}"]`);
    await pause(150);
  }
  await pause(7000);
  const hidden = await picturePixels(page);
  const hiddenDifferent =
      differentPixels(hidden, readPng(path.join(nativeShotsDir, 'hidden.png')));
  if (hiddenDifferent !== 0) {
    failures.add(`the key pad did not reach the hidden screen: ${hiddenDifferent} pixels differ`);
  }

  // The Esc button leaves it: the menu again, without the mark of a playing item.
  await tapElement(page, '#key-esc');
  await pause(5000);
  const left = await picturePixels(page);
  const leftDifferent = differentPixels(left, back);
  if (leftDifferent === 0 || leftDifferent > 0.02 * left.width * left.height) {
    failures.add(`Esc did not bring the menu back: ${leftDifferent} pixels differ from it`);
  }
} catch (error) {
  failures.add(error.message);
} finally {
  await browser.close();
}
process.exit(failures.finish('the page fits a phone and works by touch alone'));

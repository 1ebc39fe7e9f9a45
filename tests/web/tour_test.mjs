// Runs the disk's web page in headless Chromium with the native headless tour's key script and
// compares what the page made with what the native program made on the same script: every shot
// pixel for pixel, and the first seconds of sound sample for sample.
//
// Usage: node tour_test.mjs URL NATIVE_SHOTS_DIR NATIVE_WAV SECONDS
// URL is the page with ?keys=...&capture=SECONDS. Exit status 0 when everything matches.
import fs from 'node:fs';
import path from 'node:path';
import {PNG} from 'pngjs';

import {Failures, launchBrowser, readWavSamples, runPage} from './page_runner.mjs';

const kRateHz = 48000;

const [url, nativeShotsDir, nativeWav, secondsText] = process.argv.slice(2);
if (!secondsText) {
  console.error('usage: node tour_test.mjs URL NATIVE_SHOTS_DIR NATIVE_WAV SECONDS');
  process.exit(2);
}
const seconds = Number(secondsText);
const failures = new Failures();
const fail = (text) => failures.add(text);

function decodePng(bytes) {
  return PNG.sync.read(bytes);
}

function comparePictures(name, pageBytes, nativeBytes) {
  const page = decodePng(pageBytes);
  const native = decodePng(nativeBytes);
  if (page.width !== native.width || page.height !== native.height) {
    fail(`${name}: the page's picture is ${page.width}x${page.height}, ` +
         `the native one ${native.width}x${native.height}`);
    return;
  }
  // pngjs gives RGBA for both, whatever their colour type.
  let different = 0;
  for (let i = 0; i < page.data.length; i += 4) {
    if (page.data[i] !== native.data[i] || page.data[i + 1] !== native.data[i + 1] ||
        page.data[i + 2] !== native.data[i + 2]) {
      ++different;
    }
  }
  if (different > 0) {
    fail(`${name}: ${different} of ${page.width * page.height} pixels differ`);
  } else {
    console.log(`ok   ${name}: ${page.width}x${page.height}, every pixel equal`);
  }
}

function compareSound(pageSamples, nativeSamples) {
  const wanted = Math.round(seconds * kRateHz) * 2;
  if (pageSamples.length < wanted || nativeSamples.length < wanted) {
    fail(`sound: ${pageSamples.length / 2} frames from the page and ` +
         `${nativeSamples.length / 2} from the native run, ${wanted / 2} wanted`);
    return;
  }
  let different = 0;
  let first = -1;
  let sumPP = 0;
  let sumNN = 0;
  let sumPN = 0;
  let loud = 0;
  for (let i = 0; i < wanted; ++i) {
    const p = pageSamples[i];
    const n = nativeSamples[i];
    if (p !== n) {
      ++different;
      if (first < 0) first = i;
    }
    sumPP += p * p;
    sumNN += n * n;
    sumPN += p * n;
    loud = Math.max(loud, Math.abs(n));
  }
  const correlation = sumPN / Math.sqrt(sumPP * sumNN || 1);
  const summary = `${wanted / 2} frames, peak ${loud}, correlation ${correlation.toFixed(6)}`;
  if (loud < 1000) {
    fail(`sound: the native run is nearly silent in its first ${seconds} s (${summary})`);
  } else if (different > 0) {
    fail(`sound: ${different} samples differ, the first at frame ${Math.floor(first / 2)} ` +
         `(${summary})`);
  } else {
    console.log(`ok   sound: ${summary}, every sample equal`);
  }
}

const browser = await launchBrowser();
try {
  const result = await runPage(browser, url, (text) => failures.add(text));
  console.log(`the page ran ${result.emulatedSeconds.toFixed(1)} emulated s in ` +
              `${result.runSeconds.toFixed(1)} s (${result.status || 'sound card running'})`);
  if (result.exitCode !== 0) failures.add(`the page's run ended with exit code ${result.exitCode}`);

  const nativeShots = fs.readdirSync(nativeShotsDir).filter((file) => file.endsWith('.png'));
  if (nativeShots.length === 0) failures.add('the native run took no shots');
  for (const file of nativeShots.sort()) {
    const dataUrl = result.shots[file];
    if (!dataUrl) {
      failures.add(`${file}: the page took no such shot`);
      continue;
    }
    const pageBytes = Buffer.from(dataUrl.slice(dataUrl.indexOf(',') + 1), 'base64');
    comparePictures(file, pageBytes, fs.readFileSync(path.join(nativeShotsDir, file)));
  }
  for (const file of Object.keys(result.shots)) {
    if (!nativeShots.includes(file)) failures.add(`${file}: a shot the native run did not take`);
  }
  compareSound(result.sound, readWavSamples(nativeWav));
} finally {
  await browser.close();
}
process.exit(failures.finish('the page equals the native run'));

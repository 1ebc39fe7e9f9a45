// Every device of the page's setup dialog, chosen with the keys a user would press, plays the
// first song audibly; a saved choice is there again on the next visit.
//
// Usage: node devices_test.mjs SITE_URL NATIVE_DIR
// SITE_URL serves the page, and the key scripts are written next to it by the caller as
// device-0.keys .. device-13.keys and revisit.keys; NATIVE_DIR holds device-N.wav, the native
// program's sound on the same scripts (see run.sh).
import path from 'node:path';

import {Failures, launchBrowser, readWavSamples, runPage} from './page_runner.mjs';

const kRateHz = 48000;
const kDeviceNames = [
  'Speaker', 'AdLib', 'DAC-Mono', 'SBlaster-Mono', 'DMA-SB-Mono', 'DAC-Stereo', 'Mix-DAC-Stereo',
  'Mix2-DAC-Stereo', 'DAC-SB', 'Mix-DAC-SB', 'Mix2-DAC-SB', 'DMA-SB-Stereo', 'Mix-DMA-SB-Stereo',
  'Mix2-DMA-SB-Stereo',
];
// The song starts during the title's fade, a few seconds after Start; its sound is judged after.
const kCaptureSeconds = 12;
const kJudgedFromSeconds = 7;

const [siteUrl, nativeDir] = process.argv.slice(2);
if (!nativeDir) {
  console.error('usage: node devices_test.mjs SITE_URL NATIVE_DIR');
  process.exit(2);
}
const failures = new Failures();

// Loudness of each side over the judged stretch, in 16-bit steps.
function loudness(samples) {
  const from = kJudgedFromSeconds * kRateHz * 2;
  const sums = [0, 0];
  let count = 0;
  for (let i = from; i + 1 < samples.length; i += 2) {
    sums[0] += samples[i] * samples[i];
    sums[1] += samples[i + 1] * samples[i + 1];
    ++count;
  }
  return sums.map((sum) => Math.sqrt(sum / Math.max(count, 1)));
}

// Frames where the page's sound differs from the native run's, over the captured stretch.
function differingFrames(pageSamples, nativeSamples) {
  const count = kCaptureSeconds * kRateHz * 2;
  if (pageSamples.length < count || nativeSamples.length < count) return kCaptureSeconds * kRateHz;
  let different = 0;
  for (let i = 0; i < count; i += 2) {
    different += pageSamples[i] !== nativeSamples[i] || pageSamples[i + 1] !== nativeSamples[i + 1];
  }
  return different;
}

function runUrl(script, extra = '') {
  return `${siteUrl}?keys=${script}&paced=0&capture=${kCaptureSeconds}` +
      `&until=${kCaptureSeconds}${extra}`;
}

const browser = await launchBrowser();
try {
  for (let item = 0; item < kDeviceNames.length; ++item) {
    const name = kDeviceNames[item];
    const result = await runPage(browser, runUrl(`device-${item}.keys`), failures.add.bind(failures));
    const [left, right] = loudness(result.sound);
    const shown = result.shots['chosen.png'] !== undefined;
    const summary = `loudness ${left.toFixed(0)} left, ${right.toFixed(0)} right`;
    const native = readWavSamples(path.join(nativeDir, `device-${item}.wav`));
    const different = differingFrames(result.sound, native);
    if (result.exitCode !== 0 || !shown) {
      failures.add(`${name}: the run ended with ${result.exitCode}, chosen shot ${shown}`);
    } else if (Math.max(left, right) < 100) {
      failures.add(`${name}: not audible (${summary})`);
    } else if (different > 0) {
      failures.add(`${name}: ${different} frames differ from the native run (${summary})`);
    } else {
      console.log(`ok   ${name}: ${summary}, the native run's sound`);
    }
  }

  // The last run saved its choice; a new visit finds it in the browser's storage.
  const revisit = await runPage(browser, runUrl('revisit.keys'), failures.add.bind(failures));
  const [left, right] = loudness(revisit.sound);
  const stored = JSON.parse(revisit.stored || '{}');
  const bytes = stored.configBytes ? Buffer.from(stored.configBytes, 'base64').toString() : '';
  if (revisit.restoredConfig === null || !bytes.includes(kDeviceNames.at(-1))) {
    failures.add(`the saved configuration did not come back (${revisit.restoredConfig}, ` +
                 `${JSON.stringify(bytes)})`);
  } else if (Math.max(left, right) < 100) {
    failures.add(`the revisit's song is not audible`);
  } else {
    console.log(`ok   revisit: ${revisit.restoredConfig} holds ${JSON.stringify(bytes)}, ` +
                `the song plays`);
  }
} finally {
  await browser.close();
}
process.exit(failures.finish('every device plays in the page'));

// Links to share: ?song=3&device=...&rate=...&skip=1 opens the disk on the menu's third song with
// that device and rate chosen in the setup dialog (and not saved), sounding sample for sample as
// the native program does with the same keys; a link the disk cannot follow ends with a message
// saying why.
//
// Usage: node link_test.mjs SITE_URL NATIVE_WAV
// NATIVE_WAV: the native run's sound with link.keys (see run.sh), 14 emulated seconds.
import {Failures, launchBrowser, readWavSamples, runPage} from './page_runner.mjs';

const [siteUrl, nativeWav] = process.argv.slice(2);
if (!nativeWav) {
  console.error('usage: node link_test.mjs SITE_URL NATIVE_WAV');
  process.exit(2);
}
const failures = new Failures();
const kSeconds = 14;
const kRateHz = 48000;

function differingFrames(pageSamples, nativeSamples) {
  const count = kSeconds * kRateHz * 2;
  if (pageSamples.length < count || nativeSamples.length < count) return kSeconds * kRateHz;
  let different = 0;
  for (let i = 0; i < count; i += 2) {
    different += pageSamples[i] !== nativeSamples[i] || pageSamples[i + 1] !== nativeSamples[i + 1];
  }
  return different;
}

const browser = await launchBrowser();
try {
  const opened = await runPage(
      browser, `${siteUrl}?song=3&device=adlib%20fm&rate=16000&skip=1&capture=${kSeconds}&until=${kSeconds}`,
      failures.add.bind(failures));
  const different = differingFrames(opened.sound, readWavSamples(nativeWav));
  const stored = JSON.parse(opened.stored || '{}');
  if (opened.exitCode !== 0) {
    failures.add(`the link's run ended with ${opened.exitCode}: ${opened.message}`);
  } else if (different > 0) {
    failures.add(`the link's sound: ${different} frames differ from the native run's`);
  } else if (stored.configBytes) {
    failures.add(`the link's choice was saved: ${Buffer.from(stored.configBytes, 'base64')}`);
  } else {
    console.log('ok   ?song=3&device=adlib fm&rate=16000&skip=1 plays as the keys do natively');
  }

  // Links the disk cannot follow.
  const refused = [
    ['?device=nonesuch', /device.*Speaker/s],
    ['?device=adlib&rate=15000', /15000 Hz.*8000, 10000/s],
    ['?song=9', /songs 1 to 8/],
  ];
  for (const [query, reason] of refused) {
    const result = await runPage(browser, `${siteUrl}${query}`, () => {});
    if (result.exitCode !== 2 || !reason.test(result.shownMessage)) {
      failures.add(`${query}: ended with ${result.exitCode}, shown ${JSON.stringify(result.shownMessage)}`);
    } else {
      console.log(`ok   ${query}: ${result.shownMessage}`);
    }
  }
} catch (error) {
  failures.add(error.message);
} finally {
  await browser.close();
}
process.exit(failures.finish('links open the disk on their song, device and rate, or say why not'));

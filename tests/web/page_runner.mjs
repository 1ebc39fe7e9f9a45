// Headless Chromium with the disk's page: start it, wait for the run to end, read back what the
// page kept for tests (window.hbTest).
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import puppeteer from 'puppeteer-core';

const kRunTimeoutMs = 240000;
const kRateHz = 48000;

// Where the module player's page was when a test failed, for the failure's message.
export async function pageState(page) {
  return page && page.evaluate(() => ({
    song: window.hbTest.song,
    status: document.getElementById('status').textContent,
    message: window.hbTest.message,
  })).catch(() => null);
}

export async function launchBrowser() {
  return puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: [
      '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--autoplay-policy=no-user-gesture-required',
    ],
  });
}

// Opens `url` with the module player's saved device and rate and an empty list of modules.
export async function openWithSongSettings(page, url, device, rate) {
  await page.goto(url, {waitUntil: 'load'});
  await page.evaluate((device, rate) => {
    localStorage.setItem('harpsbells', JSON.stringify({songDevice: device, songRate: rate}));
    indexedDB.deleteDatabase('harpsbells-modules');
  }, device, rate);
  await page.goto(url, {waitUntil: 'load'});
}

// Drops files ({name, bytes} with a Buffer) on the page as a visitor would.
export async function dropFiles(page, files) {
  await page.evaluate((files) => {
    const transfer = new DataTransfer();
    for (const {name, base64} of files) {
      const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
      transfer.items.add(new File([bytes], name));
    }
    document.dispatchEvent(new DragEvent('drop', {dataTransfer: transfer, bubbles: true}));
  }, files.map(({name, bytes}) => ({name, base64: bytes.toString('base64')})));
}

// Opens `url`, clicks to start, and returns the run's result once it has ended.
export async function runPage(browser, url, onProblem) {
  const page = await browser.newPage();
  page.on('console', (message) => {
    if (message.type() === 'error') onProblem(`page console: ${message.text()}`);
  });
  page.on('pageerror', (error) => onProblem(`page error: ${error.message}`));
  await page.goto(url, {waitUntil: 'load'});
  await page.click('#start');
  await page.waitForFunction(() => window.hbTest.exitCode !== null,
                             {timeout: kRunTimeoutMs, polling: 200});
  const result = await page.evaluate(() => {
    const bytes = new Uint8Array(window.hbTest.sound.buffer);
    let text = '';
    for (let i = 0; i < bytes.length; i += 32768) {
      text += String.fromCharCode(...bytes.subarray(i, i + 32768));
    }
    return {
      exitCode: window.hbTest.exitCode,
      shots: window.hbTest.shots,
      sound: btoa(text),
      emulatedSeconds: window.hbTest.emulatedSeconds,
      runSeconds: window.hbTest.runSeconds,
      restoredConfig: window.hbTest.restoredConfig,
      stored: localStorage.getItem('harpsbells'),
      status: document.getElementById('status').textContent,
      message: window.hbTest.message,
      shownMessage: document.getElementById('ended-message').textContent,
      nowPlaying: window.hbTest.nowPlaying,
    };
  });
  await page.close();
  const soundBytes = Buffer.from(result.sound, 'base64');
  result.sound = new Int16Array(
      soundBytes.buffer.slice(soundBytes.byteOffset, soundBytes.byteOffset + soundBytes.length));
  return result;
}

// A list of failures that prints each as it comes.
export class Failures {
  constructor() {
    this.list = [];
  }

  add(text) {
    this.list.push(text);
    console.log(`FAIL ${text}`);
  }

  // Exit status for the process.
  finish(successText) {
    if (this.list.length > 0) {
      console.log(`${this.list.length} failure(s)`);
      return 1;
    }
    console.log(successText);
    return 0;
  }
}

// The samples of a 16-bit PCM WAV file.
export function readWavSamples(file) {
  return new Int16Array(readWavData(file));
}

// The bytes of a WAV file's data chunk.
export function readWavData(file) {
  const bytes = fs.readFileSync(file);
  let at = 12;
  while (at + 8 <= bytes.length) {
    const id = bytes.toString('ascii', at, at + 4);
    const size = bytes.readUInt32LE(at + 4);
    if (id === 'data') {
      const data = bytes.subarray(at + 8, at + 8 + size);
      return data.buffer.slice(data.byteOffset, data.byteOffset + data.length);
    }
    at += 8 + size + (size & 1);
  }
  throw new Error(`${file}: no data chunk`);
}

// An "M.K." module: `patterns` patterns of 64 rows at speed 6 (7.68 s each), each row striking a
// looped square wave on channel 1 at one of four periods, so that every moment sounds its own.
export function toneModule(title, patterns) {
  const bytes = Buffer.alloc(1084 + 1024 * patterns);
  bytes.write(title.slice(0, 20), 0, 'latin1');
  bytes[20 + 23] = 16;  // sample 1: 16 words, volume 64, looped whole
  bytes[20 + 25] = 64;
  bytes[20 + 29] = 16;
  bytes[950] = patterns;
  bytes[951] = 127;
  for (let p = 0; p < patterns; ++p) bytes[952 + p] = p;
  bytes.write('M.K.', 1080, 'latin1');
  const periods = [428, 381, 339, 320, 285];
  for (let p = 0; p < patterns; ++p) {
    for (let row = 0; row < 64; ++row) {
      const cell = 1084 + 1024 * p + 16 * row;
      const period = periods[(row + p) % periods.length];
      bytes[cell] = period >> 8;
      bytes[cell + 1] = period & 0xFF;
      bytes[cell + 2] = 0x10;  // sample 1
      if (row === 0) {
        bytes[cell + 2] = 0x1F;  // effect F: the speed
        bytes[cell + 3] = 6;
      }
    }
  }
  const sample = Buffer.alloc(32);
  for (let i = 0; i < 32; ++i) sample[i] = i < 16 ? 100 : 156;
  return Buffer.concat([bytes, sample]);
}

// The first `seconds` of the module the page last played (its ?capture= sound) against render's
// 32-bit float WAV of `file` on the device and rate, sample for sample: null when they are equal
// and not silent, else what differs.
export async function differenceFromRender(page, native, file, device, rate, seconds) {
  const played = await page.evaluate(async () => {
    const sound = await songList.capturedSound();
    const bytes = new Uint8Array(sound.buffer);
    let text = '';
    for (let i = 0; i < bytes.length; i += 32768) {
      text += String.fromCharCode(...bytes.subarray(i, i + 32768));
    }
    return btoa(text);
  });
  const bytes = Buffer.from(played, 'base64');
  const pageSound = new Float32Array(bytes.buffer.slice(bytes.byteOffset,
                                                        bytes.byteOffset + bytes.length));
  const out = `${file}-${device}-${rate}.wav`;
  execFileSync(native, ['render', file, '--device', device, '--rate', String(rate), '--format',
                        'f32', '-o', out]);
  const rendered = new Float32Array(readWavData(out));
  const count = seconds * kRateHz * 2;
  let differing = pageSound.length < count || rendered.length < count ? count : 0;
  for (let i = 0; i < count && differing === 0; ++i) differing += pageSound[i] !== rendered[i];
  let loud = 0;
  for (let i = 0; i < count && i < pageSound.length; ++i) loud = Math.max(loud, Math.abs(pageSound[i]));
  if (differing === 0 && loud >= 0.01) return null;
  return `${pageSound.length / 2} frames kept, the first difference from render within ` +
         `${seconds} s, peak ${loud}`;
}

// Headless Chromium with the disk's page: start it, wait for the run to end, read back what the
// page kept for tests (window.hbTest).
import fs from 'node:fs';
import puppeteer from 'puppeteer-core';

const kRunTimeoutMs = 240000;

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

// The browser host of the music disk: the emulated PC (harpsbells_web.wasm) runs on this page's
// thread; this file gives it a display, a keyboard, a sound card and a place for its
// configuration file, as the native window does with SDL.
//
// Address options, for tests and measurements: ?keys=FILE runs a key script on the emulated
// clock (shots are kept in window.hbTest.shots), ?capture=SECONDS keeps the first seconds of
// sound in window.hbTest.sound, ?paced=0 runs as fast as the CPU allows without sound,
// ?until=SECONDS ends the run at that emulated time, ?sb=MODEL and ?memory=BYTES set the machine
// for this visit only.
'use strict';

const kRateHz = 48000;
const kStorageKey = 'harpsbells';
const kConfigName = 'config.h&b';
const kSendFrames = 1024;
const kMaxHeldPictures = 8;

const params = new URLSearchParams(location.search);
const canvas = document.getElementById('display');
const context2d = canvas.getContext('2d');
const statusText = document.getElementById('status');

// What a test reads back.
window.hbTest = {
  shots: {},
  sound: null,
  exitCode: null,
  emulatedSeconds: 0,
  runSeconds: 0,
  restoredConfig: null,
  underruns: 0,  // render quanta the worklet found its queue empty in
};

// --- Settings kept in the browser ---

function loadStored() {
  try {
    return JSON.parse(localStorage.getItem(kStorageKey)) || {};
  } catch (error) {
    return {};
  }
}

function store(changes) {
  const stored = Object.assign(loadStored(), changes);
  try {
    localStorage.setItem(kStorageKey, JSON.stringify(stored));
  } catch (error) {
    statusText.textContent = 'The browser keeps no settings for this page.';
  }
}

function machineSettings() {
  const stored = loadStored();
  return {
    sb: params.get('sb') || stored.sb || '16',
    memory: Number(params.get('memory') || stored.memory || 512000),
  };
}

function bytesToBase64(bytes) {
  let text = '';
  for (const byte of bytes) text += String.fromCharCode(byte);
  return btoa(text);
}

function base64ToBytes(text) {
  return Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
}

// --- Display ---

// The largest 4:3 picture that fits, in whole steps of the 4:3 size when one fits.
function fitDisplay() {
  const box = canvas.parentElement.getBoundingClientRect();
  const width43 = canvas.width === 720 ? 720 : 320;
  const height43 = (width43 * 3) / 4;
  let scale = Math.min(box.width / width43, box.height / height43);
  if (scale >= 1) scale = Math.floor(scale);
  canvas.style.width = `${Math.floor(width43 * scale)}px`;
  canvas.style.height = `${Math.floor(height43 * scale)}px`;
}

function drawPicture(picture) {
  if (canvas.width !== picture.width || canvas.height !== picture.height) {
    canvas.width = picture.width;
    canvas.height = picture.height;
    fitDisplay();
  }
  context2d.putImageData(picture, 0, 0);
}

function toggleFullScreen() {
  const screen = document.getElementById('screen');
  if (document.fullscreenElement) {
    document.exitFullscreen();
  } else {
    screen.requestFullscreen().catch(() => {});
  }
}

// --- Sound: the worklet plays, the page counts ---

class SoundOut {
  constructor(audioContext, node) {
    this.audioContext = audioContext;
    this.node = node;
    this.played = 0;
    this.batch = new Float32Array(kSendFrames * 2);
    this.batchFrames = 0;
    this.wallStart = performance.now();
    if (node) {
      node.port.onmessage = (event) => {
        this.played = event.data.played;
        window.hbTest.underruns = event.data.underruns;
      };
    }
  }

  get live() {
    return this.node !== null && this.audioContext.state === 'running';
  }

  queue(frames) {
    if (!this.live) return;
    let at = 0;
    while (at < frames.length) {
      const take = Math.min(frames.length - at, (kSendFrames - this.batchFrames) * 2);
      this.batch.set(frames.subarray(at, at + take), this.batchFrames * 2);
      this.batchFrames += take / 2;
      at += take;
      if (this.batchFrames === kSendFrames) {
        this.node.port.postMessage(this.batch, [this.batch.buffer]);
        this.batch = new Float32Array(kSendFrames * 2);
        this.batchFrames = 0;
      }
    }
  }

  // Frames heard so far; without a running sound card the wall clock stands in for it.
  playedFrames() {
    if (this.live) return this.played;
    return ((performance.now() - this.wallStart) * kRateHz) / 1000;
  }
}

async function openSound() {
  const AudioContextClass = window.AudioContext || window.webkitAudioContext;
  if (!AudioContextClass || !window.AudioWorkletNode) return new SoundOut(null, null);
  try {
    const audioContext = new AudioContextClass({sampleRate: kRateHz, latencyHint: 'interactive'});
    await audioContext.audioWorklet.addModule('sound-worklet.js');
    const node = new AudioWorkletNode(audioContext, 'sound-queue', {
      numberOfInputs: 0,
      numberOfOutputs: 1,
      outputChannelCount: [2],
    });
    node.connect(audioContext.destination);
    await audioContext.resume();
    return new SoundOut(audioContext, node);
  } catch (error) {
    statusText.textContent = `No sound (${error.message}); playing silently.`;
    return new SoundOut(null, null);
  }
}

// --- Keys, as the native window maps them ---

const kNamedKeys = {
  Enter: 'Enter',
  Escape: 'Esc',
  ArrowUp: 'Up',
  ArrowDown: 'Down',
  ArrowLeft: 'Left',
  ArrowRight: 'Right',
};

function keyName(event) {
  if (kNamedKeys[event.key]) return kNamedKeys[event.key];
  if (/^[a-zA-Z0-9]$/.test(event.key)) return event.key;
  return null;
}

// --- The page's side of the bridge the wasm calls ---

class Page {
  constructor(sound) {
    this.sound = sound;
    this.keys = [];
    this.endRequested = false;
    this.held = [];   // pictures waiting for their sound: {audioFrame, picture}
    this.spare = [];  // ImageData no longer shown, for the next pictures of their size
    this.drawing = false;
  }

  // Animation frames are asked for only while pictures wait: a still picture costs nothing.
  drawWhileHeld() {
    if (this.drawing) return;
    this.drawing = true;
    const step = () => {
      this.showDue();
      this.drawing = this.held.length > 0;
      if (this.drawing) requestAnimationFrame(step);
    };
    requestAnimationFrame(step);
  }

  queueSound(frames) {
    this.sound.queue(frames);
  }

  playedFrames() {
    return this.sound.playedFrames();
  }

  copyPicture(rgba, width, height) {
    let picture = this.spare.pop();
    if (!picture || picture.width !== width || picture.height !== height) {
      picture = new ImageData(width, height);
    }
    picture.data.set(rgba);
    return picture;
  }

  show(picture) {
    if (this.shown) this.spare.push(this.shown);
    this.shown = picture;
    drawPicture(picture);
  }

  // Each picture waits until its sound is heard, as in the native window.
  showPicture(rgba, width, height, audioFrame) {
    this.held.push({audioFrame, picture: this.copyPicture(rgba, width, height)});
    while (this.held.length > kMaxHeldPictures) this.show(this.held.shift().picture);
    this.drawWhileHeld();
  }

  showDue() {
    const played = this.sound.playedFrames();
    let due = null;
    while (this.held.length > 0 && this.held[0].audioFrame <= played) {
      if (due) this.spare.push(due.picture);
      due = this.held.shift();
    }
    if (due) this.show(due.picture);
  }

  takeShot(file, rgba, width, height) {
    drawPicture(this.copyPicture(rgba, width, height));
    window.hbTest.shots[file] = canvas.toDataURL('image/png');
  }

  takeKey() {
    return this.keys.shift() || null;
  }

  wantsEnd() {
    return this.endRequested;
  }
}

// --- The user's configuration file, kept across visits ---

function restoreConfiguration(fs) {
  const stored = loadStored();
  if (stored.configName && stored.configBytes) {
    fs.writeFile(`/user/${stored.configName}`, base64ToBytes(stored.configBytes));
    window.hbTest.restoredConfig = stored.configName;
  }
}

function keepConfiguration(fs) {
  const name = fs.readdir('/user').find((entry) => entry.toLowerCase() === kConfigName);
  if (!name) return;
  const bytes = bytesToBase64(fs.readFile(`/user/${name}`));
  const stored = loadStored();
  if (stored.configName !== name || stored.configBytes !== bytes) {
    store({configName: name, configBytes: bytes});
  }
}

// --- One run of the disk ---

async function fetchBytes(url) {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`${url}: ${response.status} ${response.statusText}`);
  return new Uint8Array(await response.arrayBuffer());
}

async function runDisk(sound, diskBytes, keyScript) {
  const page = new Page(sound);
  const module = await createHarpsBells({
    hbPage: page,
    print: (text) => console.log(text),
    printErr: (text) => console.error(text),
  });
  module.FS.mkdir('/disk');
  module.FS.mkdir('/user');
  module.FS.writeFile('/disk/songs.h&b', diskBytes);
  restoreConfiguration(module.FS);

  const settings = machineSettings();
  window.hbTest.settings = settings;
  const captureFrames = Math.round(Number(params.get('capture') || 0) * kRateHz);
  const keepTimer = setInterval(() => keepConfiguration(module.FS), 1000);
  const onKey = (event) => {
    if (event.target instanceof HTMLInputElement || event.target instanceof HTMLSelectElement) {
      return;
    }
    if (event.key === 'Enter' && event.altKey) {
      toggleFullScreen();
      event.preventDefault();
      return;
    }
    const name = keyName(event);
    if (name && !event.ctrlKey && !event.metaKey && !event.altKey) {
      page.keys.push(name);
      event.preventDefault();
    }
  };
  window.addEventListener('keydown', onKey);
  window.hbRestart = () => {
    page.endRequested = true;
  };

  const started = performance.now();
  const exitCode = await module.ccall(
      'hb_run', 'number', ['string', 'number', 'string', 'string', 'number', 'number'],
      [settings.sb, settings.memory, keyScript, params.get('until') || '', captureFrames,
       params.get('paced') === '0' ? 0 : 1],
      {async: true});
  clearInterval(keepTimer);
  window.removeEventListener('keydown', onKey);
  keepConfiguration(module.FS);
  if (page.held.length > 0) page.show(page.held.at(-1).picture);

  const frames = module._hb_captured_frames();
  const at = module._hb_captured_sound() >> 1;
  window.hbTest.sound = module.HEAP16.slice(at, at + frames * 2);
  window.hbTest.emulatedSeconds = module._hb_emulated_seconds();
  window.hbTest.runSeconds = (performance.now() - started) / 1000;
  window.hbTest.exitCode = exitCode;
  return {exitCode, restart: page.endRequested};
}

async function start() {
  document.getElementById('start').hidden = true;
  statusText.textContent = 'Loading...';
  const sound = params.get('paced') === '0' ? new SoundOut(null, null) : await openSound();
  const keysUrl = params.get('keys');
  const [diskBytes, keyScript] = await Promise.all([
    fetchBytes('songs.h%26b'),
    keysUrl ? fetch(keysUrl).then((response) => response.text()) : Promise.resolve(''),
  ]);
  statusText.textContent = sound.live ? '' : 'No sound card: the wall clock paces the PC.';
  for (;;) {
    const {exitCode, restart} = await runDisk(sound, diskBytes, keyScript);
    if (restart) continue;
    document.getElementById('ended-text').textContent =
        `The disk has ended (exit code ${exitCode}).`;
    document.getElementById('ended').hidden = false;
    return;
  }
}

function showSettings() {
  const settings = machineSettings();
  window.hbTest.settings = settings;
  document.getElementById('sb-model').value = settings.sb;
  document.getElementById('free-memory').value = settings.memory;
}

document.getElementById('settings').addEventListener('submit', (event) => {
  event.preventDefault();
  const memory = Number(document.getElementById('free-memory').value);
  store({sb: document.getElementById('sb-model').value, memory});
  if (window.hbRestart) window.hbRestart();
});
document.getElementById('fullscreen').addEventListener('click', toggleFullScreen);
document.getElementById('start').addEventListener('click', () => {
  start().catch((error) => {
    statusText.textContent = `The disk could not start: ${error.message}`;
    console.error(error);
  });
});
document.getElementById('again').addEventListener('click', () => location.reload());
window.addEventListener('resize', fitDisplay);
// Browsers keep the files for offline use only for pages from https or the local machine.
if ('serviceWorker' in navigator && window.isSecureContext) {
  navigator.serviceWorker.register('service-worker.js').catch(() => {});
}
showSettings();
fitDisplay();

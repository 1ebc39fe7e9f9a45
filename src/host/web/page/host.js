// The browser host of the music disk: the emulated PC (harpsbells_web.wasm) runs in a Web Worker
// of its own (pc-worker.js); this file gives it a display, a keyboard, a sound card and a place
// for its configuration file, as the native window does with SDL. The page's thread only draws
// the pictures it sends and passes on keys: the sound goes from the worker to the AudioWorklet
// through shared memory.
//
// Address options, for tests and measurements: ?keys=FILE runs a key script on the emulated
// clock (shots are kept in window.hbTest.shots), ?capture=SECONDS keeps the first seconds of
// sound in window.hbTest.sound, ?paced=0 runs as fast as the CPU allows without sound,
// ?until=SECONDS ends the run at that emulated time, ?sb=MODEL and ?memory=BYTES set the machine
// for this visit only.
//
// A link to share: ?song=N opens the disk on the menu's song N (1..8), ?device=NAME&rate=HZ
// chooses them in the setup dialog for this visit (not saved), and &skip=1 runs the intro and
// the dialog unpaced, so the song is there at once. ?module=URL plays a module from the address
// instead (modules.js).
//
// On a touch screen the picture takes gestures (a tap on a menu title plays its song, elsewhere a
// tap is Enter; a swipe is an arrow, a double tap full screen); the key row and the key pad under
// it send the other keys.
'use strict';

const kRateHz = 48000;
const kStorageKey = 'harpsbells';
const kConfigName = 'config.h&b';
// Pictures waiting for their sound: one at each 70 Hz retrace of a full sound queue and of the
// browser's output latency (about a quarter of a second) fit, with room to spare.
const kMaxHeldPictures = 32;
const kDefaultVolume = 80;
const kSwipePx = 40;
const kDoubleTapMs = 300;
// Whole steps of the picture are kept while they leave at most this much of the space unused.
const kWholeStepSlack = 0.9;
// The text screen's picture: 80 columns of 9 pixels.
const kTextScreenWidthPx = 720;
// Room kept under the picture for the line that says what plays.
const kRoomBelowPx = 48;
// A phone held sideways: the controls stand beside the picture (style.css has the same query).
const kSidewaysPhone = window.matchMedia('(orientation: landscape) and (max-height: 480px)');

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
  runSeconds: 0,  // wall seconds the last run of the disk took, from its start in the worker
  restoredConfig: null,
  underruns: 0,  // render quanta the worklet found its queue empty in, once a run's sound started
  running: false,  // this run's program has made its first sound or picture
  diskName: null,  // the file name of the visitor's disk this run plays, null for the default
  startedAtMs: null,  // performance.now() of the click that started the disk
  firstPictureMs: null,  // ... and of the first picture shown
  nowPlaying: null,
  keysSent: 0,  // keys handed to the emulated PC
  message: '',  // what the program wrote on its text screen and the host's messages, this run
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

// The chunks of a streamed download, `length` bytes in all, as one array.
function joinChunks(chunks, length) {
  const bytes = new Uint8Array(length);
  let at = 0;
  for (const chunk of chunks) {
    bytes.set(chunk, at);
    at += chunk.length;
  }
  return bytes;
}

// --- Display ---

// The largest 4:3 picture that fits the window's width and height: whole steps of its size when
// one comes close enough, else a fractional scale (small screens).
function fitDisplay() {
  const screenBox = document.getElementById('screen');
  const width43 = canvas.width;
  const height43 = (width43 * 3) / 4;
  const fullScreen = document.fullscreenElement === screenBox;
  const roomWidth = screenBox.clientWidth;
  let roomHeight = window.innerHeight - kRoomBelowPx;
  if (fullScreen) {
    // The key row and the key pad are carried into full screen, under the picture.
    const keys = [document.getElementById('key-row'), document.getElementById('keypad')];
    roomHeight = keys.reduce((room, element) => room - element.offsetHeight, screenBox.clientHeight);
  } else if (kSidewaysPhone.matches) {
    roomHeight = window.innerHeight;
  }
  let scale = Math.max(0.1, Math.min(roomWidth / width43, roomHeight / height43));
  if (scale >= 1 && Math.floor(scale) >= kWholeStepSlack * scale) scale = Math.floor(scale);
  canvas.style.width = `${Math.floor(width43 * scale)}px`;
  canvas.style.height = `${Math.floor(height43 * scale)}px`;
}

function drawPicture(picture) {
  if (canvas.width !== picture.width || canvas.height !== picture.height) {
    canvas.width = picture.width;
    canvas.height = picture.height;
    canvas.classList.toggle('text-screen', picture.width === kTextScreenWidthPx);
    fitDisplay();
  }
  context2d.putImageData(picture, 0, 0);
}

function toggleFullScreen() {
  const screen = document.getElementById('screen');
  if (document.fullscreenElement) {
    document.exitFullscreen();
  } else {
    if (screen.requestFullscreen) screen.requestFullscreen().catch(() => {});
  }
}

// --- Sound: the worker writes the shared ring, the worklet plays it ---

// The volume slider's gain, on a squared curve so that its steps sound even.
function volumeGain(percent) {
  return (percent / 100) ** 2;
}

// The frames the sound card renders in one call of the worklet, where the browser takes a hint.
const kRenderFrames = 1024;
// Without a running sound card the wall clock counts the frames played, this often.
const kWallClockStepMs = 20;

class SoundOut {
  constructor(audioContext, node, gainNode, ring = new SoundRing()) {
    this.audioContext = audioContext;
    this.node = node;
    this.gainNode = gainNode;
    this.ring = ring;
    this.paused = false;
    this.startedAt = null;  // the run start the worklet last began to play from
    this.clock = null;      // the wall clock's timer while it counts
    this.clockMs = 0;
    if (node) {
      node.port.onmessage = (event) => {
        this.startedAt = event.data.startedAt;
        if (this.startedAt === this.ring.count(SoundRing.kRunStart)) this.noteSoundStarted();
      };
      audioContext.addEventListener('statechange', () => this.followState());
    }
    this.followState();
  }

  // The wall clock counts only while no sound card does.
  followState() {
    const needed = !this.live;
    if (needed && this.clock === null) {
      this.clockMs = performance.now();
      this.clock = setInterval(() => this.stepWallClock(), kWallClockStepMs);
    } else if (!needed && this.clock !== null) {
      clearInterval(this.clock);
      this.clock = null;
    }
  }

  // A paused sound card still paces the PC: it stops with its sound.
  get live() {
    return this.node !== null && (this.audioContext.state === 'running' || this.paused);
  }

  noteSoundStarted() {
    if (window.hbTest.soundStartedMs === null) window.hbTest.soundStartedMs = performance.now();
  }

  // The worker has started a run's sound: its count of frames starts again from zero.
  startRun() {
    window.hbTest.soundStartedMs = null;
    if (this.startedAt === this.ring.count(SoundRing.kRunStart)) this.noteSoundStarted();
  }

  stepWallClock() {
    const now = performance.now();
    const elapsedMs = now - this.clockMs;
    this.clockMs = now;
    if (this.paused) return;
    const ring = this.ring;
    const played = ring.later(ring.count(SoundRing.kPlayed), ring.count(SoundRing.kRunStart));
    ring.set(SoundRing.kPlayed, played + Math.round((elapsedMs * kRateHz) / 1000));
  }

  setVolume(percent) {
    if (this.gainNode) this.gainNode.gain.value = volumeGain(percent);
  }

  // Paused, the count of frames played stands still, also where the wall clock stands in for it.
  setPaused(paused) {
    if (paused === this.paused) return;
    this.paused = paused;
    if (!this.audioContext) return;
    if (paused) {
      this.audioContext.suspend();
    } else {
      this.audioContext.resume();
    }
  }

  // Frames of the run in play heard so far: those played and past the browser's own buffers.
  heardFrames() {
    return Math.max(0, this.ring.playedInRun() - this.outputLatencyFrames());
  }

  // Frames between the worklet and the speakers (0 where the browser does not say).
  outputLatencyFrames() {
    if (!this.live) return 0;
    const seconds = (this.audioContext.baseLatency || 0) + (this.audioContext.outputLatency || 0);
    return Math.round(seconds * kRateHz);
  }
}

// The emulated PC's sound goes through the volume, after everything the PC itself does.
async function openSound() {
  const AudioContextClass = window.AudioContext || window.webkitAudioContext;
  if (!AudioContextClass || !window.AudioWorkletNode) return new SoundOut(null, null, null);
  try {
    const audioContext = new AudioContextClass({
      sampleRate: kRateHz,
      // Music, not a game: larger device buffers wake the browser's audio threads half as often,
      // and a worklet that renders as much per call is called an eighth as often (browsers
      // without the size hint render 128 frames a call, which plays the same).
      latencyHint: 'playback',
      renderSizeHint: kRenderFrames,
    });
    await audioContext.audioWorklet.addModule('sound-ring.js');
    await audioContext.audioWorklet.addModule('sound-worklet.js');
    const ring = new SoundRing();
    const node = new AudioWorkletNode(audioContext, 'sound-queue', {
      numberOfInputs: 0,
      numberOfOutputs: 1,
      outputChannelCount: [2],
      processorOptions: {ring: ring.buffer},
    });
    const gainNode = audioContext.createGain();
    node.connect(gainNode).connect(audioContext.destination);
    await audioContext.resume();
    const sound = new SoundOut(audioContext, node, gainNode, ring);
    sound.setVolume(volumeControl.valueAsNumber);
    return sound;
  } catch (error) {
    statusText.textContent = `No sound (${error.message}); playing silently.`;
    return new SoundOut(null, null, null);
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

// Keys typed into the page's own controls are theirs: text, numbers, lists and sliders take
// every key, buttons and folding headings take Enter and Space.
function keyBelongsToPage(event) {
  const target = event.target;
  if (target instanceof HTMLInputElement || target instanceof HTMLSelectElement ||
      target instanceof HTMLTextAreaElement || target.isContentEditable) {
    return true;
  }
  const activates = event.key === 'Enter' || event.key === ' ';
  return activates && target instanceof Element && target.closest('button, summary, a') !== null;
}

// The page of the disk now running, which takes the keys; null before the start.
let runningPage = null;

function sendKey(name) {
  if (!runningPage) return;
  pcThread.request(runningPage.run, 'key', name);
  ++window.hbTest.keysSent;
}

// A tap at a point of the picture, as fractions of its width and height: the program decides
// whether it is on a menu title.
function sendTap(clientX, clientY) {
  const box = canvas.getBoundingClientRect();
  if (box.width === 0 || box.height === 0) return;
  const x = (clientX - box.left) / box.width;
  const y = (clientY - box.top) / box.height;
  sendKey(`tap ${x.toFixed(6)} ${y.toFixed(6)}`);
}

// --- The emulated PC's thread ---

// The Web Worker the program runs in (pc-worker.js): one run at a time, the disk's or a module's.
// Its messages go to the run's page side (`listener`, a Page or the module list); its requests
// while it runs go through the shared request queue, as it takes no messages then.
class PcThread {
  constructor(wasm, ring) {
    this.requests = new RequestQueue();
    this.worker = new Worker('pc-worker.js');
    this.listener = null;
    this.finish = null;  // resolves the run in play with the worker's last message
    this.onModuleSound = null;
    this.runs = 0;
    this.running = false;
    this.worker.onmessage = (event) => this.take(event.data);
    this.worker.onerror = (event) => this.fail(event.message || 'the worker did not load');
    this.worker.postMessage({init: {wasm, ring: ring.buffer, requests: this.requests.buffer}});
  }

  // Starts a run ({runDisk} or {playModule}, given the run's number) and resolves with its end.
  run(listener, message) {
    this.listener = listener;
    this.running = true;
    return new Promise((resolve, reject) => {
      this.finish = {resolve, reject};
      this.worker.postMessage(message);
    });
  }

  // A number for the next run: requests carry it, so none reaches a later run.
  nextRun() {
    return ++this.runs;
  }

  request(run, kind, value = '') {
    this.requests.send(`${run}\t${kind}\t${value}`);
  }

  // The module player's sound so far (a request while a song plays, a message between songs).
  moduleSound(run) {
    return new Promise((resolve) => {
      this.onModuleSound = resolve;
      if (this.running) {
        this.request(run, 'capture');
      } else {
        this.worker.postMessage({moduleSound: true});
      }
    });
  }

  take(message) {
    if (message.moduleSound) {
      if (this.onModuleSound) this.onModuleSound(message.moduleSound);
      this.onModuleSound = null;
      return;
    }
    if (message.failed) {
      this.fail(message.failed);
      return;
    }
    const ended = message.diskEnded || message.moduleEnded;
    if (ended) {
      this.running = false;
      const finish = this.finish;
      this.finish = null;
      if (finish) finish.resolve(ended);
      return;
    }
    if (this.listener) this.listener.take(message);
  }

  fail(problem) {
    this.running = false;
    const finish = this.finish;
    this.finish = null;
    if (finish) finish.reject(new Error(problem));
  }
}

// The page's side of a run of the disk: pictures wait for their sound, the program's words are
// kept for the message at its end.
class Page {
  constructor(sound, run) {
    this.sound = sound;
    this.run = run;
    this.endRequested = false;
    this.held = [];   // pictures waiting for their sound: {audioFrame, picture}
    this.drawing = false;
    this.lines = [];
  }

  take(message) {
    if (message.picture) {
      const {pixels, width, height, audioFrame} = message.picture;
      this.showPicture(new ImageData(pixels, width, height), audioFrame);
    } else if (message.shot) {
      const {file, pixels, width, height} = message.shot;
      this.takeShot(file, new ImageData(pixels, width, height));
    } else if (message.nowPlaying) {
      const {title, device, item, rate} = message.nowPlaying;
      diskPlaying = {title, device, item, rate};
      showNowPlaying(title, device);
    } else if (message.print) {
      this.keep(message.print);
    } else if (message.config) {
      keepConfiguration(message.config.name, message.config.bytes);
    } else if (message.soundRestarted) {
      this.sound.startRun();
    } else if (message.running) {
      window.hbTest.running = true;
    }
  }

  keep({text, error}) {
    this.lines.push(text);
    if (this.lines.length > kKeptMessageLines) this.lines.shift();
    if (error) {
      console.error(text);
    } else {
      console.log(text);
    }
  }

  requestEnd() {
    this.endRequested = true;
    pcThread.request(this.run, 'end');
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

  show(picture) {
    drawPicture(picture);
    if (window.hbTest.firstPictureMs === null) window.hbTest.firstPictureMs = performance.now();
  }

  // Each picture waits until its sound is heard, as in the native window.
  showPicture(picture, audioFrame) {
    this.held.push({audioFrame, picture});
    while (this.held.length > kMaxHeldPictures) this.show(this.held.shift().picture);
    this.drawWhileHeld();
  }

  showDue() {
    const heard = this.sound.heardFrames();
    let due = null;
    while (this.held.length > 0 && this.held[0].audioFrame <= heard) due = this.held.shift();
    if (due) this.show(due.picture);
  }

  takeShot(file, picture) {
    drawPicture(picture);
    window.hbTest.shots[file] = canvas.toDataURL('image/png');
  }
}

// --- What plays, on the page and on the phone's lock screen ---

// The disk's song in play, for a link to it: {title, device, item (1..8, 0 for the hidden song),
// rate}; null before the run has said.
let diskPlaying = null;

function showNowPlaying(title, device) {
  window.hbTest.nowPlaying = {title, device};
  document.getElementById('song-title').textContent = title || 'No song plays';
  document.getElementById('device').textContent = device;
  document.title = title ? `${title} · Harps & Bells` : 'Harps & Bells';
  if (!('mediaSession' in navigator) || !window.MediaMetadata) return;
  navigator.mediaSession.metadata = new MediaMetadata({
    title: title || 'Harps & Bells',
    artist: 'Harps & Bells',
    album: device,
    artwork: [
      {src: 'icon-192.png', sizes: '192x192', type: 'image/png'},
      {src: 'icon-512.png', sizes: '512x512', type: 'image/png'},
    ],
  });
}

function offerPlayPause(sound) {
  if (!('mediaSession' in navigator)) return;
  const setPaused = (paused) => {
    sound.setPaused(paused);
    navigator.mediaSession.playbackState = paused ? 'paused' : 'playing';
  };
  try {
    navigator.mediaSession.setActionHandler('play', () => setPaused(false));
    navigator.mediaSession.setActionHandler('pause', () => setPaused(true));
    navigator.mediaSession.playbackState = 'playing';
  } catch (error) {
    // A browser without these actions still plays.
  }
}

// --- The user's configuration file, kept across visits ---

// The kept file for the next run: {name, bytes}, or null.
function storedConfiguration() {
  const stored = loadStored();
  if (!stored.configName || !stored.configBytes) return null;
  window.hbTest.restoredConfig = stored.configName;
  return {name: stored.configName, bytes: base64ToBytes(stored.configBytes)};
}

function keepConfiguration(name, bytes) {
  const text = bytesToBase64(bytes);
  const stored = loadStored();
  if (stored.configName !== name || stored.configBytes !== text) {
    store({configName: name, configBytes: text});
  }
}

// --- The disk: the default one, or the visitor's own, kept in the browser ---

const kDefaultDiskUrl = 'songs.h%26b';
const kDiskDatabase = 'harpsbells';
const kDiskTable = 'disks';
const kOwnDiskKey = 'own';

// The visitor's disk as last opened, also when the browser keeps nothing: {name, bytes}.
let ownDisk = null;

function openDiskDatabase() {
  return new Promise((resolve, reject) => {
    const request = indexedDB.open(kDiskDatabase, 1);
    request.onupgradeneeded = () => request.result.createObjectStore(kDiskTable);
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
}

async function diskTable(mode, use) {
  const database = await openDiskDatabase();
  try {
    return await new Promise((resolve, reject) => {
      const request = use(database.transaction(kDiskTable, mode).objectStore(kDiskTable));
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    });
  } finally {
    database.close();
  }
}

async function readOwnDisk() {
  if (ownDisk) return ownDisk;
  try {
    ownDisk = (await diskTable('readonly', (table) => table.get(kOwnDiskKey))) || null;
  } catch (error) {
    ownDisk = null;
  }
  return ownDisk;
}

async function keepOwnDisk(disk) {
  ownDisk = disk;
  try {
    await diskTable('readwrite', (table) => table.put(disk, kOwnDiskKey));
    return true;
  } catch (error) {
    return false;
  }
}

// The disk the next run plays: {name (null for the default disk), bytes}.
async function chosenDisk() {
  if (loadStored().disk === kOwnDiskKey) {
    const own = await readOwnDisk();
    if (own) return own;
  }
  return {name: null, bytes: await startFiles.defaultDisk};
}

async function showChosenDisk() {
  const own = loadStored().disk === kOwnDiskKey ? await readOwnDisk() : null;
  document.getElementById('disk-name').textContent =
      own ? `Your disk: ${own.name}` : 'The default disk';
  document.getElementById('default-disk').hidden = !own;
}

// The data file checked by the program itself, in an instance of its own.
async function diskProblem(bytes) {
  const module = await createHarpsBells(
      {wasmBinary: await startFiles.wasm, print: () => {}, printErr: () => {}});
  module.FS.writeFile('/check.h&b', bytes);
  return module.ccall('hb_check_disk', 'string', ['string'], ['/check.h&b']);
}

async function takeDiskFile(file) {
  statusText.textContent = `Checking ${file.name}...`;
  const bytes = new Uint8Array(await file.arrayBuffer());
  const problem = await diskProblem(bytes);
  if (problem) {
    statusText.textContent = `${file.name} is not a disk this page can play: ${problem}.`;
    return;
  }
  const kept = await keepOwnDisk({name: file.name, bytes});
  store({disk: kOwnDiskKey});
  statusText.textContent = kept ? '' :
      `The browser keeps no copy of ${file.name}: it plays for this visit only.`;
  await showChosenDisk();
  songList.leave();
  if (window.hbRestart) window.hbRestart();
}

async function chooseDefaultDisk() {
  store({disk: 'default'});
  await showChosenDisk();
  songList.leave();
  if (window.hbRestart) window.hbRestart();
}

// --- One run of the disk ---

async function fetchBytes(url) {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`${url}: ${response.status} ${response.statusText}`);
  return new Uint8Array(await response.arrayBuffer());
}

// --- The start's files, fetched together as the page opens, with a progress bar ---

const loadProgress = document.getElementById('load-progress');
// Bytes read and expected of each file; a file sent compressed has no expected size here (its
// Content-Length counts the compressed bytes), so the bar then waits for it undetermined.
const loading = {};

function showLoadProgress() {
  const files = Object.values(loading);
  const done = files.every((file) => file.done);
  if (done) {
    loadProgress.value = 1;
    loadProgress.hidden = true;
    return;
  }
  if (files.some((file) => !file.total)) {
    loadProgress.removeAttribute('value');
    return;
  }
  const read = files.reduce((sum, file) => sum + file.read, 0);
  const total = files.reduce((sum, file) => sum + file.total, 0);
  loadProgress.value = read / total;
}

async function fetchWithProgress(url) {
  const file = {read: 0, total: 0, done: false};
  loading[url] = file;
  try {
    const response = await fetch(url);
    if (!response.ok) throw new Error(`${url}: ${response.status} ${response.statusText}`);
    if (!response.headers.get('Content-Encoding')) {
      file.total = Number(response.headers.get('Content-Length') || 0);
    }
    if (!response.body) return new Uint8Array(await response.arrayBuffer());
    const chunks = [];
    const reader = response.body.getReader();
    for (;;) {
      const {done, value} = await reader.read();
      if (done) break;
      chunks.push(value);
      file.read += value.length;
      showLoadProgress();
    }
    return joinChunks(chunks, file.read);
  } finally {
    file.done = true;
    showLoadProgress();
  }
}

const startFiles = {
  wasm: fetchWithProgress('harpsbells_web.wasm'),
  defaultDisk: fetchWithProgress(kDefaultDiskUrl),
};
// A failure is reported when the start needs the file.
startFiles.wasm.catch(() => {});
startFiles.defaultDisk.catch(() => {});

// The lines a run wrote, kept for the message at its end.
const kKeptMessageLines = 24;

// A link's request from the address: {song, device, rate, skip}.
function linkRequest() {
  // A link to a module names its device and rate for the module, not for the disk.
  if (params.has('module')) return {song: 0, device: '', rate: 0, skip: 0};
  return {
    song: Number(params.get('song') || 0),
    device: params.get('device') || '',
    rate: Number(params.get('rate') || 0),
    skip: params.get('skip') === '1' ? 1 : 0,
  };
}

async function runDisk(sound, disk, keyScript) {
  const page = new Page(sound, pcThread.nextRun());
  diskPlaying = null;
  const settings = machineSettings();
  window.hbTest.settings = settings;
  const captureFrames = Math.round(Number(params.get('capture') || 0) * kRateHz);
  const onKey = (event) => {
    if (keyBelongsToPage(event)) return;
    if (event.key === 'Enter' && event.altKey) {
      toggleFullScreen();
      event.preventDefault();
      return;
    }
    const name = keyName(event);
    if (name && !event.ctrlKey && !event.metaKey && !event.altKey) {
      sendKey(name);
      event.preventDefault();
    }
  };
  window.addEventListener('keydown', onKey);
  window.hbRestart = () => page.requestEnd();
  runningPage = page;
  window.hbTest.running = false;
  window.hbTest.diskName = disk.name;

  let ended;
  try {
    ended = await pcThread.run(page, {runDisk: {
      run: page.run, disk: disk.bytes, config: storedConfiguration(), sb: settings.sb,
      memory: settings.memory, keyScript, until: params.get('until') || '', captureFrames,
      paced: params.get('paced') !== '0', link: linkRequest(),
    }});
  } finally {
    runningPage = null;
    window.removeEventListener('keydown', onKey);
  }
  // Control characters (the bell) and blank lines are not shown.
  window.hbTest.message = page.lines.map((line) => line.replace(/[\x00-\x1f]/g, '').trim())
                              .filter((line) => line).join('\n');
  if (page.held.length > 0) page.show(page.held.at(-1).picture);

  window.hbTest.sound = ended.sound;
  window.hbTest.emulatedSeconds = ended.emulatedSeconds;
  window.hbTest.runSeconds = ended.runSeconds;
  window.hbTest.exitCode = ended.exitCode;
  return {exitCode: ended.exitCode, restart: page.endRequested};
}

let startedOnce = false;
// The emulated PC's thread, from the start on.
let pcThread = null;

// The emulated PC shares memory with the sound card and the page, which a browser allows only to
// a page isolated from other sites (the headers Cross-Origin-Opener-Policy: same-origin and
// Cross-Origin-Embedder-Policy: require-corp, from the server or the service worker).
const kNotIsolated = 'This page cannot run the emulated PC: the browser did not isolate it from ' +
    'other sites (its server sends no Cross-Origin-Opener-Policy and ' +
    'Cross-Origin-Embedder-Policy headers, and no service worker adds them). Reload the page ' +
    'once, or serve it from https or this machine.';

async function start() {
  if (startedOnce) return;
  if (!window.crossOriginIsolated || !window.SharedArrayBuffer) {
    statusText.textContent = kNotIsolated;
    return;
  }
  startedOnce = true;
  window.hbTest.startedAtMs = performance.now();
  document.getElementById('start').hidden = true;
  canvas.focus({preventScroll: true});
  statusText.textContent = 'Loading...';
  const sound = params.get('paced') === '0' ? new SoundOut(null, null, null) : await openSound();
  soundForVolume = sound;
  Object.defineProperty(window.hbTest, 'underruns', {
    get: () => sound.ring.count(SoundRing.kUnderruns),
    enumerable: true,
  });
  pcThread = new PcThread(await startFiles.wasm, sound.ring);
  offerPlayPause(sound);
  const keysUrl = params.get('keys');
  const keyScript = keysUrl ? await fetch(keysUrl).then((response) => response.text()) : '';
  statusText.textContent = sound.live ? '' : 'No sound card: the wall clock paces the PC.';
  // A link's module plays in place of the disk (modules.js).
  await playModuleLink();
  for (;;) {
    // The visitor's modules play in place of the disk while they are chosen (modules.js).
    if (songList.active) {
      await songList.run(sound);
      continue;
    }
    const disk = await chosenDisk();
    const {exitCode, restart} = await runDisk(sound, disk, keyScript);
    if (restart) continue;
    document.getElementById('ended-text').textContent =
        `The disk has ended (exit code ${exitCode}).`;
    document.getElementById('ended-message').textContent = window.hbTest.message;
    document.getElementById('ended').hidden = false;
    showNowPlaying('', '');
    // The visitor's modules still play once the disk has ended.
    await songList.untilActive();
    document.getElementById('ended').hidden = true;
  }
}

// --- Touch: the picture as a key pad of its own ---

// A tap waits a moment for a second one: two taps are full screen, not two Enters.
class Gestures {
  constructor(surface) {
    this.down = null;  // where the touch began: {id, x, y}
    this.tapTimer = null;
    surface.addEventListener('pointerdown', (event) => this.onDown(event));
    surface.addEventListener('pointerup', (event) => this.onUp(event));
    surface.addEventListener('pointercancel', () => {
      this.down = null;
    });
    surface.addEventListener('dblclick', () => toggleFullScreen());
  }

  onDown(event) {
    canvas.focus({preventScroll: true});
    if (event.pointerType === 'mouse') return;
    this.down = {id: event.pointerId, x: event.clientX, y: event.clientY};
    event.preventDefault();
  }

  onUp(event) {
    if (!this.down || this.down.id !== event.pointerId) return;
    const dx = event.clientX - this.down.x;
    const dy = event.clientY - this.down.y;
    this.down = null;
    if (Math.max(Math.abs(dx), Math.abs(dy)) >= kSwipePx) {
      if (Math.abs(dx) > Math.abs(dy)) {
        sendKey(dx > 0 ? 'Right' : 'Left');
      } else {
        sendKey(dy > 0 ? 'Down' : 'Up');
      }
      return;
    }
    // Before the start, a tap on the picture starts the disk as the start box does.
    if (!startedOnce) {
      startDisk();
      return;
    }
    if (this.tapTimer !== null) {
      clearTimeout(this.tapTimer);
      this.tapTimer = null;
      toggleFullScreen();
      return;
    }
    const {clientX, clientY} = event;
    this.tapTimer = setTimeout(() => {
      this.tapTimer = null;
      sendTap(clientX, clientY);
    }, kDoubleTapMs);
  }
}

// --- The key row and the key pad ---

const kPadKeys = [
  ['Up', '↑'], ['Down', '↓'], ['Left', '←'], ['Right', '→'], ['Enter', 'Enter', 'wide'],
  ...'abcdefghijklmnopqrstuvwxyz0123456789'.split('').map((c) => [c, c.toUpperCase()]),
];

function buildKeyPad() {
  const pad = document.getElementById('keypad');
  for (const [name, label, wide] of kPadKeys) {
    const button = document.createElement('button');
    button.type = 'button';
    button.className = wide ? 'key wide' : 'key';
    button.dataset.key = name;
    button.textContent = label;
    button.setAttribute('aria-label', name.length === 1 ? name.toUpperCase() : name);
    pad.appendChild(button);
  }
  const toggle = document.getElementById('keypad-toggle');
  toggle.addEventListener('click', () => {
    pad.hidden = !pad.hidden;
    toggle.setAttribute('aria-expanded', String(!pad.hidden));
    fitDisplay();
  });
}

// A key button sends its key; pressed by mouse it leaves the focus where it was, so a hardware
// keyboard keeps reaching the picture.
function wireKeyButtons() {
  for (const button of document.querySelectorAll('button.key')) {
    button.addEventListener('mousedown', (event) => event.preventDefault());
    button.addEventListener('click', () => sendKey(button.dataset.key));
  }
}

// --- Volume ---

const volumeControl = document.getElementById('volume');
let soundForVolume = null;

function wireVolume() {
  const stored = loadStored().volume;
  volumeControl.value = typeof stored === 'number' ? stored : kDefaultVolume;
  volumeControl.addEventListener('input', () => {
    if (soundForVolume) soundForVolume.setVolume(volumeControl.valueAsNumber);
    store({volume: volumeControl.valueAsNumber});
  });
}

// --- Opening a disk: the button, or a file dropped on the page ---

function wireDiskChoice() {
  const fileInput = document.getElementById('disk-file');
  const reportFailure = (error) => {
    statusText.textContent = `The disk could not be opened: ${error.message}`;
  };
  document.getElementById('open-disk').addEventListener('click', () => fileInput.click());
  fileInput.addEventListener('change', () => {
    if (fileInput.files.length > 0) takeDiskFile(fileInput.files[0]).catch(reportFailure);
    fileInput.value = '';
  });
  document.getElementById('default-disk').addEventListener('click', () => {
    chooseDefaultDisk().catch(reportFailure);
  });
  document.addEventListener('dragover', (event) => {
    event.preventDefault();
    document.body.classList.add('dragging');
  });
  document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    document.body.classList.remove('dragging');
    // One file or many: each a data file or a module, as the program's checks find it.
    if (event.dataTransfer.files.length > 0) takeFiles([...event.dataTransfer.files]).catch(reportFailure);
  });
  const moduleInput = document.getElementById('module-files');
  document.getElementById('open-modules').addEventListener('click', () => moduleInput.click());
  moduleInput.addEventListener('change', () => {
    if (moduleInput.files.length > 0) takeFiles([...moduleInput.files]).catch(reportFailure);
    moduleInput.value = '';
  });
}

// --- The page's controls ---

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
function startDisk() {
  start().catch((error) => {
    statusText.textContent = `The disk could not start: ${error.message}`;
    console.error(error);
  });
}

document.getElementById('start').addEventListener('click', startDisk);
document.getElementById('again').addEventListener('click', () => location.reload());
// In full screen the key row (Esc, the key pad's button, volume) and the key pad go with the
// picture; out of it they go back under the song line.
function carryKeysWithFullScreen() {
  const screen = document.getElementById('screen');
  const keyRow = document.getElementById('key-row');
  const keypad = document.getElementById('keypad');
  if (document.fullscreenElement === screen) {
    screen.append(keyRow, keypad);
  } else if (keyRow.parentElement === screen) {
    document.getElementById('now-playing').after(keyRow, keypad);
  }
  fitDisplay();
}

window.addEventListener('resize', fitDisplay);
document.addEventListener('fullscreenchange', carryKeysWithFullScreen);
// A page its server did not isolate (see start) is opened again once, when the service worker,
// which adds the headers, answers for it.
function isolateByServiceWorker() {
  if (window.crossOriginIsolated) return;
  const kReloadedKey = 'harpsbells-isolation-reload';
  try {
    if (sessionStorage.getItem(kReloadedKey)) return;
    sessionStorage.setItem(kReloadedKey, '1');
  } catch (error) {
    return;  // without a note of the reload it could repeat
  }
  if (navigator.serviceWorker.controller) {
    location.reload();
  } else {
    navigator.serviceWorker.addEventListener('controllerchange', () => location.reload());
  }
}

// Browsers keep the files for offline use only for pages from https or the local machine.
if ('serviceWorker' in navigator && window.isSecureContext) {
  navigator.serviceWorker.register('service-worker.js').then(isolateByServiceWorker)
      .catch(() => {});
}
new Gestures(canvas);
buildKeyPad();
wireKeyButtons();
wireVolume();
wireDiskChoice();
showSettings();
showChosenDisk();
fitDisplay();

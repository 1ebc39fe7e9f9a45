// The emulated PC's own thread: a Web Worker that runs the disk (hb_run) and the visitor's modules
// (hb_play_module) to their end, so the page's thread only shows what they make. The program
// writes its sound into the shared ring the AudioWorklet plays (sound-ring.js) and waits on its
// counts; it reads the page's keys and requests from the shared request queue
// (request-queue.js); pictures, shots and what plays go to the page as messages, a picture's
// pixels transferred, not copied again.
//
// From the page: {init: {wasm, ring, requests}}, then {runDisk: {...}}, {playModule: {...}} and
// {moduleSound: true}, one at a time. To the page: {print}, {picture}, {shot}, {nowPlaying},
// {songTime}, {songDevice}, {soundRestarted}, {running}, {config}, {diskEnded}, {moduleEnded},
// {moduleSound}.
'use strict';

importScripts('sound-ring.js', 'request-queue.js', 'harpsbells_web.js');

const kConfigName = 'config.h&b';
// The configuration file is looked at this often while the disk runs, and kept by the page.
const kConfigCheckMs = 1000;

let wasmBinary = null;
let ring = null;
let requests = null;
let modulePlayer = null;  // the module player's instance, kept from song to song

// The calls the program makes into the page during one run (page_bridge.h), as Module.hbPage.
// Requests the page sent for another run are dropped.
class RunBridge {
  constructor(run) {
    this.run = run;
    this.keys = [];
    this.commands = [];
    this.endRequested = false;
    this.running = false;
    this.fs = null;  // set for a disk run: its configuration is kept
    this.configCheckedMs = performance.now();
    this.keptConfig = '';
    this.onCapture = null;
  }

  takeRequests() {
    for (const text of requests.takeAll()) {
      const [run, kind, value] = text.split('\t');
      if (Number(run) !== this.run) continue;
      if (kind === 'key') {
        this.keys.push(value);
      } else if (kind === 'command') {
        this.commands.push(value);
      } else if (kind === 'end') {
        this.endRequested = true;
      } else if (kind === 'capture' && this.onCapture) {
        this.onCapture();
      }
    }
  }

  markRunning() {
    if (this.running) return;
    this.running = true;
    postMessage({running: true});
  }

  queueSound(frames) {
    this.markRunning();
    ring.write(frames);
  }

  playedFrames() {
    return ring.playedInRun();
  }

  wait(ms) {
    requests.wait(ms);
    this.takeRequests();
  }

  showPicture(rgba, width, height, audioFrame) {
    this.markRunning();
    const pixels = new Uint8ClampedArray(rgba);
    postMessage({picture: {pixels, width, height, audioFrame}}, [pixels.buffer]);
  }

  takeShot(file, rgba, width, height) {
    const pixels = new Uint8ClampedArray(rgba);
    postMessage({shot: {file, pixels, width, height}}, [pixels.buffer]);
  }

  takeKey() {
    this.keepConfigurationNow(false);
    this.takeRequests();
    return this.keys.shift() || null;
  }

  showNowPlaying(title, device, item, rate) {
    postMessage({nowPlaying: {title, device, item, rate}});
  }

  wantsEnd() {
    this.takeRequests();
    return this.endRequested;
  }

  takeSongCommand() {
    this.takeRequests();
    return this.commands.shift() || null;
  }

  showSongTime(heardTicks, totalTicks) {
    postMessage({songTime: {heardTicks, totalTicks}});
  }

  showSongDevice(device, rate) {
    postMessage({songDevice: {device, rate}});
  }

  restartSound() {
    ring.startRun();
    postMessage({soundRestarted: true});
  }

  // The user's configuration file, sent to the page when it changed (at most once a second
  // unless `now`).
  keepConfigurationNow(now) {
    if (!this.fs) return;
    if (!now && performance.now() - this.configCheckedMs < kConfigCheckMs) return;
    this.configCheckedMs = performance.now();
    const name = this.fs.readdir('/user').find((entry) => entry.toLowerCase() === kConfigName);
    if (!name) return;
    const bytes = this.fs.readFile(`/user/${name}`);
    const text = `${name}\t${bytes.join(',')}`;
    if (text === this.keptConfig) return;
    this.keptConfig = text;
    postMessage({config: {name, bytes}});
  }
}

function instanceOptions(bridge) {
  return {
    hbPage: bridge,
    wasmBinary,
    print: (text) => postMessage({print: {text, error: false}}),
    printErr: (text) => postMessage({print: {text, error: true}}),
  };
}

async function runDisk(request) {
  const bridge = new RunBridge(request.run);
  const instance = await createHarpsBells(instanceOptions(bridge));
  const fs = instance.FS;
  fs.mkdir('/disk');
  fs.mkdir('/user');
  fs.writeFile('/disk/songs.h&b', request.disk);
  if (request.config) fs.writeFile(`/user/${request.config.name}`, request.config.bytes);
  bridge.fs = fs;
  bridge.keptConfig = request.config ?
      `${request.config.name}\t${request.config.bytes.join(',')}` : '';
  bridge.restartSound();
  const link = request.link;
  const startedMs = performance.now();
  const exitCode = instance.ccall(
      'hb_run', 'number',
      ['string', 'number', 'string', 'string', 'number', 'number', 'number', 'string', 'number',
       'number'],
      [request.sb, request.memory, request.keyScript, request.until, request.captureFrames,
       request.paced ? 1 : 0, link.song, link.device, link.rate, link.skip]);
  const runSeconds = (performance.now() - startedMs) / 1000;
  bridge.keepConfigurationNow(true);
  const frames = instance._hb_captured_frames();
  const at = instance._hb_captured_sound() >> 1;
  const sound = instance.HEAP16.slice(at, at + frames * 2);
  postMessage({diskEnded: {exitCode, sound, runSeconds,
                           emulatedSeconds: instance._hb_emulated_seconds()}},
              [sound.buffer]);
}

function postModuleSound() {
  let sound = new Float32Array(0);
  if (modulePlayer) {
    const frames = modulePlayer._hb_module_sound_frames();
    const at = modulePlayer._hb_module_sound() >> 2;
    sound = modulePlayer.HEAPF32.slice(at, at + frames * 2);
  }
  postMessage({moduleSound: sound}, [sound.buffer]);
}

async function playModule(request) {
  const bridge = new RunBridge(request.run);
  bridge.onCapture = postModuleSound;
  if (!modulePlayer) {
    modulePlayer = await createHarpsBells(instanceOptions(bridge));
    modulePlayer.FS.mkdir('/modules');
  }
  modulePlayer.hbPage = bridge;
  modulePlayer.FS.writeFile(request.file, request.bytes);
  bridge.restartSound();
  const result = modulePlayer.ccall(
      'hb_play_module', 'number', ['string', 'string', 'number', 'string', 'number', 'number'],
      [request.file, request.device, request.rate, request.sb, request.memory,
       request.captureFrames]);
  modulePlayer.FS.unlink(request.file);
  postMessage({moduleEnded: {result}});
}

async function take(message) {
  if (message.init) {
    wasmBinary = message.init.wasm;
    ring = new SoundRing(message.init.ring);
    requests = new RequestQueue(message.init.requests);
  } else if (message.runDisk) {
    await runDisk(message.runDisk);
  } else if (message.playModule) {
    await playModule(message.playModule);
  } else if (message.moduleSound) {
    postModuleSound();
  }
}

// One message at a time: a run holds the thread to its end anyway.
let taking = Promise.resolve();
self.onmessage = (event) => {
  taking = taking.then(() => take(event.data)).catch((error) => {
    postMessage({print: {text: `harpsbells: the worker stopped: ${error.message}`, error: true}});
    postMessage({failed: error.message});
  });
};

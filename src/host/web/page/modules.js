// The visitor's own modules: a playlist of files the program's loaders take, played one after
// another through the emulated PC as the play command plays them (hb_play_module), with the
// device and rate switched while a song plays, a transport (play/pause, previous/next, time and a
// position bar that seeks), the Media Session, and the list kept in the browser (IndexedDB) for
// the next visit. host.js runs the list in place of the disk while it is chosen.
//
// A link ?module=URL fetches a module (same origin, or a server that allows it by CORS), lists it
// as if it were opened and plays it at the start; &device=NAME&rate=HZ choose them for this visit.
// "Copy link" (the share sheet where the browser has one) gives the link of what plays.
'use strict';

const kTickRate = 50;  // player ticks a second
const kSongDatabase = 'harpsbells-modules';
const kSongTable = 'modules';  // each module's {name, bytes, title, format, duration, url} by its id
const kOrderTable = 'order';   // the list's ids in order, under kOrderKey
const kOrderKey = 'list';
// The play command's own defaults: the DACs every emulated PC has, at the setup's highest rate.
const kSongDefaultDevice = 'DAC-Stereo';
const kSongDefaultRate = 20000;
const kSongRates = [8000, 10000, 12000, 14000, 16000, 18000, 20000];

// --- The list kept in the browser ---

function openSongDatabase() {
  return new Promise((resolve, reject) => {
    const request = indexedDB.open(kSongDatabase, 1);
    request.onupgradeneeded = () => {
      request.result.createObjectStore(kSongTable);
      request.result.createObjectStore(kOrderTable);
    };
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
}

// Runs `use` on the tables in one transaction; resolves once it is written.
async function songTables(mode, use) {
  const database = await openSongDatabase();
  try {
    return await new Promise((resolve, reject) => {
      const transaction = database.transaction([kSongTable, kOrderTable], mode);
      let result;
      use(transaction.objectStore(kSongTable), transaction.objectStore(kOrderTable),
          (value) => {
            result = value;
          });
      transaction.oncomplete = () => resolve(result);
      transaction.onerror = () => reject(transaction.error);
      transaction.onabort = () => reject(transaction.error);
    });
  } finally {
    database.close();
  }
}

async function readKeptSongs() {
  return songTables('readonly', (songs, order, done) => {
    const request = order.get(kOrderKey);
    request.onsuccess = () => {
      const ids = request.result || [];
      const list = [];
      for (const id of ids) {
        const read = songs.get(id);
        read.onsuccess = () => {
          if (read.result) list.push(Object.assign({id}, read.result));
          done(list);
        };
      }
      done(list);
    };
  });
}

// The whole list as it stands: its order, the modules in it, none that left it.
async function keepSongs(list) {
  return songTables('readwrite', (songs, order) => {
    songs.clear();
    for (const song of list) {
      const {name, bytes, title, format, duration, url} = song;
      songs.put({name, bytes, title, format, duration, url}, song.id);
    }
    order.put(list.map((song) => song.id), kOrderKey);
  });
}

// --- The program's checks, in an instance of its own ---

let checkerInstance = null;

function songChecker() {
  if (!checkerInstance) {
    checkerInstance = startFiles.wasm.then((wasmBinary) => createHarpsBells(
        {wasmBinary, print: () => {}, printErr: () => {}}));
  }
  return checkerInstance;
}

// The file's extension as the drive sees it (".WOW" is read as an 8-channel module), letters and
// digits only.
function keptExtension(name) {
  const match = /\.([A-Za-z0-9]{1,3})$/.exec(name);
  return match ? `.${match[1]}` : '';
}

// A file as a disk (the data file), a module ({title, format, duration}) or neither ({problem}).
async function judgeFile(name, bytes) {
  const checker = await songChecker();
  const settings = machineSettings();
  checker.FS.writeFile('/check.h&b', bytes);
  const diskProblemText = checker.ccall('hb_check_disk', 'string', ['string'], ['/check.h&b']);
  checker.FS.unlink('/check.h&b');
  if (!diskProblemText) return {disk: true};
  const file = `/check${keptExtension(name)}`;
  checker.FS.writeFile(file, bytes);
  const info = checker.ccall('hb_module_info', 'string', ['string', 'string', 'number'],
                             [file, settings.sb, settings.memory]);
  checker.FS.unlink(file);
  const [title, format, duration] = info.split('\t');
  // The loaders name the staged copy; the visitor knows the file by its own name.
  if (title === '') return {problem: format.split(file).join(name)};
  return {title, format, duration};
}

// --- The list, its player and its controls ---

class SongList {
  constructor() {
    this.songs = [];     // {id, name, bytes, title, format, duration, url (a link's module)}
    this.current = -1;   // the song in play or paused, -1 for none
    this.active = false; // the page plays the list rather than the disk
    this.paused = false;
    this.songRun = null;  // the run number of the song in play, null between songs
    this.lastRun = null;  // ... and of the last song started, whose sound a test may read
    this.lines = [];      // what the song in play wrote on stderr
    this.heardTicks = 0;
    this.totalTicks = 0;
    this.seeking = false;
    this.wake = null;  // resolves the wait of a list with nothing to play
    this.devicesAsked = false;
    this.onActive = null;
    const stored = loadStored();
    this.device = stored.songDevice || kSongDefaultDevice;
    this.rate = stored.songRate || kSongDefaultRate;
    this.element = {
      box: document.getElementById('songs'),
      list: document.getElementById('song-list'),
      time: document.getElementById('song-time'),
      position: document.getElementById('song-position'),
      playPause: document.getElementById('song-play-pause'),
      device: document.getElementById('song-device'),
      rate: document.getElementById('song-rate'),
    };
  }

  // --- What the song in play sends from the emulated PC's thread ---

  take(message) {
    if (message.songTime) {
      this.heardTicks = message.songTime.heardTicks;
      this.totalTicks = message.songTime.totalTicks;
      window.hbTest.song.heardTicks = this.heardTicks;
      window.hbTest.song.totalTicks = this.totalTicks;
      this.showTime();
    } else if (message.songDevice) {
      const {device, rate} = message.songDevice;
      window.hbTest.song.device = device;
      window.hbTest.song.rate = rate;
      const song = this.songs[this.current];
      showNowPlaying(song ? song.title : '', `${device}, ${rate} Hz`);
    } else if (message.soundRestarted) {
      this.sound.startRun();
    } else if (message.print) {
      if (message.print.error) {
        this.lines.push(message.print.text.replace(/^harpsbells: /, ''));
        console.error(message.print.text);
      } else {
        console.log(message.print.text);
      }
    }
  }

  // --- The list ---

  async restore() {
    try {
      this.songs = await readKeptSongs();
    } catch (error) {
      this.songs = [];
    }
    this.showList();
  }

  async keep() {
    try {
      await keepSongs(this.songs);
    } catch (error) {
      statusText.textContent = 'The browser keeps no copy of the list: it plays for this visit only.';
    }
  }

  async add(entries) {
    const first = this.songs.length;
    for (const entry of entries) this.songs.push(Object.assign({id: newSongId()}, entry));
    this.showList();
    await this.keep();
    if (!this.active || this.current < 0) this.play(first);
  }

  // A link's module joins the list without playing yet; returns its place. The list holds one
  // entry per address: opened again, the link refreshes that entry's bytes in its place.
  async addLinked(entry) {
    let index = this.songs.findIndex((song) => song.url === entry.url);
    if (index < 0) {
      index = this.songs.length;
      this.songs.push(Object.assign({id: newSongId()}, entry));
    } else {
      this.songs[index] = Object.assign({id: this.songs[index].id}, entry);
    }
    this.showList();
    await this.keep();
    return index;
  }

  // The list plays from `index` at the next turn of host.js's loop, which has not started yet.
  chooseAtStart(index) {
    this.current = index;
    this.active = true;
    this.setPaused(false);
    this.showList();
  }

  // A link's device and rate, for this visit only (not saved).
  useDeviceAndRate(device, rate) {
    this.device = device;
    this.rate = rate;
    this.element.device.value = device;
    this.element.rate.value = String(rate);
  }

  async remove(index) {
    const playing = index === this.current;
    this.songs.splice(index, 1);
    if (index < this.current) --this.current;
    if (playing) {
      this.current = Math.min(index, this.songs.length - 1);
      this.request('end');
    }
    this.showList();
    await this.keep();
  }

  // --- Transport ---

  play(index) {
    if (index < 0 || index >= this.songs.length) return;
    this.current = index;
    this.setPaused(false);
    if (!this.active) {
      this.active = true;
      if (this.onActive) this.onActive();
      // The disk's run ends; host.js's loop then runs the list.
      if (window.hbRestart) window.hbRestart();
      startDisk();
    } else {
      this.request('end');
    }
    this.showList();
  }

  next() {
    if (this.current + 1 < this.songs.length) this.play(this.current + 1);
  }

  previous() {
    // Past its first seconds a song starts again; at its start the song before it plays.
    if (this.heardTicks > 3 * kTickRate || this.current === 0) {
      this.seek(0);
    } else {
      this.play(this.current - 1);
    }
  }

  seek(ticks) {
    this.request(`seek ${Math.max(0, Math.round(ticks))}`);
  }

  setPaused(paused) {
    this.paused = paused;
    window.hbTest.song.paused = paused;
    if (this.sound) this.sound.setPaused(paused);
    this.element.playPause.textContent = paused ? 'Play' : 'Pause';
    if ('mediaSession' in navigator) navigator.mediaSession.playbackState = paused ? 'paused' : 'playing';
  }

  togglePaused() {
    if (!this.active) {
      this.play(Math.max(this.current, 0));
      return;
    }
    this.setPaused(!this.paused);
  }

  // A request for the song in play; between songs there is none to take it.
  request(command) {
    if (this.active && this.songRun !== null) pcThread.request(this.songRun, 'command', command);
    if (this.wake) this.wake();
  }

  // Resolves once the list is chosen to play.
  untilActive() {
    return new Promise((resolve) => {
      this.onActive = resolve;
    });
  }

  // Back to the disk: the song ends and host.js's loop runs the disk again.
  leave() {
    if (!this.active) return;
    this.request('end');
    this.active = false;
    this.setPaused(false);
    this.showList();
  }

  // --- The list's run, from host.js's loop: song after song until the disk is chosen again ---

  async run(sound) {
    this.sound = sound;
    sound.setPaused(this.paused);
    window.hbRestart = () => this.request('end');
    showNowPlaying('', '');
    while (this.active) {
      const song = this.songs[this.current];
      if (!song) {
        this.showList();
        await new Promise((resolve) => {
          this.wake = resolve;
        });
        this.wake = null;
        continue;
      }
      const result = await this.playSong(song, sound);
      if (result === 0 && this.songs[this.current] === song) {
        // The song ended by itself: the next one, or the list stops after the last.
        if (this.current + 1 < this.songs.length) {
          ++this.current;
        } else {
          this.current = -1;
        }
        this.showList();
      } else if (result === 2) {
        statusText.textContent = `${song.name} does not play: ${window.hbTest.message}`;
        this.current = -1;
        this.showList();
      }
    }
    window.hbRestart = null;
    sound.setPaused(false);
  }

  async playSong(song, sound) {
    const file = `/modules/song${keptExtension(song.name)}`;
    this.lines = [];
    this.heardTicks = 0;
    this.lastRun = pcThread.nextRun();
    Object.assign(window.hbTest.song, {index: this.current, name: song.name, heardTicks: 0,
                                       totalTicks: 0, ended: false, result: null});
    this.showTime();
    this.showList();
    showNowPlaying(song.title, '');
    this.offerMediaSession();
    const settings = machineSettings();
    const captureFrames = Math.round(Number(params.get('capture') || 0) * kRateHz);
    this.songRun = this.lastRun;
    let ended;
    try {
      ended = await pcThread.run(this, {playModule: {
        run: this.songRun, file, bytes: song.bytes, device: this.device, rate: this.rate,
        sb: settings.sb, memory: settings.memory, captureFrames,
      }});
    } finally {
      this.songRun = null;
    }
    window.hbTest.message = this.lines.join('\n');
    window.hbTest.song.result = ended.result;
    window.hbTest.song.ended = ended.result === 0;
    return ended.result;
  }

  // The sound the last song made from its start, as far as ?capture= asked (tests).
  capturedSound() {
    if (this.lastRun === null) return Promise.resolve(new Float32Array(0));
    return pcThread.moduleSound(this.lastRun);
  }

  // --- Showing it ---

  // Each is drawn only when it changes as seen: the bar when its thumb moves a pixel; the time
  // in words, the tab's title and the media session's position (which the browser moves on by
  // itself) with the shown second.
  showTime() {
    const total = this.totalTicks;
    const bar = this.element.position;
    const ticksPerPixel = total / Math.max(1, bar.clientWidth);
    const barMoved = Math.abs(this.heardTicks - bar.valueAsNumber) >= ticksPerPixel;
    if (!this.seeking && (bar.max !== String(total) || barMoved)) {
      bar.max = String(total);
      bar.value = String(this.heardTicks);
    }
    const text = `${formatTicks(this.heardTicks)} / ${formatTicks(total)}`;
    if (text === this.element.time.textContent) return;
    this.element.time.textContent = text;
    const song = this.songs[this.current];
    if (song) document.title = `${song.title} · Harps & Bells`;
    if ('mediaSession' in navigator && navigator.mediaSession.setPositionState && total > 0) {
      try {
        navigator.mediaSession.setPositionState({
          duration: total / kTickRate,
          position: Math.min(this.heardTicks, total) / kTickRate,
          playbackRate: 1,
        });
      } catch (error) {
        // A browser that refuses the state still plays.
      }
    }
  }

  showList() {
    const list = this.element.list;
    list.replaceChildren();
    this.songs.forEach((song, index) => {
      const item = document.createElement('li');
      if (index === this.current && this.active) item.setAttribute('aria-current', 'true');
      const choose = document.createElement('button');
      choose.type = 'button';
      choose.className = 'song';
      const title = document.createElement('span');
      title.className = 'song-title';
      title.textContent = song.title;
      const about = document.createElement('span');
      about.className = 'song-about';
      about.textContent = `${song.format}, ${song.duration}`;
      choose.append(title, about);
      choose.title = song.name;
      choose.addEventListener('click', () => this.play(index));
      const remove = document.createElement('button');
      remove.type = 'button';
      remove.className = 'song-remove';
      remove.textContent = '×';
      remove.setAttribute('aria-label', `Remove ${song.title} from the list`);
      remove.addEventListener('click', () => this.remove(index));
      item.append(choose, remove);
      list.appendChild(item);
    });
    this.element.box.hidden = this.songs.length === 0;
    if (!this.element.box.hidden && !this.devicesAsked) this.fillDevices();
    window.hbTest.song.listed = this.songs.map((song) => ({
      name: song.name, title: song.title, format: song.format, duration: song.duration,
      url: song.url,
    }));
    window.hbTest.song.active = this.active;
  }

  async fillDevices() {
    this.devicesAsked = true;
    for (const [value, label] of await deviceChoices()) {
      this.element.device.add(new Option(label, value, false, value === this.device));
    }
  }

  offerMediaSession() {
    if (!('mediaSession' in navigator)) return;
    const actions = {
      play: () => this.setPaused(false),
      pause: () => this.setPaused(true),
      previoustrack: () => this.previous(),
      nexttrack: () => this.next(),
      seekto: (details) => this.seek(details.seekTime * kTickRate),
    };
    for (const [action, handler] of Object.entries(actions)) {
      try {
        navigator.mediaSession.setActionHandler(action, handler);
      } catch (error) {
        // An action this browser does not offer.
      }
    }
  }

  // --- The controls ---

  wire() {
    const element = this.element;
    for (const rate of kSongRates) {
      element.rate.add(new Option(`${rate} Hz`, String(rate), false, rate === this.rate));
    }
    element.device.addEventListener('change', () => {
      this.device = element.device.value;
      store({songDevice: this.device});
      this.request(`device ${this.device}`);
    });
    element.rate.addEventListener('change', () => {
      this.rate = Number(element.rate.value);
      store({songRate: this.rate});
      this.request(`rate ${this.rate}`);
    });
    element.playPause.addEventListener('click', () => this.togglePaused());
    document.getElementById('song-previous').addEventListener('click', () => this.previous());
    document.getElementById('song-next').addEventListener('click', () => this.next());
    document.getElementById('song-back-to-disk').addEventListener('click', () => this.leave());
    // The bar follows the song except while it is held; letting go seeks there.
    element.position.addEventListener('input', () => {
      this.seeking = true;
      element.time.textContent =
          `${formatTicks(element.position.valueAsNumber)} / ${formatTicks(this.totalTicks)}`;
    });
    element.position.addEventListener('change', () => {
      this.seeking = false;
      this.seek(element.position.valueAsNumber);
    });
  }
}

function newSongId() {
  return `${Date.now()}-${Math.random().toString(36).slice(2)}`;
}

// The setup dialog's fourteen devices as the program names them: [name, label].
async function deviceChoices() {
  const checker = await songChecker();
  const lines = checker.ccall('hb_device_choices', 'string', [], []).trim().split('\n');
  return lines.map((line) => line.split('\t'));
}

// "1:02" from player ticks.
function formatTicks(ticks) {
  const seconds = Math.floor(ticks / kTickRate);
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`;
}

window.hbTest.song = {};
// Frames the emulated PC has queued for the sound card so far.
Object.defineProperty(window.hbTest.song, 'queuedFrames', {
  get: () => (soundForVolume ? soundForVolume.ring.count(SoundRing.kWritten) : 0),
  enumerable: true,
});
const songList = new SongList();

// Files opened or dropped: modules join the list; a data file becomes the disk (host.js).
async function takeFiles(files) {
  const added = [];
  const refused = [];
  for (const file of files) {
    statusText.textContent = `Checking ${file.name}...`;
    const bytes = new Uint8Array(await file.arrayBuffer());
    const judged = await judgeFile(file.name, bytes);
    if (judged.disk) {
      await takeDiskFile(file);
    } else if (judged.problem !== undefined) {
      refused.push(`${file.name}: ${judged.problem}`);
    } else {
      added.push({name: file.name, bytes, title: judged.title, format: judged.format,
                  duration: judged.duration});
    }
  }
  statusText.textContent =
      refused.length > 0 ? `Not a module or disk this page can play: ${refused.join('; ')}.` : '';
  if (added.length > 0) {
    // The list kept from the last visit comes first: read later, it would replace these.
    await songsRestored;
    await songList.add(added);
  }
}

// --- A module from a link: ?module=URL ---

// A module that has not arrived in this long has failed.
const kLinkTimeoutMs = 60000;
// What the status line says while the link's module is fetched and checked.
let linkFetchingText = '';

// The link's device and rate, checked as the program checks a link to the disk: null when the
// link names neither (the visitor's own choice plays); a device alone plays at the list's default
// rate, a rate alone on its default device.
async function linkDeviceAndRate() {
  const device = params.get('device') || '';
  const rate = params.get('rate') || '';
  if (device === '' && rate === '') return null;
  const checker = await songChecker();
  const answer = checker.ccall('hb_module_link', 'string', ['string', 'number'],
                               [device || kSongDefaultDevice, Number(rate || kSongDefaultRate)]);
  const [name, rest] = answer.split('\t');
  if (name === '') throw new Error(rest);
  return {device: name, rate: Number(rest)};
}

// The link's address, resolved against the page's: only http: and https: are fetched.
function linkedModuleUrl(text) {
  let url;
  try {
    url = new URL(text, location.href);
  } catch (error) {
    throw new Error('it is not an address');
  }
  if (url.protocol !== 'http:' && url.protocol !== 'https:') {
    throw new Error(`only http: and https: addresses are fetched, not ${url.protocol}`);
  }
  return url;
}

// The module's file name: the address's last part, else its host.
function linkedModuleName(url) {
  const last = url.pathname.split('/').pop();
  try {
    return decodeURIComponent(last) || url.hostname;
  } catch (error) {
    return last;
  }
}

function linkTimeout() {
  return new Error(`it did not arrive within ${kLinkTimeoutMs / 1000} s`);
}

// The module's bytes, no more than the largest module the program loads (its loaders refuse a
// larger file, so reading on would only fill memory).
async function fetchLinkedModule(url, largestBytes) {
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(), kLinkTimeoutMs);
  try {
    let response;
    try {
      response = await fetch(url, {mode: 'cors', credentials: 'omit', signal: abort.signal});
    } catch (error) {
      if (abort.signal.aborted) throw linkTimeout();
      // The browser tells a network failure and a refusal by CORS apart only in its console.
      throw new Error('the network failed, or the server does not allow this page to read it ' +
                      '(it sends no Access-Control-Allow-Origin for this page)');
    }
    if (!response.ok) {
      throw new Error(`the server answered ${response.status} ${response.statusText}`.trim());
    }
    const chunks = [];
    let length = 0;
    const reader = response.body.getReader();
    for (;;) {
      const {done, value} = await reader.read().catch(() => {
        throw abort.signal.aborted ? linkTimeout() : new Error('the network failed while it was read');
      });
      if (done) break;
      length += value.length;
      if (length > largestBytes) {
        reader.cancel().catch(() => {});
        throw new Error(`it is larger than ${largestBytes} bytes, the largest module the ` +
                        'program loads');
      }
      chunks.push(value);
    }
    return joinChunks(chunks, length);
  } finally {
    clearTimeout(timer);
  }
}

// Fetches, checks and lists the link's module: {index, choice} for the start, or {problem}.
async function openModuleLink(text) {
  let where = text;
  try {
    const url = linkedModuleUrl(text);
    where = url.href;
    const choice = await linkDeviceAndRate();
    linkFetchingText = `Fetching ${where}...`;
    statusText.textContent = linkFetchingText;
    const checker = await songChecker();
    const bytes = await fetchLinkedModule(url, checker._hb_largest_module_bytes());
    const name = linkedModuleName(url);
    const judged = await judgeFile(name, bytes);
    if (judged.disk) throw new Error('it is a disk, not a module: save it and use Open a disk…');
    if (judged.problem !== undefined) {
      throw new Error(`it is not a module this page can play: ${judged.problem}`);
    }
    await songsRestored;
    const index = await songList.addLinked({name, bytes, title: judged.title,
                                            format: judged.format, duration: judged.duration,
                                            url: url.href});
    if (statusText.textContent === linkFetchingText) statusText.textContent = '';
    return {index, choice};
  } catch (error) {
    const problem = `The link's module ${where} could not be opened: ${error.message}.`;
    window.hbTest.song.linkProblem = problem;
    statusText.textContent = problem;
    return {problem};
  } finally {
    linkFetchingText = '';
  }
}

// At the start (host.js): the link's module plays in place of the disk; a link that failed
// leaves its message, and the page goes on as it would without it.
async function playModuleLink() {
  if (!moduleLink) return;
  if (linkFetchingText) statusText.textContent = linkFetchingText;
  const opened = await moduleLink;
  if (opened.problem) {
    statusText.textContent = opened.problem;
    return;
  }
  if (opened.choice) songList.useDeviceAndRate(opened.choice.device, opened.choice.rate);
  songList.chooseAtStart(opened.index);
}

// --- A link to what plays ---

// The page's own address with only the link's options: {link, title}, or {problem} where there
// is none.
function linkToPlaying() {
  const link = new URL(location.pathname, location.href);
  if (songList.active) {
    const song = songList.songs[songList.current];
    if (!song) return {problem: 'No module plays: choose one in the list.'};
    if (!song.url) {
      return {problem: `${song.name} was opened from a file on this device: it has no address ` +
                       'to link to.'};
    }
    link.search = new URLSearchParams(
        {module: song.url, device: songList.device, rate: String(songList.rate)}).toString();
    return {link: link.href, title: song.title};
  }
  const disk = diskPlaying;
  if (!disk || !disk.title) return {problem: 'No song plays: start the disk or a module first.'};
  if (window.hbTest.diskName !== null) {
    return {problem: 'Links open the default disk: the songs of your own disk have none.'};
  }
  if (disk.item === 0) return {problem: 'The hidden song has no link: it is found on the disk.'};
  link.search = new URLSearchParams(
      {song: String(disk.item), device: disk.device, rate: String(disk.rate)}).toString();
  return {link: link.href, title: disk.title};
}

async function shareLink() {
  const {link, title, problem} = linkToPlaying();
  window.hbTest.sharedLink = link || null;
  if (problem) {
    statusText.textContent = problem;
    return;
  }
  if (navigator.share) {
    try {
      await navigator.share({title: `${title} · Harps & Bells`, url: link});
      return;
    } catch (error) {
      if (error.name === 'AbortError') return;  // the visitor closed the share sheet
    }
  }
  try {
    await navigator.clipboard.writeText(link);
    statusText.textContent = `Link copied: ${link}`;
  } catch (error) {
    // No clipboard (a page not served over https, say): the link is shown to copy by hand.
    statusText.textContent = `The link: ${link}`;
  }
}

function wireShareLink() {
  const button = document.getElementById('share-link');
  if (navigator.share) button.textContent = 'Share link';
  button.addEventListener('click', () => shareLink());
}

songList.wire();
wireShareLink();
const songsRestored = songList.restore();
const moduleLink = params.has('module') ? openModuleLink(params.get('module')) : null;

// What the page asks of the emulated PC while it runs (keys, taps, a module's seek, device and rate,
// the end of the run), in a SharedArrayBuffer: the worker's thread is busy with the program and
// takes no messages then, so it reads these where the program reads keys. Each request is a text
// of at most kLongestBytes of UTF-8 after a 16-bit length, in a byte ring; the page writes, the
// worker reads, and a waiting worker is woken. Loaded as a page script and by importScripts in
// the worker.
'use strict';

class RequestQueue {
  static kBytes = 16384;
  static kLongestBytes = 1024;
  static kWritten = 0;  // bytes written (the page)
  static kRead = 1;     // bytes read (the worker)
  static kWake = 2;     // counts the page's requests; the worker waits on it
  static kCounts = 3;

  constructor(buffer) {
    this.buffer = buffer || new SharedArrayBuffer(4 * RequestQueue.kCounts + RequestQueue.kBytes);
    this.counts = new Int32Array(this.buffer, 0, RequestQueue.kCounts);
    this.bytes = new Uint8Array(this.buffer, 4 * RequestQueue.kCounts, RequestQueue.kBytes);
    this.encoder = new TextEncoder();
    this.decoder = new TextDecoder();
  }

  // The page's side: false when the text is too long or the queue full (the request is dropped).
  send(text) {
    const encoded = this.encoder.encode(text);
    if (encoded.length > RequestQueue.kLongestBytes) return false;
    const written = Atomics.load(this.counts, RequestQueue.kWritten);
    const used = (written - Atomics.load(this.counts, RequestQueue.kRead)) | 0;
    if (used + 2 + encoded.length > RequestQueue.kBytes) return false;
    this.put(written, [encoded.length & 0xff, encoded.length >> 8]);
    this.put((written + 2) | 0, encoded);
    Atomics.store(this.counts, RequestQueue.kWritten, (written + 2 + encoded.length) | 0);
    Atomics.add(this.counts, RequestQueue.kWake, 1);
    Atomics.notify(this.counts, RequestQueue.kWake);
    return true;
  }

  // The worker's side: every request sent since the last call, oldest first.
  takeAll() {
    const texts = [];
    const written = Atomics.load(this.counts, RequestQueue.kWritten);
    let read = Atomics.load(this.counts, RequestQueue.kRead);
    while (((written - read) | 0) > 0) {
      const [low, high] = this.get(read, 2);
      const length = low | (high << 8);
      texts.push(this.decoder.decode(this.get((read + 2) | 0, length)));
      read = (read + 2 + length) | 0;
    }
    Atomics.store(this.counts, RequestQueue.kRead, read);
    return texts;
  }

  // The worker's side: blocks up to `ms` milliseconds, less when a request comes meanwhile.
  wait(ms) {
    const seen = Atomics.load(this.counts, RequestQueue.kWake);
    if (((Atomics.load(this.counts, RequestQueue.kWritten) -
          Atomics.load(this.counts, RequestQueue.kRead)) | 0) > 0) {
      return;
    }
    Atomics.wait(this.counts, RequestQueue.kWake, seen, ms);
  }

  put(at, values) {
    for (let k = 0; k < values.length; ++k) {
      this.bytes[(((at + k) | 0) >>> 0) % RequestQueue.kBytes] = values[k];
    }
  }

  get(at, count) {
    const out = new Uint8Array(count);
    for (let k = 0; k < count; ++k) {
      out[k] = this.bytes[(((at + k) | 0) >>> 0) % RequestQueue.kBytes];
    }
    return out;
  }
}

globalThis.RequestQueue = RequestQueue;

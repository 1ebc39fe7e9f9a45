// The sound card's queue, shared by the emulated PC's worker (which writes frames), the
// AudioWorklet (which plays them) and the page (which shows pictures at their sound): a ring of
// interleaved stereo float frames in a SharedArrayBuffer with its counts. The counts are frames
// since the ring was made, each written by one side only, compared with wrapping 32-bit
// arithmetic (12 hours of sound before a count wraps, and differences stay right past that).
// Loaded as a page script, by importScripts in the worker and as a worklet module.
'use strict';

class SoundRing {
  static kFrames = 32768;  // 0.68 s at 48 kHz: more than the queue's high mark and a block
  static kWritten = 0;     // frames written (the worker)
  static kPlayed = 1;      // frames played (the worklet, or the page's wall clock without one)
  static kRunStart = 2;    // the frame the run in play starts at: frames before it are dropped
  static kUnderruns = 3;   // render quanta the worklet found the queue empty in (the worklet)
  static kCounts = 4;

  // A new ring, or the view of one another side made.
  constructor(buffer) {
    this.buffer = buffer ||
        new SharedArrayBuffer(4 * SoundRing.kCounts + 8 * SoundRing.kFrames);
    this.counts = new Int32Array(this.buffer, 0, SoundRing.kCounts);
    this.samples = new Float32Array(this.buffer, 4 * SoundRing.kCounts, 2 * SoundRing.kFrames);
  }

  count(which) {
    return Atomics.load(this.counts, which);
  }

  set(which, value) {
    Atomics.store(this.counts, which, value | 0);
  }

  // Frames played of the run in play (0 until the worklet has dropped the runs before it).
  playedInRun() {
    return Math.max(0, (this.count(SoundRing.kPlayed) - this.count(SoundRing.kRunStart)) | 0);
  }

  // Frames queued and not played yet.
  queued() {
    const from = this.later(this.count(SoundRing.kPlayed), this.count(SoundRing.kRunStart));
    return Math.max(0, (this.count(SoundRing.kWritten) - from) | 0);
  }

  later(a, b) {
    return ((a - b) | 0) >= 0 ? a : b;
  }

  // The worker's side: a run starts with an empty queue at the frames written so far.
  startRun() {
    this.set(SoundRing.kRunStart, this.count(SoundRing.kWritten));
  }

  // The worker's side: interleaved frames in; what finds no room is dropped (the worker waits
  // for the queue long before it is full).
  write(frames) {
    const room = SoundRing.kFrames - this.queued();
    const count = Math.min(frames.length / 2, room);
    let at = this.count(SoundRing.kWritten);
    for (let done = 0; done < count;) {
      const slot = (at >>> 0) % SoundRing.kFrames;
      const take = Math.min(count - done, SoundRing.kFrames - slot);
      this.samples.set(frames.subarray(2 * done, 2 * (done + take)), 2 * slot);
      done += take;
      at = (at + take) | 0;
    }
    this.set(SoundRing.kWritten, at);
  }

  // The worklet's side: up to `count` frames from frame `at` into the channels, from `offset`.
  read(at, count, left, right, offset) {
    const samples = this.samples;
    for (let done = 0; done < count;) {
      const slot = (((at + done) | 0) >>> 0) % SoundRing.kFrames;
      const take = Math.min(count - done, SoundRing.kFrames - slot);
      for (let k = 0, from = 2 * slot, to = offset + done; k < take; ++k, from += 2, ++to) {
        left[to] = samples[from];
        right[to] = samples[from + 1];
      }
      done += take;
    }
  }
}

globalThis.SoundRing = SoundRing;

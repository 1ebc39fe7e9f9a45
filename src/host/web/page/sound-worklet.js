// The page's sound card: plays the shared ring of stereo frames the emulated PC's worker writes
// (sound-ring.js, loaded first), at the audio clock, and counts the frames played in the ring,
// which paces the machine. A run starts playing only once the queue holds its first blocks, so
// the start of a run is no gap; when the queue runs dry later the last level fades to silence,
// so a gap is heard as a dip, not a click. No message passes per block.
const kFadeFrames = 128;
// Two blocks of 1024 frames: one to play, one in hand.
const kStartFrames = 2048;

class SoundQueue extends AudioWorkletProcessor {
  constructor(options) {
    super();
    this.ring = new SoundRing(options.processorOptions.ring);
    this.runStart = this.ring.count(SoundRing.kRunStart);
    this.started = false;
    this.last = [0, 0];
  }

  process(inputs, outputs) {
    const ring = this.ring;
    const left = outputs[0][0];
    const right = outputs[0][1] || left;
    let played = ring.count(SoundRing.kPlayed);
    const runStart = ring.count(SoundRing.kRunStart);
    if (runStart !== this.runStart) {
      // A new run: what is left of the one before is dropped.
      this.runStart = runStart;
      this.started = false;
      played = ring.later(played, runStart);
      ring.set(SoundRing.kPlayed, played);
    }
    const queued = Math.max(0, (ring.count(SoundRing.kWritten) - played) | 0);
    if (!this.started) {
      if (queued < kStartFrames) return true;  // the outputs come zeroed
      this.started = true;
      this.port.postMessage({startedAt: runStart});
    }
    const take = Math.min(left.length, queued);
    ring.read(played, take, left, right, 0);
    ring.set(SoundRing.kPlayed, played + take);
    if (take > 0) this.last = [left[take - 1], right[take - 1]];
    if (take < left.length) {
      ring.set(SoundRing.kUnderruns, ring.count(SoundRing.kUnderruns) + 1);
      for (let k = take; k < left.length; ++k) {
        const gain = Math.max(0, 1 - (k - take + 1) / kFadeFrames);
        left[k] = this.last[0] * gain;
        right[k] = this.last[1] * gain;
      }
      this.last = [left[left.length - 1], right[left.length - 1]];
    }
    return true;
  }
}

registerProcessor('sound-queue', SoundQueue);

// The page's sound card: a queue of stereo frames from the emulated PC, played at the audio
// clock. It reports how many frames it has played, which paces the machine. It starts playing
// only once the queue holds its first blocks, so the start of a run is no gap; when the queue
// runs dry later the last level fades to silence, so a gap is heard as a dip, not a click.
const kReportEveryFrames = 512;
const kFadeFrames = 128;
// Two of the page's blocks of 1024 frames: one to play, one in hand.
const kStartFrames = 2048;

class SoundQueue extends AudioWorkletProcessor {
  constructor() {
    super();
    this.generation = 0;
    this.underruns = 0;
    this.restart();
    this.port.onmessage = (event) => {
      if (event.data instanceof Float32Array) {
        this.chunks.push(event.data);
        this.queued += event.data.length / 2;
      } else if (event.data.restart !== undefined) {
        this.generation = event.data.restart;
        this.restart();
      }
    };
  }

  // A new run: its own queue and count, waiting for its first blocks again.
  restart() {
    this.chunks = [];
    this.offset = 0;  // frames of chunks[0] already played
    this.queued = 0;
    this.played = 0;
    this.started = false;
    this.sinceReport = 0;
    this.last = [0, 0];
  }

  process(inputs, outputs) {
    const left = outputs[0][0];
    const right = outputs[0][1] || left;
    if (!this.started) {
      if (this.queued < kStartFrames) return true;  // the outputs come zeroed
      this.started = true;
    }
    let i = 0;
    while (i < left.length && this.chunks.length > 0) {
      const chunk = this.chunks[0];
      const frames = chunk.length / 2;
      const take = Math.min(left.length - i, frames - this.offset);
      for (let k = 0; k < take; ++k) {
        left[i + k] = chunk[2 * (this.offset + k)];
        right[i + k] = chunk[2 * (this.offset + k) + 1];
      }
      i += take;
      this.offset += take;
      this.played += take;
      this.queued -= take;
      if (this.offset >= frames) {
        this.chunks.shift();
        this.offset = 0;
      }
    }
    if (i > 0) {
      this.last = [left[i - 1], right[i - 1]];
    }
    if (i < left.length) {
      ++this.underruns;
      for (let k = i; k < left.length; ++k) {
        const gain = Math.max(0, 1 - (k - i + 1) / kFadeFrames);
        left[k] = this.last[0] * gain;
        right[k] = this.last[1] * gain;
      }
      this.last = [left[left.length - 1], right[left.length - 1]];
    }
    this.sinceReport += left.length;
    if (this.sinceReport >= kReportEveryFrames) {
      this.sinceReport = 0;
      this.port.postMessage(
          {generation: this.generation, played: this.played, underruns: this.underruns});
    }
    return true;
  }
}

registerProcessor('sound-queue', SoundQueue);

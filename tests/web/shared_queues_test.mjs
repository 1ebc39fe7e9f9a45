// The page's shared queues under Node: the sound ring and the request queue keep order and
// content across their ends and across the wrap of their 32-bit counts, drop what finds no room
// rather than overwrite, and a new run's sound starts from an empty queue.
//
// Usage: node shared_queues_test.mjs PAGE_DIR
import path from 'node:path';
import {pathToFileURL} from 'node:url';

import {Failures} from './page_runner.mjs';

const [pageDir] = process.argv.slice(2);
if (!pageDir) {
  console.error('usage: node shared_queues_test.mjs PAGE_DIR');
  process.exit(2);
}
await import(pathToFileURL(path.join(pageDir, 'sound-ring.js')).href);
await import(pathToFileURL(path.join(pageDir, 'request-queue.js')).href);
const {SoundRing, RequestQueue} = globalThis;
const failures = new Failures();

// Frames numbered from `first`: left n, right -n.
function frames(first, count) {
  const out = new Float32Array(count * 2);
  for (let k = 0; k < count; ++k) {
    out[2 * k] = first + k;
    out[2 * k + 1] = -(first + k);
  }
  return out;
}

// Plays `count` frames as the worklet does; returns the left channel.
function play(ring, count) {
  const left = new Float32Array(count);
  const right = new Float32Array(count);
  const played = ring.count(SoundRing.kPlayed);
  ring.read(played, count, left, right, 0);
  for (let k = 0; k < count; ++k) {
    if (right[k] !== -left[k]) failures.add(`frame ${k}: right ${right[k]}, left ${left[k]}`);
  }
  ring.set(SoundRing.kPlayed, played + count);
  return left;
}

function expectRun(what, got, first) {
  for (let k = 0; k < got.length; ++k) {
    if (got[k] !== first + k) {
      failures.add(`${what}: frame ${k} is ${got[k]}, not ${first + k}`);
      return;
    }
  }
  console.log(`ok   ${what}`);
}

// The ring's counts start near where 32-bit counts wrap: from 12 s before to past it.
for (const start of [0, 0x7fffffff - 1000, -1 - 1000]) {
  const ring = new SoundRing();
  for (const which of [SoundRing.kWritten, SoundRing.kPlayed, SoundRing.kRunStart]) {
    ring.set(which, start);
  }
  let next = 0;
  let heard = 0;
  for (let round = 0; round < 12; ++round) {
    ring.write(frames(next, 3000));
    next += 3000;
    const got = play(ring, 2500);
    for (let k = 0; k < got.length; ++k) {
      if (got[k] !== heard + k) {
        failures.add(`start ${start}, round ${round}: frame ${heard + k} heard as ${got[k]}`);
        break;
      }
    }
    heard += 2500;
  }
  if (ring.queued() !== next - heard || ring.playedInRun() !== heard) {
    failures.add(`start ${start}: ${ring.queued()} queued and ${ring.playedInRun()} played, ` +
                 `not ${next - heard} and ${heard}`);
  } else {
    console.log(`ok   the ring keeps its frames in order from count ${start}`);
  }
}

{
  // A full ring drops what finds no room; the frames queued stay as they were.
  const ring = new SoundRing();
  ring.write(frames(0, SoundRing.kFrames - 10));
  ring.write(frames(SoundRing.kFrames - 10, 100));
  if (ring.queued() !== SoundRing.kFrames) failures.add(`a full ring holds ${ring.queued()}`);
  expectRun('a full ring drops the frames beyond it', play(ring, SoundRing.kFrames), 0);
}

{
  // A new run: the frames left of the run before are not played, its count starts at zero.
  const ring = new SoundRing();
  ring.write(frames(0, 4000));
  play(ring, 1000);
  ring.startRun();
  if (ring.queued() !== 0 || ring.playedInRun() !== 0) {
    failures.add(`a new run starts with ${ring.queued()} queued, ${ring.playedInRun()} played`);
  }
  ring.write(frames(100000, 500));
  // The worklet moves on to the run's start before it plays.
  ring.set(SoundRing.kPlayed,
           ring.later(ring.count(SoundRing.kPlayed), ring.count(SoundRing.kRunStart)));
  expectRun('a new run drops the sound of the run before', play(ring, 500), 100000);
  if (ring.playedInRun() !== 500) failures.add(`the run has played ${ring.playedInRun()}, not 500`);
}

{
  // Requests across the queue's end and its counts' wrap, in order, UTF-8 intact.
  const queue = new RequestQueue();
  for (const which of [RequestQueue.kWritten, RequestQueue.kRead]) {
    Atomics.store(queue.counts, which, 0x7fffffff - 50);
  }
  const sent = [];
  const taken = [];
  for (let k = 0; k < 3000; ++k) {
    const text = `${k}\tkey\t${k % 7 === 0 ? 'tap 0.5 0.25 é' : 'Enter'}`;
    if (!queue.send(text)) failures.add(`request ${k} found no room in an emptied queue`);
    sent.push(text);
    if (k % 50 === 49) taken.push(...queue.takeAll());
  }
  taken.push(...queue.takeAll());
  if (JSON.stringify(taken) !== JSON.stringify(sent)) {
    failures.add(`${taken.length} requests taken of ${sent.length}, or out of order`);
  } else {
    console.log(`ok   ${sent.length} requests in order across the queue's end and count wrap`);
  }
  // A queue nobody reads fills and refuses more; a text too long is refused.
  let accepted = 0;
  while (queue.send('0\tkey\tEnter') && accepted < RequestQueue.kBytes) ++accepted;
  const long = queue.send('x'.repeat(RequestQueue.kLongestBytes + 1));
  const fitting = Math.floor(RequestQueue.kBytes / (2 + '0\tkey\tEnter'.length));
  if (accepted !== fitting || long) {
    failures.add(`a full queue took ${accepted} requests (room for ${fitting}); long text: ${long}`);
  } else {
    console.log(`ok   a full queue takes ${accepted} requests and refuses more`);
  }
  if (queue.takeAll().length !== accepted) failures.add('the full queue lost requests');
}

process.exit(failures.finish('the shared queues keep their order across their ends'));

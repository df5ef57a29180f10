// The game's files on the server beside the page (data/), read in 64 KiB
// blocks with HTTP range requests and kept in memory and in the browser's
// cache storage; a server that answers a range request with the whole file
// gets one download (with the progress bar) and every read is served from it.
//
// Every answer is checked before it is believed (the status, the range the
// server says it sent, the length of the body), a request that gets no
// answer gives up after a time limit, and each request is tried twice. A
// file that cannot be had or read is recorded in failures; a read that
// fails after the game has started is recorded as broken, and the host
// ends the game with a message naming the file.
"use strict";

class DataError extends Error {
  constructor(why, { retry = true } = {}) {
    super(why);
    this.retry = retry;
  }
}

const MolvoFiles = {
  BLOCK: 65536,
  DIRECTORY_BYTES: 16384,      // at the start of the archive
  READ_AHEAD: 1,               // blocks fetched beyond a miss, for the next reads...
  MOST_AHEAD: 16,              // ...doubled up to this while the reads go on in order
  WHOLE_LIMIT: 2097152,        // bytes of a resource fetched with its first read that must wait
  CACHE_LIMIT: 128 * 1048576,  // bytes of blocks kept in memory
  TRIES: 2,
  timeoutMs: 20000,            // a request without a byte for this long has failed
  files: [],
  opened: new Map(),           // url -> Promise of the id (or -1)
  requests: new Map(),         // stream number -> its outstanding request
  arriving: new Map(),         // "id:offset:count" -> a fetch for bytesReady(): "on its way", "ended"
  cached: 0,
  listing: null,               // the files the data folder holds (data/files.json), or null: unknown
  store: null,                 // the cache storage of the data, or null where there is none
  failure: null,               // the last file that could not be had: {url, why}
  failures: new Map(),         // url -> why, for every file that could not be had
  broken: null,                // {url, why}: a read after the start failed
  waiting: 0,                  // reads of the game waiting for the network
  video: null,                 // the read-ahead of the video last opened: {file, next, last, held}
  VIDEO_RUN: 4,                // blocks in one request of a video's read-ahead
  VIDEO_REQUESTS: 2,           // of them, in flight at once
  HOLD_SECONDS: 1,             // of a video, fetched before it starts
  WAIT_SHOWN_AFTER_MS: 300,    // a wait of the game for data longer than this shows its progress
  JOIN_GAP: 16384,             // bytes between two ranges fetched at once that one request takes with them
  PREFETCH_RUN: 4,             // blocks in one request of the background fetch (a read of the game waits behind one)
  prefetchDone: false,
  stats: { rangeRequests: 0, rangeBytes: 0, wholeDownloads: 0, storedBlocks: 0, failedRequests: 0 },

  // While the game loads: the listing of the data folder, the cache
  // storage, and the first block of each archive the listing names.
  prepare() {
    this.ready = this.prepareNow();
    return this.ready;
  },

  async prepareNow() {
    const seconds = MolvoPage.optionNumber("request-timeout");
    if (seconds > 0) this.timeoutMs = seconds * 1000;
    try {
      const response = await fetch("data/files.json", { cache: "no-cache" });
      if (response.ok) this.listing = new Set((await response.json()).files.map((name) => "data/" + name));
    } catch (error) {
      this.listing = null;  // no listing: every file the game may need is asked for
    }
    try {
      if (self.caches) this.store = await caches.open("molvo-data");
    } catch (error) {
      this.store = null;
    }
    for (const url of this.listing || []) if (/GAME1\.WAD$/.test(url)) this.probeOnce(url);
  },

  async open(url) {
    await this.ready;
    return this.probeOnce(url);
  },

  probeOnce(url) {
    if (!this.opened.has(url)) this.opened.set(url, this.probe(url));
    return this.opened.get(url);
  },

  fail(url, why) {
    this.failure = { url, why };
    this.failures.set(url, why);
  },

  // The body of a response, its pieces handed to progress; fails when no
  // piece has come for the time limit (abort stops the request) or the
  // connection breaks.
  async body(response, abort, expected, progress, onPiece) {
    const reader = response.body.getReader();
    const pieces = [];
    let loaded = 0;
    for (;;) {
      let piece;
      try {
        piece = await this.inTime(reader.read(), abort);
      } catch (error) {
        if (error instanceof DataError) throw error;
        throw new DataError("the connection broke after " + loaded + (expected === null ? "" : " of " + expected) + " bytes");
      }
      const { done, value } = piece;
      if (done) break;
      if (onPiece) onPiece(value, loaded);
      pieces.push(value);
      loaded += value.length;
      if (progress) progress(loaded);
    }
    const whole = new Uint8Array(loaded);
    let at = 0;
    for (const piece of pieces) {
      whole.set(piece, at);
      at += piece.length;
    }
    return whole;
  },

  inTime(promise, abort) {
    let timer;
    const late = new Promise((_, reject) => {
      timer = setTimeout(() => {
        reject(new DataError("no answer from the server in " + this.timeoutMs / 1000 + " s"));
        abort.abort();  // after: the request's own rejection must not win the race
      }, this.timeoutMs);
    });
    return Promise.race([promise, late]).finally(() => clearTimeout(timer));
  },

  // One GET of url (bytes start..end, or the whole file when end is null
  // and the server has no ranges): {status, bytes, total, identity}. The
  // pieces of a 206 whose range is right go to onPiece(piece, at) as they come.
  async fetchOnce(url, start, end, { priority = "high", progress = null, onPiece = null } = {}) {
    const abort = new AbortController();
    const headers = { Range: "bytes=" + start + "-" + (end === null ? "" : end) };
    let response;
    try {
      response = await this.inTime(fetch(url, { headers, signal: abort.signal, priority, cache: "no-cache" }), abort);
    } catch (error) {
      throw error instanceof DataError ? error : new DataError("no answer from the server");
    }
    const identity = [response.headers.get("ETag"), response.headers.get("Last-Modified")].join("|");
    if (response.status === 404) throw new DataError("HTTP 404", { retry: false });
    if (response.status === 416) {
      response.body && response.body.cancel().catch(() => {});
      return { status: 416, bytes: new Uint8Array(0), total: 0, identity };
    }
    if (response.status !== 200 && response.status !== 206) {
      response.body && response.body.cancel().catch(() => {});
      throw new DataError("HTTP " + response.status, { retry: response.status >= 500 || response.status === 429 });
    }
    let total = null, expected = null;
    if (response.status === 206) {
      const range = /^bytes (\d+)-(\d+)\/(\d+)$/.exec((response.headers.get("Content-Range") || "").trim());
      if (!range || Number(range[1]) !== start || (end !== null && Number(range[2]) > end) ||
          Number(range[2]) >= Number(range[3])) {
        abort.abort();
        throw new DataError("the server sent other bytes than asked for (Content-Range " +
                            response.headers.get("Content-Range") + ")");
      }
      total = Number(range[3]);
      expected = Number(range[2]) - start + 1;
    } else if (response.headers.get("Content-Length") !== null && !response.headers.get("Content-Encoding")) {
      // A compressed body is longer than the length of what was sent.
      expected = Number(response.headers.get("Content-Length"));
    }
    // Only a whole download takes long enough to show its progress.
    const shown = response.status === 200 && progress ? (loaded) => progress(loaded, expected || 0) : null;
    const bytes = await this.body(response, abort, expected, shown, response.status === 206 ? onPiece : null);
    if (expected !== null && bytes.length !== expected) {
      throw new DataError("the server sent " + bytes.length + " of " + expected + " bytes");
    }
    return { status: response.status, bytes, total: total === null ? bytes.length : total, identity };
  },

  // fetchOnce tried TRIES times while the failure may pass.
  async fetchChecked(url, start, end, options) {
    for (let attempt = 1; ; attempt++) {
      try {
        return await this.fetchOnce(url, start, end, options);
      } catch (error) {
        this.stats.failedRequests++;
        if (!(error instanceof DataError) || !error.retry || attempt >= this.TRIES) throw error;
      }
    }
  },

  // The first block of the file (of the archive only its directory, which
  // is all the game reads there before the title) tells its size and
  // whether the server has ranges; without an answer the file may still be
  // in the cache storage.
  async probe(url) {
    if (this.listing && !this.listing.has(url)) {
      this.fail(url, "not in data/files.json");
      return -1;
    }
    let answer;
    try {
      const first = /GAME1\.WAD$/.test(url) ? this.DIRECTORY_BYTES : this.BLOCK;
      answer = await this.fetchChecked(url, 0, first - 1, {
        progress: (loaded, total) => MolvoPage.progress(url, loaded, total),
      });
    } catch (error) {
      const stored = await this.storedFile(url);
      if (stored) return this.add(stored);
      this.fail(url, error.message);
      return -1;
    }
    const file = { url, size: answer.total, whole: null, blocks: new Map(), pending: new Map(), stored: new Set(),
                   spans: [] };
    if (answer.status === 206) {
      this.stats.rangeRequests++;
      this.stats.rangeBytes += answer.bytes.length;
      await this.remember(file, answer.identity);
      if (answer.bytes.length === Math.min(this.BLOCK, file.size)) {
        this.keep(file, 0, answer.bytes);
        this.store && this.storeBlock(file, 0, answer.bytes);
      } else {
        const bytes = answer.bytes;
        file.spans.push({ start: 0, end: bytes.length, bytes, loaded: bytes.length, done: Promise.resolve() });
      }
    } else {
      file.whole = answer.bytes;
      if (answer.status === 200) this.stats.wholeDownloads++;
    }
    return this.add(file);
  },

  add(file) {
    this.files.push(file);
    return this.files.length - 1;
  },

  // The archive that was opened, or null.
  archive() {
    return this.files.find((file) => /GAME1\.WAD$/.test(file.url)) || null;
  },

  // Cache storage: the file's size and identity under URL?molvo-file, each
  // block under URL?molvo-block=N. A file that changed on the server loses
  // its stored blocks.
  storeKey(url, what) {
    return new URL(url + "?molvo-" + what, location.href).href;
  },

  async remember(file, identity) {
    if (!this.store) return;
    try {
      const key = this.storeKey(file.url, "file");
      const known = await this.store.match(key);
      const record = known ? await known.json() : null;
      if (record && record.size === file.size && record.identity === identity) {
        for (const request of await this.store.keys()) {
          const block = /[?&]molvo-block=(\d+)$/.exec(request.url);
          if (block && request.url.startsWith(this.storeKey(file.url, "block="))) file.stored.add(Number(block[1]));
        }
        return;
      }
      for (const request of await this.store.keys()) {
        if (request.url.startsWith(this.storeKey(file.url, ""))) await this.store.delete(request);
      }
      await this.store.put(key, new Response(JSON.stringify({ size: file.size, identity })));
    } catch (error) {
      this.store = null;  // storage full or switched off: memory only
    }
  },

  async storedFile(url) {
    if (!this.store) return null;
    try {
      const known = await this.store.match(this.storeKey(url, "file"));
      if (!known) return null;
      const record = await known.json();
      const file = { url, size: record.size, whole: null, blocks: new Map(), pending: new Map(), stored: new Set(),
                     spans: [], offline: true };
      await this.remember(file, record.identity);
      return file;
    } catch (error) {
      return null;
    }
  },

  storeBlock(file, index, bytes) {
    if (!this.store || file.stored.has(index)) return;
    file.stored.add(index);
    this.store.put(this.storeKey(file.url, "block=" + index), new Response(bytes)).then(() => {
      this.stats.storedBlocks++;
    }).catch(() => file.stored.delete(index));
  },

  async storedBlock(file, index) {
    if (!file.stored.has(index)) return null;
    try {
      const found = await this.store.match(this.storeKey(file.url, "block=" + index));
      return found ? new Uint8Array(await found.arrayBuffer()) : null;
    } catch (error) {
      return null;
    }
  },

  size(id) {
    return this.files[id].size;
  },

  keep(file, index, bytes) {
    if (file.blocks.has(index)) this.cached -= file.blocks.get(index).length;
    file.blocks.set(index, bytes);
    this.cached += bytes.length;
    // The least recently used blocks go first (a Map keeps insertion order).
    while (this.cached > this.CACHE_LIMIT) {
      const oldest = file.blocks.keys().next().value;
      if (oldest === index) break;
      this.cached -= file.blocks.get(oldest).length;
      file.blocks.delete(oldest);
    }
  },

  blockCount(file) {
    return Math.ceil(file.size / this.BLOCK);
  },

  // Copies the bytes at once when all of them are here: the count, else -1.
  readCached(id, offset, pointer, count) {
    const file = this.files[id];
    count = Math.max(0, Math.min(count, file.size - offset));
    if (file.whole) {
      Module.HEAPU8.set(file.whole.subarray(offset, offset + count), pointer);
      return count;
    }
    if (count === 0) return 0;
    const first = Math.floor(offset / this.BLOCK), last = Math.floor((offset + count - 1) / this.BLOCK);
    for (let index = first; index <= last; index++) if (!file.blocks.has(index)) return this.readSpan(file, offset, pointer, count);
    let done = 0;
    for (let index = first; index <= last; index++) {
      const block = file.blocks.get(index);
      file.blocks.delete(index);  // most recently used again
      file.blocks.set(index, block);
      const from = offset + done - index * this.BLOCK;
      const piece = Math.min(block.length - from, count - done);
      if (piece <= 0) break;
      Module.HEAPU8.set(block.subarray(from, from + piece), pointer + done);
      done += piece;
    }
    return done;
  },

  // From a range fetched whole that holds all the bytes: the count, else -1.
  readSpan(file, offset, pointer, count) {
    const span = this.spanHolding(file, offset, count);
    if (!span || !span.bytes) return -1;
    Module.HEAPU8.set(span.bytes.subarray(offset - span.start, offset - span.start + count), pointer);
    return count;
  },

  spanHolding(file, offset, count) {
    return file.spans.find((span) => span.start <= offset && offset + count <= span.end) || null;
  },

  // Whether count bytes at offset are here (1) or on their way (0): a
  // first answer 0 fetches them in the background, behind nothing else;
  // once that has ended the answer is 1 even when they did not come, so
  // that the read itself waits for them and tells.
  bytesReady(id, offset, count) {
    const file = this.files[id];
    if (file.whole || this.holds(file, offset, count)) return 1;
    const key = id + ":" + offset + ":" + count;
    const arrival = this.arriving.get(key);
    if (arrival === "ended") {
      this.arriving.delete(key);
      return 1;
    }
    if (arrival === undefined) {
      this.arriving.set(key, "on its way");
      const first = Math.floor(offset / this.BLOCK), last = Math.floor((offset + count - 1) / this.BLOCK);
      this.waitFor(this.fetchBlocks(file, first, last, last, "high"), null, null)
        .finally(() => this.arriving.set(key, "ended"));
    }
    return 0;
  },

  holds(file, offset, count) {
    const span = this.spanHolding(file, offset, count);
    if (span && span.bytes) return true;
    const first = Math.floor(offset / this.BLOCK), last = Math.floor((offset + count - 1) / this.BLOCK);
    for (let index = first; index <= last; index++) if (!file.blocks.has(index)) return false;
    return true;
  },

  // Fetches what is missing, then copies: the bytes copied (fewer when the
  // server failed, and the failure is recorded as broken). In the archive,
  // end (where the resource being read ends) has the rest of the resource
  // fetched with it, up to WHOLE_LIMIT bytes. A long wait of the game shows
  // its progress; one of a read ahead (background) does not.
  async read(id, offset, pointer, count, { end = 0, background = false } = {}) {
    const file = this.files[id];
    count = Math.max(0, Math.min(count, file.size - offset));
    if (count === 0 || file.whole) return this.readCached(id, offset, pointer, count);
    const span = this.spanHolding(file, offset, count);
    if (span && !span.bytes) {
      await this.waitFor(span.done, file.url, () => [span.loaded, span.end - span.start]);
      const got = this.readCached(id, offset, pointer, count);
      if (got >= 0) return got;
    }
    const first = Math.floor(offset / this.BLOCK), last = Math.floor((offset + count - 1) / this.BLOCK);
    // A read that goes on where the last one's read-ahead reached fetches
    // further ahead, so that a large resource comes in few round trips.
    const inOrder = file.lastFirst !== undefined && first > file.lastFirst && first <= file.fetchedTo + 1;
    file.ahead = inOrder ? Math.min(2 * file.ahead, this.MOST_AHEAD) : this.READ_AHEAD;
    file.lastFirst = first;
    // The last block of the archive's resource, or 0.
    const resourceEnd = file === this.archive() && end > offset
      ? Math.floor((Math.min(end, offset + this.WHOLE_LIMIT) - 1) / this.BLOCK) : 0;
    file.fetchedTo = Math.min(Math.max(last + file.ahead, resourceEnd), this.blockCount(file) - 1);
    await this.waitFor(this.fetchBlocks(file, first, file.fetchedTo, last, "high"), background ? null : file.url,
                       () => this.blocksIn(file, first, Math.max(last, resourceEnd)));
    const got = this.readCached(id, offset, pointer, count);
    if (got >= 0) return got;
    if (!this.broken) this.broken = { url: file.url, why: this.failures.get(file.url) || "no answer from the server" };
    // The bytes up to the first block that did not arrive.
    let available = 0;
    for (let index = first; index <= last && file.blocks.has(index); index++) available = (index + 1) * this.BLOCK - offset;
    available = Math.min(available, count);
    return available > 0 ? this.readCached(id, offset, pointer, available) : 0;
  },

  // Blocks first..end are fetched in runs of missing blocks (from the cache
  // storage when it has them); resolves once first..needed are in.
  async fetchBlocks(file, first, end, needed, priority) {
    let index = first;
    while (index <= end) {
      if (file.blocks.has(index) || file.pending.has(index)) {
        index++;
        continue;
      }
      let runEnd = index;
      while (runEnd + 1 <= end && !file.blocks.has(runEnd + 1) && !file.pending.has(runEnd + 1)) runEnd++;
      const run = this.fetchRun(file, index, runEnd, priority);
      for (let i = index; i <= runEnd; i++) file.pending.set(i, run);
      index = runEnd + 1;
    }
    const waits = [];
    for (let i = first; i <= needed; i++) if (file.pending.has(i)) waits.push(file.pending.get(i));
    await Promise.all(waits);
  },

  // Blocks first..last from the cache storage or in one range request;
  // each is kept (and its wait in pending ends) as soon as its bytes are in.
  async fetchRun(file, first, last, priority) {
    const settle = new Map();
    for (let index = first; index <= last; index++) {
      file.pending.set(index, new Promise((resolve) => settle.set(index, resolve)));
    }
    const deliver = (index, bytes) => {
      this.keep(file, index, bytes);
      file.pending.delete(index);
      settle.get(index)();
    };
    try {
      while (first <= last) {
        const stored = await this.storedBlock(file, first);
        if (!stored) break;
        deliver(first++, stored);
      }
      if (first > last) return;
      if (file.offline) throw new DataError("no answer from the server");
      const start = first * this.BLOCK, stop = Math.min((last + 1) * this.BLOCK, file.size) - 1;
      const collect = this.blockCollector(first, stop - start + 1, (index, block) => {
        deliver(index, block);
        this.storeBlock(file, index, block);
      });
      const answer = await this.fetchChecked(file.url, start, stop, { priority, onPiece: collect });
      if (answer.total !== file.size) {
        throw new DataError("the file changed on the server (" + answer.total + " bytes instead of " + file.size + ")",
                            { retry: false });
      }
      this.stats.rangeRequests++;
      this.stats.rangeBytes += answer.bytes.length;
    } catch (error) {
      this.fail(file.url, String(error.message || error));
    } finally {
      for (const [index, resolve] of settle) {
        if (file.pending.has(index)) {
          file.pending.delete(index);
          resolve();
        }
      }
    }
  },

  // Cuts a body of size bytes, from block first on, into whole blocks for
  // done(index, bytes); a piece at 0 starts again (a second try).
  blockCollector(first, size, done) {
    let block = null, filled = 0, index = first, remaining = size;
    return (piece, at) => {
      if (at === 0) {
        block = null;
        index = first;
        remaining = size;
      }
      let from = 0;
      while (from < piece.length) {
        if (!block) {
          block = new Uint8Array(Math.min(this.BLOCK, remaining));
          filled = 0;
        }
        const part = Math.min(block.length - filled, piece.length - from);
        block.set(piece.subarray(from, from + part), filled);
        filled += part;
        from += part;
        if (filled === block.length) {
          remaining -= block.length;
          done(index++, block);
          block = null;
        }
      }
    };
  },

  // A video's bytes (the stream's range): fetched ahead of the game in
  // requests of VIDEO_RUN blocks, VIDEO_REQUESTS at a time, the whole video
  // as fast as the link allows. Resolves once its first HOLD_SECONDS are
  // in, so that the rest arrives while it plays.
  async readAhead(id, start, size) {
    const file = this.files[id];
    if (file.whole || size <= 0) return;
    const first = Math.floor(start / this.BLOCK), last = Math.floor((start + size - 1) / this.BLOCK);
    const video = { file, next: first, last, held: first };
    this.video = video;
    for (let i = 0; i < this.VIDEO_REQUESTS; i++) this.videoLane(video);
    await this.waitFor((async () => {
      await this.fetchBlocks(file, first, first, first, "high");
      const header = file.blocks.get(first);
      const seconds = header ? this.videoSeconds(header.subarray(start - first * this.BLOCK)) : 0;
      video.held = seconds > 0 ? Math.min(last, first + Math.ceil(size * this.HOLD_SECONDS / seconds / this.BLOCK)) : first;
      await this.fetchBlocks(file, first, video.held, video.held, "high");
    })(), file.url, () => this.blocksIn(file, first, video.held));
  },

  // A wait of the game: counted in waiting (the background fetch holds
  // back), and its progress shown once it lasts (not for url null: a read ahead).
  async waitFor(promise, url, amounts) {
    this.waiting++;
    const shown = url ? this.showWait(url, amounts) : { end() {} };
    try {
      await promise;
    } finally {
      this.waiting--;
      shown.end();
    }
  },

  // [bytes in, bytes of] blocks first..last.
  blocksIn(file, first, last) {
    let count = 0;
    for (let index = first; index <= last; index++) if (file.blocks.has(index)) count++;
    return [count * this.BLOCK, (last - first + 1) * this.BLOCK];
  },

  // A wait of the game for bytes of url that lasts longer than
  // WAIT_SHOWN_AFTER_MS shows how much of them is in (amounts() gives
  // [in, of]), until end().
  showWait(url, amounts) {
    let updates = null;
    const update = () => {
      const [loaded, total] = amounts();
      MolvoPage.progress(url, loaded, total);
    };
    const timer = setTimeout(() => {
      update();
      updates = setInterval(update, 100);
    }, this.WAIT_SHOWN_AFTER_MS);
    return {
      end: () => {
        clearTimeout(timer);
        if (updates === null) return;
        clearInterval(updates);
        MolvoPage.progressDone();
      },
    };
  },

  // True while a video's bytes are being fetched ahead of it.
  videoFetching() {
    return this.video !== null && this.video.next <= this.video.last;
  },

  async videoLane(video) {
    while (this.video === video && video.next <= video.last) {
      const first = video.next, end = Math.min(video.last, first + this.VIDEO_RUN - 1);
      video.next = end + 1;
      await this.fetchBlocks(video.file, first, end, end, "high");
    }
  },

  // The length of an AVI from its main header (frames and the time of one), or 0.
  videoSeconds(bytes) {
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.length);
    for (let at = 0; at + 32 <= Math.min(bytes.length, 512); at++) {
      if (bytes[at] === 0x61 && bytes[at + 1] === 0x76 && bytes[at + 2] === 0x69 && bytes[at + 3] === 0x68) {  // "avih"
        return view.getUint32(at + 8, true) * view.getUint32(at + 24, true) / 1e6;
      }
    }
    return 0;
  },

  // Ranges of the archive ((offset, size) pairs) asked for at once, each
  // in a request of its own (those that nearly touch in one), their bytes
  // kept whole and the whole blocks inside them also as blocks; a read
  // inside one waits for it. A range that fails is read block by block.
  fetchArchiveRanges(pairs) {
    const file = this.archive();
    if (!file || file.whole || file.offline) return;
    for (const [start, end] of this.joinedRanges(pairs)) {
      const span = { start, end, bytes: null, loaded: 0 };
      span.done = this.fetchChecked(file.url, start, end - 1, {
        priority: "high",
        onPiece: (piece, at) => { span.loaded = at + piece.length; },
      }).then((answer) => this.keepSpan(file, span, answer), () => {});
      file.spans.push(span);
    }
  },

  keepSpan(file, span, answer) {
    if (answer.total !== file.size || answer.bytes.length !== span.end - span.start) return;
    this.stats.rangeRequests++;
    this.stats.rangeBytes += answer.bytes.length;
    span.bytes = answer.bytes;
    for (let index = Math.ceil(span.start / this.BLOCK); index < this.blockCount(file); index++) {
      const from = index * this.BLOCK, to = Math.min(from + this.BLOCK, file.size);
      if (to > span.end) break;
      const block = answer.bytes.slice(from - span.start, to - span.start);
      this.keep(file, index, block);
      this.storeBlock(file, index, block);
    }
  },

  // (offset, size) pairs as [start, end) ranges in their order, one that
  // begins less than JOIN_GAP after the end of the one before joined to it.
  joinedRanges(pairs) {
    const ranges = [];
    for (let i = 0; i + 1 < pairs.length; i += 2) {
      const start = pairs[i], end = pairs[i] + pairs[i + 1];
      const last = ranges[ranges.length - 1];
      if (pairs[i + 1] <= 0) continue;
      if (last && start >= last[1] && start - last[1] < this.JOIN_GAP) last[1] = end;
      else ranges.push([start, end]);
    }
    return ranges;
  },

  // The host's plan: (offset, size) pairs of the archive's bytes.
  prefetchArchive(pairs) {
    const id = this.files.indexOf(this.archive());
    if (id < 0) return;
    const ranges = [];
    for (let i = 0; i + 1 < pairs.length; i += 2) {
      if (pairs[i + 1] > 0) ranges.push([Math.floor(pairs[i] / this.BLOCK), Math.floor((pairs[i] + pairs[i + 1] - 1) / this.BLOCK)]);
    }
    this.prefetch(id, ranges);
  },

  // After the title: the rest of the archive in the order given (block
  // ranges [first, last], the likely next first), one request at a time
  // behind what the game asks for and a video's read-ahead, kept in memory
  // and in the cache storage.
  async prefetch(id, ranges) {
    const file = this.files[id];
    if (file.whole || this.prefetching) return;
    this.prefetching = true;
    for (const [from, to] of ranges.concat([[0, this.blockCount(file) - 1]])) {
      for (let index = from; index <= Math.min(to, this.blockCount(file) - 1); index += this.PREFETCH_RUN) {
        while (this.waiting > 0 || this.videoFetching()) await new Promise((resolve) => setTimeout(resolve, 50));
        const end = Math.min(to, index + this.PREFETCH_RUN - 1, this.blockCount(file) - 1);
        await this.fetchBlocks(file, index, end, end, "low");
      }
    }
    this.prefetchDone = true;
  },

  // The stream handle's one outstanding request, into memory the ring keeps
  // for it until it is collected. A range fetched whole that holds its
  // start serves it at once (the stream asks for the rest after it).
  startRequest(stream, id, offset, pointer, count) {
    const file = this.files[id];
    const span = file.spans.find((held) => held.bytes && held.start <= offset && offset < held.end);
    const request = { bytes: span ? this.readSpan(file, offset, pointer, Math.min(count, span.end - offset))
                                   : this.readCached(id, offset, pointer, count), done: null };
    if (request.bytes < 0) {
      request.bytes = -2;
      request.done = this.read(id, offset, pointer, count, { background: true }).catch(() => 0).then((bytes) => {
        request.bytes = bytes;
      });
    }
    this.requests.set(stream, request);
  },

  pollRequest(stream) {
    const request = this.requests.get(stream);
    if (!request) return 0;
    if (request.bytes === -2) return -2;
    this.requests.delete(stream);
    return request.bytes;
  },

  async waitRequest(stream, milliseconds) {
    const request = this.requests.get(stream);
    if (request && request.done) {
      if (milliseconds < 0) await request.done;
      else await Promise.race([request.done, new Promise((resolve) => setTimeout(resolve, milliseconds))]);
    }
    return this.pollRequest(stream);
  },
};

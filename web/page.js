// The page's side of the browser host: the file cache that serves the
// game's reads from the server, the canvas, local storage, Web Audio and
// the messages on the page. The host (web_host.cpp, web_files.cpp) calls
// these objects; the compiled game (game.js) is loaded after this script.
"use strict";

const MolvoPage = {
  params: new URLSearchParams(location.search),
  canvas: null,
  context: null,

  start() {
    this.canvas = document.getElementById("screen");
    this.context = this.canvas.getContext("2d", { alpha: false });
    // The right button is the game's, not the browser's menu.
    this.canvas.addEventListener("contextmenu", (event) => event.preventDefault());
    this.canvas.addEventListener("contextrestored", () => this.redraw());
    document.title = this.language() === 0 ? "\u041f\u0435\u043b\u043b\u0432\u0438\u043a" : "Pellwick";
  },

  // 0 Russian, 1 English: ?lang=ru|en, else the browser's first language.
  language() {
    const asked = this.params.get("lang");
    if (asked === "ru") return 0;
    if (asked === "en") return 1;
    const languages = navigator.languages && navigator.languages.length ? navigator.languages : [navigator.language || ""];
    return String(languages[0]).toLowerCase().startsWith("ru") ? 0 : 1;
  },

  optionNumber(name) {
    const value = parseInt(this.params.get(name) || "0", 10);
    return Number.isFinite(value) ? value : 0;
  },

  optionText(name) {
    return this.params.has(name) ? this.params.get(name) : null;
  },

  // A copy of the text in the game's memory (from malloc), or 0 for null.
  newText(text) {
    if (text === null) return 0;
    const bytes = new TextEncoder().encode(text);
    const pointer = Module._malloc(bytes.length + 1);
    Module.HEAPU8.set(bytes, pointer);
    Module.HEAPU8[pointer + bytes.length] = 0;
    return pointer;
  },

  async fetchText(url) {
    try {
      const response = await fetch(url, { cache: "no-store" });
      return response.ok ? await response.text() : null;
    } catch (error) {
      return null;
    }
  },

  // A turn for the browser: a message to ourselves when there is no delay
  // (timers are held back to 4 ms when nested), a timer otherwise.
  yield(milliseconds) {
    return new Promise((resolve) => {
      if (milliseconds > 0) {
        setTimeout(resolve, milliseconds);
        return;
      }
      if (!this.channel) {
        this.channel = new MessageChannel();
        this.channel.port1.onmessage = () => this.channelWaiter();
      }
      this.channelWaiter = resolve;
      this.channel.port2.postMessage(0);
    });
  },

  // The picture lives in the game's memory; only the changed rows are drawn.
  present(pointer, first, count) {
    const width = this.canvas.width, height = this.canvas.height;
    if (!this.picture || this.picture.data.buffer !== Module.HEAPU8.buffer || this.picturePointer !== pointer) {
      this.picture = new ImageData(new Uint8ClampedArray(Module.HEAPU8.buffer, pointer, width * height * 4), width, height);
      this.picturePointer = pointer;
    }
    this.context.putImageData(this.picture, 0, 0, 0, first, width, count);
    this.loaded();
  },

  // A canvas whose contents the browser dropped gets the whole picture again.
  redraw() {
    if (this.picture) this.context.putImageData(this.picture, 0, 0);
  },

  canvasRect(pointer) {
    const rect = this.canvas.getBoundingClientRect();
    Module.HEAPF64.set([rect.left, rect.top, rect.width, rect.height], pointer >> 3);
  },

  toggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    } else if (document.documentElement.requestFullscreen) {
      document.documentElement.requestFullscreen().catch(() => {});
    }
  },

  // GAME.CFG and GAME.SAV: base64 under "molvo/NAME" in local storage.
  storageRead(name, pointer, size) {
    let text;
    try {
      text = localStorage.getItem("molvo/" + name);
    } catch (error) {
      return -1;
    }
    if (text === null) return -1;
    let bytes;
    try {
      bytes = Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
    } catch (error) {
      return -1;
    }
    const count = Math.max(0, Math.min(size, bytes.length));
    Module.HEAPU8.set(bytes.subarray(0, count), pointer);
    return count;
  },

  storageWrite(name, pointer, size) {
    const bytes = Module.HEAPU8.subarray(pointer, pointer + size);
    let text = "";
    for (let i = 0; i < bytes.length; i += 8192) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
    try {
      localStorage.setItem("molvo/" + name, btoa(text));
      return 1;
    } catch (error) {
      return 0;  // storage full or switched off
    }
  },

  // Loading: the bar shows a whole download; the first frame hides it.
  progress(url, loaded, total) {
    const box = document.getElementById("loading");
    box.hidden = false;
    const share = total > 0 ? Math.min(1, loaded / total) : 0;
    document.getElementById("loading-fill").style.width = (share * 100).toFixed(1) + "%";
    const megabytes = (n) => (n / 1048576).toFixed(1);
    document.getElementById("loading-text").textContent =
      url + ": " + megabytes(loaded) + (total > 0 ? " / " + megabytes(total) : "") + " MB";
  },

  loaded() {
    if (this.shown) return;
    this.shown = true;
    document.getElementById("loading").hidden = true;
  },

  // The first message stays: what follows from it says less.
  message(text) {
    document.getElementById("loading").hidden = true;
    const box = document.getElementById("message");
    if (!box.hidden) return;
    box.textContent = text;
    box.hidden = false;
    document.getElementById("screen").hidden = true;
  },

  // Shows text over the game with a button; resolves once it is pressed.
  notice(text) {
    const box = document.getElementById("notice");
    document.getElementById("notice-text").textContent = text;
    box.hidden = false;
    const button = document.getElementById("notice-button");
    button.focus();
    return new Promise((resolve) => {
      button.onclick = () => {
        box.hidden = true;
        resolve();
      };
    });
  },

  missingData(language) {
    // The archive's own failure says most, before any loose file's.
    const archive = MolvoFiles.failures.get("data/GAME1.WAD");
    const failure = archive !== undefined ? { url: "data/GAME1.WAD", why: archive }
      : MolvoFiles.failure || { url: "data/GAME1.WAD", why: "" };
    const why = failure.why ? " (" + failure.why + ")" : "";
    this.message(language === 0
      ? "\u0414\u0430\u043d\u043d\u044b\u0435 \u0438\u0433\u0440\u044b \u043d\u0435 \u0437\u0430\u0433\u0440\u0443\u0436\u0435\u043d\u044b: " +
        failure.url + why + ". \u041f\u043e\u043b\u043e\u0436\u0438\u0442\u0435 GAME1.WAD \u0432 \u043f\u0430\u043f\u043a\u0443 data \u0440\u044f\u0434\u043e\u043c \u0441 index.html."
      : "The game data cannot be loaded: " + failure.url + why + ". Put GAME1.WAD into the folder data beside index.html.");
  },

  gameOver(language) {
    this.message(language === 0
      ? "\u0418\u0433\u0440\u0430 \u043e\u043a\u043e\u043d\u0447\u0435\u043d\u0430. \u041e\u0431\u043d\u043e\u0432\u0438\u0442\u0435 \u0441\u0442\u0440\u0430\u043d\u0438\u0446\u0443, \u0447\u0442\u043e\u0431\u044b \u0438\u0433\u0440\u0430\u0442\u044c \u0441\u043d\u043e\u0432\u0430."
      : "The game has ended. Reload the page to play again.");
  },
};

// The game's files on the server, read in blocks with HTTP range requests
// and kept; a server that answers a range request with the whole file
// gets one download (with the progress bar) and every read is served from it.
const MolvoFiles = {
  BLOCK: 65536,
  READ_AHEAD: 4,              // blocks fetched beyond a miss, for the next reads
  CACHE_LIMIT: 128 * 1048576, // bytes of blocks kept
  files: [],
  opened: new Map(),          // url -> Promise of the id (or -1)
  requests: new Map(),        // stream number -> its outstanding request
  cached: 0,
  failure: null,              // the last file that could not be had: {url, why}
  failures: new Map(),        // url -> why, for every file that could not be had
  stats: { rangeRequests: 0, rangeBytes: 0, wholeDownloads: 0 },

  open(url) {
    if (!this.opened.has(url)) this.opened.set(url, this.probe(url));
    return this.opened.get(url);
  },

  async probe(url) {
    let response;
    try {
      response = await fetch(url, { headers: { Range: "bytes=0-" + (this.BLOCK - 1) } });
    } catch (error) {
      this.fail(url, "no answer from the server");
      return -1;
    }
    let file;
    if (response.status === 206) {
      const total = /\/(\d+)\s*$/.exec(response.headers.get("Content-Range") || "");
      const bytes = new Uint8Array(await response.arrayBuffer());
      this.stats.rangeRequests++;
      this.stats.rangeBytes += bytes.length;
      file = { url, size: total ? Number(total[1]) : bytes.length, whole: null, blocks: new Map(), pending: new Map() };
      if (!total) file.whole = bytes;
      else this.keep(file, 0, bytes);
    } else if (response.status === 200) {
      file = { url, whole: await this.download(url, response), blocks: null, pending: null };
      file.size = file.whole.length;
      this.stats.wholeDownloads++;
    } else if (response.status === 416) {
      file = { url, size: 0, whole: new Uint8Array(0), blocks: null, pending: null };  // an empty file
    } else {
      this.fail(url, "HTTP " + response.status);
      if (response.body) response.body.cancel().catch(() => {});
      return -1;
    }
    this.files.push(file);
    return this.files.length - 1;
  },

  fail(url, why) {
    this.failure = { url, why };
    this.failures.set(url, why);
  },

  async download(url, response) {
    const total = Number(response.headers.get("Content-Length") || 0);
    if (!response.body) return new Uint8Array(await response.arrayBuffer());
    const reader = response.body.getReader();
    const pieces = [];
    let loaded = 0;
    MolvoPage.progress(url, 0, total);
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      pieces.push(value);
      loaded += value.length;
      MolvoPage.progress(url, loaded, total);
    }
    const whole = new Uint8Array(loaded);
    let at = 0;
    for (const piece of pieces) {
      whole.set(piece, at);
      at += piece.length;
    }
    return whole;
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
    for (let index = first; index <= last; index++) if (!file.blocks.has(index)) return -1;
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

  // Fetches what is missing, then copies: the bytes copied (fewer when the
  // server failed).
  async read(id, offset, pointer, count) {
    const file = this.files[id];
    count = Math.max(0, Math.min(count, file.size - offset));
    if (count === 0 || file.whole) return this.readCached(id, offset, pointer, count);
    const first = Math.floor(offset / this.BLOCK), last = Math.floor((offset + count - 1) / this.BLOCK);
    await this.fetchBlocks(file, first, last);
    const got = this.readCached(id, offset, pointer, count);
    if (got >= 0) return got;
    // The bytes up to the first block that did not arrive.
    let available = 0;
    for (let index = first; index <= last && file.blocks.has(index); index++) available = (index + 1) * this.BLOCK - offset;
    available = Math.min(available, count);
    return available > 0 ? this.readCached(id, offset, pointer, available) : 0;
  },

  async fetchBlocks(file, first, last) {
    const blockCount = Math.ceil(file.size / this.BLOCK);
    let end = Math.min(last + this.READ_AHEAD, blockCount - 1);
    let index = first;
    while (index <= end) {
      if (file.blocks.has(index) || file.pending.has(index)) {
        index++;
        continue;
      }
      let runEnd = index;
      while (runEnd + 1 <= end && !file.blocks.has(runEnd + 1) && !file.pending.has(runEnd + 1)) runEnd++;
      const run = this.fetchRun(file, index, runEnd);
      for (let i = index; i <= runEnd; i++) file.pending.set(i, run);
      index = runEnd + 1;
    }
    const waits = [];
    for (let i = first; i <= last; i++) if (file.pending.has(i)) waits.push(file.pending.get(i));
    await Promise.all(waits);
  },

  async fetchRun(file, first, last) {
    const start = first * this.BLOCK, stop = Math.min((last + 1) * this.BLOCK, file.size) - 1;
    try {
      const response = await fetch(file.url, { headers: { Range: "bytes=" + start + "-" + stop } });
      if (response.status !== 206) throw new Error("HTTP " + response.status);
      const bytes = new Uint8Array(await response.arrayBuffer());
      this.stats.rangeRequests++;
      this.stats.rangeBytes += bytes.length;
      for (let index = first; index <= last; index++) {
        const from = (index - first) * this.BLOCK;
        if (from >= bytes.length) break;
        this.keep(file, index, bytes.slice(from, Math.min(from + this.BLOCK, bytes.length)));
      }
    } catch (error) {
      this.fail(file.url, String(error.message || error));
    } finally {
      for (let index = first; index <= last; index++) file.pending.delete(index);
    }
  },

  // The stream handle's one outstanding request, into memory the ring keeps
  // for it until it is collected.
  startRequest(stream, id, offset, pointer, count) {
    const request = { bytes: this.readCached(id, offset, pointer, count), done: null };
    if (request.bytes < 0) {
      request.bytes = -2;
      request.done = this.read(id, offset, pointer, count).catch(() => 0).then((bytes) => {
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

// Web Audio at the mixer's rate: a script processor pulls the mixer on the
// page's thread. Browsers start sound only after a click or a key.
const MolvoAudio = {
  context: null,
  node: null,
  pulled: 0,       // samples pulled since the start
  loud: 0,         // of them, samples away from silence
  peak: 0,
  lastPull: 0,

  open(rate) {
    try {
      this.context = new AudioContext({ sampleRate: rate });
      this.node = this.context.createScriptProcessor(2048, 0, 1);
    } catch (error) {
      this.context = null;
      return 0;
    }
    this.node.onaudioprocess = (event) => this.fill(event.outputBuffer.getChannelData(0));
    this.node.connect(this.context.destination);
    const resume = () => {
      if (!this.context) return;
      this.context.resume().then(() => {
        for (const type of ["pointerdown", "keydown", "touchend"]) document.removeEventListener(type, resume, true);
      }).catch(() => {});
    };
    for (const type of ["pointerdown", "keydown", "touchend"]) document.addEventListener(type, resume, true);
    return 1;
  },

  fill(out) {
    const pointer = Module._web_audio_fill(out.length);
    const samples = new Int16Array(Module.HEAP16.buffer, pointer, out.length);
    for (let i = 0; i < out.length; i++) {
      const sample = samples[i];
      out[i] = sample / 32768;
      const size = Math.abs(sample);
      if (size > 256) this.loud++;
      if (size > this.peak) this.peak = size;
    }
    this.pulled += out.length;
    this.lastPull = performance.now();
  },

  // Web Audio consumes the mixer: it pulled within the last half second.
  pulling() {
    return this.context && this.context.state === "running" && this.pulled > 0 &&
      performance.now() - this.lastPull < 500 ? 1 : 0;
  },

  close() {
    if (this.context) this.context.close().catch(() => {});
    this.context = null;
  },
};

// The share of the page's thread the game takes: the time between its
// resumption and its next wait (for a turn, a file, a notice).
const MolvoTiming = {
  busy: 0,          // milliseconds the game ran
  waits: 0,         // times it gave the thread back
  runningSince: performance.now(),

  async around(promise) {
    const now = performance.now();
    if (this.runningSince !== null) this.busy += now - this.runningSince;
    this.runningSince = null;
    this.waits++;
    try {
      return await promise;
    } finally {
      this.runningSince = performance.now();
    }
  },
};

// What tests and authors may ask the running game.
const Molvo = {
  state() {
    return JSON.parse(Module.UTF8ToString(Module._web_state_json()));
  },
  resume() {
    Module._web_resume();
  },
};

// Browsers let no page opened from a file fetch the data.
if (location.protocol === "file:") {
  MolvoPage.message(MolvoPage.language() === 0
    ? "\u041e\u0442\u043a\u0440\u043e\u0439\u0442\u0435 \u0441\u0442\u0440\u0430\u043d\u0438\u0446\u0443 \u0441 \u0432\u0435\u0431-\u0441\u0435\u0440\u0432\u0435\u0440\u0430 (make play-web): \u0441\u0442\u0440\u0430\u043d\u0438\u0446\u0430 \u0438\u0437 \u0444\u0430\u0439\u043b\u0430 \u043d\u0435 \u043c\u043e\u0436\u0435\u0442 \u0447\u0438\u0442\u0430\u0442\u044c \u0434\u0430\u043d\u043d\u044b\u0435 \u0438\u0433\u0440\u044b."
    : "Open this page from a web server (make play-web, or any static server): a page opened from a file cannot read the game's data.");
}

var Module = {
  preRun: [() => MolvoPage.start()],
  onAbort: (what) => MolvoPage.message("The game stopped: " + what),
  print: (text) => console.log(text),
  printErr: (text) => console.warn(text),
};

// The page's side of the browser host: the canvas, local storage, the
// messages and the title page, and the start: the data folder's listing
// is read, then the game is loaded, built with WebAssembly SIMD where the
// browser has it (game.js) and without it elsewhere (game-nosimd.js). The
// file cache is files.js, the sound audio.js, touch input touch.js; the
// host (web_host.cpp, web_files.cpp) calls these objects.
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
    document.title = this.title(this.language());
    document.getElementById("turn-hint").textContent = this.language() === 0
      ? "\u041f\u043e\u0432\u0435\u0440\u043d\u0438\u0442\u0435 \u0442\u0435\u043b\u0435\u0444\u043e\u043d \u0431\u043e\u043a\u043e\u043c: \u043a\u0430\u0440\u0442\u0438\u043d\u043a\u0430 \u0441\u0442\u0430\u043d\u0435\u0442 \u0431\u043e\u043b\u044c\u0448\u0435."
      : "Turn the phone on its side for a larger picture.";
    MolvoTouch.start();
    document.getElementById("title-play").addEventListener("click", () => location.reload());
    document.getElementById("message-reload").addEventListener("click", () => location.reload());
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

  // The picture lives in the game's memory; only the rectangle that changed is drawn.
  present(pointer, x, y, width, height) {
    if (!this.picture || this.picture.data.buffer !== Module.HEAPU8.buffer || this.picturePointer !== pointer) {
      const columns = this.canvas.width, rows = this.canvas.height;
      this.picture = new ImageData(new Uint8ClampedArray(Module.HEAPU8.buffer, pointer, columns * rows * 4), columns, rows);
      this.picturePointer = pointer;
    }
    this.context.putImageData(this.picture, 0, 0, x, y, width, height);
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

  // Why the latest write failed, as the game's UserFileFailure numbers:
  // 2 the storage is full, 4 the page may not keep anything, 0 unknown.
  storageFailure: 0,

  storageWrite(name, pointer, size) {
    const bytes = Module.HEAPU8.subarray(pointer, pointer + size);
    let text = "";
    for (let i = 0; i < bytes.length; i += 8192) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
    try {
      localStorage.setItem("molvo/" + name, btoa(text));
      return 1;
    } catch (error) {
      this.storageFailure = error.name === "QuotaExceededError" ? 2 : error.name === "SecurityError" ? 4 : 0;
      return 0;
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

  progressDone() {
    document.getElementById("loading").hidden = true;
  },

  // The first frame: the service worker keeps the page's files from now
  // on, so that they do not take the link from the title's data.
  loaded() {
    if (this.shown) return;
    this.shown = true;
    document.getElementById("loading").hidden = true;
    if (navigator.serviceWorker) navigator.serviceWorker.register("sw.js").catch(() => {});
  },

  // The first message stays: what follows from it says less. A message
  // about the data offers to load the page again.
  message(text, reload = false) {
    document.getElementById("loading").hidden = true;
    const box = document.getElementById("message");
    if (!box.hidden) return;
    document.getElementById("message-text").textContent = text;
    const button = document.getElementById("message-reload");
    button.textContent = this.language() === 0 ? "\u041f\u043e\u043f\u0440\u043e\u0431\u043e\u0432\u0430\u0442\u044c \u0441\u043d\u043e\u0432\u0430" : "Try again";
    button.hidden = !reload;
    box.hidden = false;
    document.getElementById("view").hidden = true;
  },

  // The archive was there but the game could not open it.
  damagedData(language) {
    const { url, size } = MolvoFiles.archive();
    this.message(language === 0
      ? "\u0414\u0430\u043d\u043d\u044b\u0435 \u0438\u0433\u0440\u044b \u043f\u043e\u0432\u0440\u0435\u0436\u0434\u0435\u043d\u044b: " + url + " (" + size +
        " \u0431\u0430\u0439\u0442) \u043d\u0435 \u0430\u0440\u0445\u0438\u0432 \u0438\u0433\u0440\u044b \u0438\u043b\u0438 \u043e\u0431\u0440\u0435\u0437\u0430\u043d."
      : "The game data is damaged: " + url + " (" + size + " bytes) is not a whole game archive.");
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
      : "The game data cannot be loaded: " + failure.url + why + ". Put GAME1.WAD into the folder data beside index.html.",
      failure.why !== "HTTP 404" && failure.why !== "not in data/files.json");
  },

  // A read from the server failed while the game ran.
  brokenData(language) {
    const { url, why } = MolvoFiles.broken;
    this.message(language === 0
      ? "\u0414\u0430\u043d\u043d\u044b\u0435 \u0438\u0433\u0440\u044b \u043d\u0435 \u0447\u0438\u0442\u0430\u044e\u0442\u0441\u044f \u0441 \u0441\u0435\u0440\u0432\u0435\u0440\u0430: " + url + " (" + why + ")."
      : "The game data could not be read from the server: " + url + " (" + why + ").", true);
  },

  // After Quit: the title page, with a button that plays again.
  gameOver(language) {
    document.getElementById("view").hidden = true;
    document.getElementById("title-name").textContent = this.title(language);
    const button = document.getElementById("title-play");
    button.textContent = language === 0 ? "\u0418\u0433\u0440\u0430\u0442\u044c \u0441\u043d\u043e\u0432\u0430" : "Play again";
    document.getElementById("title-page").hidden = false;
    button.focus();
  },

  title(language) {
    return language === 0 ? "\u041f\u0435\u043b\u043b\u0432\u0438\u043a" : "Pellwick";
  },
};

// The share of the page's thread the game takes: the time between its
// resumption and its next wait (for a turn or a file).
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
  running() {
    return Module.calledRun === true;
  },
};

var Module = {
  preRun: [() => MolvoPage.start()],
  // Compiled while it downloads where the server names its type (else once it is in).
  instantiateWasm(imports, receive) {
    MolvoPage.wasm.then((response) => {
      if (!response.ok) throw new Error("HTTP " + response.status);
      return /^application\/wasm/.test(response.headers.get("Content-Type") || "")
        ? WebAssembly.instantiateStreaming(response, imports)
        : response.arrayBuffer().then((bytes) => WebAssembly.instantiate(bytes, imports));
    }).then((result) => receive(result.instance), (error) => {
      MolvoPage.message("The game cannot be loaded: " + (error.message || error), true);
    });
    return {};
  },
  onAbort: (what) => MolvoPage.message("The game stopped: " + what, true),
  print: (text) => console.log(text),
  printErr: (text) => console.warn(text),
};

// The smallest module with a SIMD instruction: browsers without SIMD refuse it.
const SIMD_PROBE = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10, 10, 1, 8, 0,
                                   65, 0, 253, 15, 253, 98, 11]);

function startGame() {
  // Browsers let no page opened from a file fetch the data.
  if (location.protocol === "file:") {
    MolvoPage.message(MolvoPage.language() === 0
      ? "\u041e\u0442\u043a\u0440\u043e\u0439\u0442\u0435 \u0441\u0442\u0440\u0430\u043d\u0438\u0446\u0443 \u0441 \u0432\u0435\u0431-\u0441\u0435\u0440\u0432\u0435\u0440\u0430 (make play-web): \u0441\u0442\u0440\u0430\u043d\u0438\u0446\u0430 \u0438\u0437 \u0444\u0430\u0439\u043b\u0430 \u043d\u0435 \u043c\u043e\u0436\u0435\u0442 \u0447\u0438\u0442\u0430\u0442\u044c \u0434\u0430\u043d\u043d\u044b\u0435 \u0438\u0433\u0440\u044b."
      : "Open this page from a web server (make play-web, or any static server): a page opened from a file cannot read the game's data.");
    return;
  }
  MolvoFiles.prepare();
  const name = WebAssembly.validate(SIMD_PROBE) ? "game" : "game-nosimd";
  // The game's code is asked for with its script, not after it.
  MolvoPage.wasm = fetch(name + ".wasm", { credentials: "same-origin" });
  const script = document.createElement("script");
  script.src = name + ".js";
  script.onerror = () => MolvoPage.message("The game cannot be loaded: " + script.src, true);
  document.body.appendChild(script);
}

startGame();

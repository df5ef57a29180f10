// The browser host in headless chromium (driver.js).
//
//     node web_test.js BUILD_DIR [TEST...]
//
// (TEST: the name of one test in main, e.g. touch; all of them when none.)
// Serves BUILD_DIR/web (make web) on 127.0.0.1 and checks the page as a
// player meets it: the title equals molvo-headless's frame, the picture
// keeps 4:3 and the pointer maps to the frame, a click starts the intro
// with sound, the walkthrough reaches its end and Quit leads to the title
// page, saves survive a reload, a load makes no failing request; with a
// server that lies (cut bodies, resets, errors, silence, wrong ranges) and
// with damaged data the page says what is wrong instead of hanging; the
// build without SIMD plays the same frames; the page starts offline; touch
// alone plays the game.
"use strict";

const { execFileSync } = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");
const {
  WALKTHROUGH, launch, pageServer, check, summary, headlessFrame, canvasFrame, differing, waitFor, openPage, state,
  waitPaused, clientPoint,
} = require("./driver.js");

const ROPE = [1, 2, 3, 129];
const TIMEOUT = 300000;

async function newPage(browser, options = {}) {
  const context = await browser.newContext({ viewport: { width: 1024, height: 768 }, ...options });
  const page = await context.newPage();
  page.setDefaultTimeout(TIMEOUT);
  return page;
}

async function middleClick(page) {
  const size = await page.evaluate(() => [innerWidth, innerHeight]);
  await page.mouse.click(size[0] / 2, size[1] / 2);
}

async function messageText(page, seconds = 30) {
  return waitFor(page, "!document.getElementById('message').hidden && " +
                 "document.getElementById('message-text').textContent", seconds, "a message");
}

// molvo-headless starts with the pointer at 0,0 of the frame, the page with
// it off the picture until the player moves it: the frames the page is
// compared with begin with the pointer moved away.
const POINTER_AWAY = "1 move -1000 -1000\n";

function titleFrame(build, work, frame) {
  const script = path.join(work, "away.txt");
  fs.writeFileSync(script, POINTER_AWAY);
  return headlessFrame(build, work, frame, "en", ["--input", script]);
}

// The game's pointer is not drawn until the mouse has moved over the picture.
async function testTitleAndView(page, server, build, work) {
  const expected = titleFrame(build, work, 5), withPointer = headlessFrame(build, work, 5, "en");
  await openPage(page, server.url, "lang=en&ticks-per-frame=1&pause-at=5");
  await waitPaused(page, 5);
  const shown = await canvasFrame(page), pointer = (await state(page)).pointer;
  check(differing(shown, expected) === 0 && differing(withPointer, expected) > 0 && pointer[1] < 0,
        "the title on the canvas equals molvo-headless's frame 5 without the pointer (" + differing(shown, expected) +
        " pixels differ, the pointer at " + pointer + " would have been " + differing(withPointer, expected) + ")");
  // The title needs the directory and a few resources, not the whole archive.
  const stats = await page.evaluate(() => MolvoFiles.stats);
  const archive = fs.statSync(path.join(build, "web", "data", "GAME1.WAD")).size;
  check(stats.wholeDownloads === 0 && stats.rangeRequests > 0 && stats.rangeBytes < archive / 4,
        "the title comes from range requests for a part of the " + archive + "-byte archive (" + JSON.stringify(stats) + ")");

  // A wide window: the picture keeps 4:3 in the middle, the pointer maps to the frame.
  await page.setViewportSize({ width: 1200, height: 600 });
  const rect = await page.evaluate(() => {
    const r = document.getElementById("screen").getBoundingClientRect();
    return [r.left, r.top, r.width, r.height];
  });
  check(Math.abs(rect[2] - 800) < 1 && Math.abs(rect[3] - 600) < 1 && Math.abs(rect[0] - 200) < 1 && Math.abs(rect[1]) < 1,
        "in a 1200x600 window the canvas is 800x600 at x 200 (" + rect + ")");
  for (const [client, frame] of [[[200, 0], [0, 0]], [[600, 300], [320, 240]], [[999, 599], [639, 479]],
                                 [[100, 300], [-80, 240]]]) {
    await page.mouse.move(client[0], client[1]);
    await page.evaluate(() => Molvo.resume());
    await page.waitForTimeout(200);
    const pointer = (await state(page)).pointer;
    check(pointer[0] === frame[0] && pointer[1] === frame[1],
          "the pointer at " + client + " of the window is " + frame + " of the frame (" + pointer + ")");
  }
}

async function testLanguageAndFullscreen(browser, server) {
  for (const [query, locale, language] of [["lang=en", "ru-RU", 1], ["lang=ru", "en-US", 0], ["", "ru-RU", 0],
                                           ["", "de-DE", 1]]) {
    const page = await newPage(browser, { locale });
    await openPage(page, server.url, query);
    const shown = await waitFor(page, "Molvo.state().frames > 2 && Molvo.state()", 30, "the title");
    check(shown.language === language, "?" + query + " with the browser in " + locale + " plays language " + language +
          " (" + shown.language + ")");
    if (language === 0) {
      check((await page.title()) === "\u041f\u0435\u043b\u043b\u0432\u0438\u043a", "the Russian page has the Russian title");
    }
    await page.context().close();
  }
  const page = await newPage(browser);
  await openPage(page, server.url, "lang=en");
  await page.keyboard.press("F11");
  check(await waitFor(page, "document.fullscreenElement !== null", 5, "fullscreen"), "F11 switches to fullscreen");
  await page.keyboard.press("F11");
  check(await waitFor(page, "document.fullscreenElement === null", 5, "a window"), "F11 again leaves it");
  await page.context().close();
}

// No AudioContext before the first gesture; the worklet plays the mixer after it.
async function testClickStartsIntroAndSound(page, server) {
  await openPage(page, server.url, "lang=en");
  await waitFor(page, "Molvo.state().frames > 10", 30, "the title");
  check((await state(page)).screen_state === 0, "the page opens on the title");
  check(await page.evaluate(() => MolvoAudio.context === null && MolvoAudio.pulled === 0),
        "no AudioContext is made and no sound pulled before the first click");
  await middleClick(page);
  await waitFor(page, "Molvo.state().screen_state === 1", 10, "the intro");
  check(true, "a click on the title starts the intro");
  const loud = await waitFor(page, "MolvoAudio.loud > 2000 && MolvoAudio.loud", 20, "sound from Web Audio");
  const audio = await page.evaluate(() => [MolvoAudio.kind, MolvoAudio.context.sampleRate, MolvoAudio.peak]);
  check(audio[0] === "worklet" && audio[1] === 22050,
        "an AudioWorklet at 22050 Hz plays the intro's soundtrack (" + audio[0] + ", " + loud +
        " samples away from silence, peak " + audio[2] + ")");
}

async function testWalkthrough(page, server, build, work) {
  const walk = ["--ticks-per-frame", "4", "--input", WALKTHROUGH];
  const burning = headlessFrame(build, work, 4300, "en", walk), ending = headlessFrame(build, work, 4750, "en", walk);
  await openPage(page, server.url, "lang=en&ticks-per-frame=4&input=/walkthrough.txt&pause-at=4300,4750");
  await waitPaused(page, 4300, 300);
  const now = await state(page);
  check(now.scene === 2 && now.script_running, "the torch lights the lamp: the ending runs (" + JSON.stringify(now) + ")");
  const lit = await canvasFrame(page);
  check(now.caption !== "" && differing(lit, burning) === 0, "its caption " + JSON.stringify(now.caption) +
        " is on the canvas as molvo-headless draws it (" + differing(lit, burning) + " pixels differ)");
  await page.evaluate(() => Molvo.resume());
  await waitPaused(page, 4750);
  const shown = await canvasFrame(page);
  check((await state(page)).screen_state === 0 && differing(shown, ending) === 0,
        "the ending returns to the title, as molvo-headless shows it (" + differing(shown, ending) + " pixels differ)");
  await page.evaluate(() => Molvo.resume());
  await waitFor(page, "Molvo.state().quit", 60, "the walkthrough's quit");
  const title = await waitFor(page, "!document.getElementById('title-page').hidden && " +
                              "document.getElementById('title-page').textContent", 10, "the title page");
  check(title.includes("Pellwick") && title.includes("Play again") && await page.evaluate(
    () => document.getElementById("view").hidden), "Quit leads to the title page with a button to play again: " +
        JSON.stringify(title));
  await page.click("#title-play");
  await waitFor(page, "typeof Molvo !== 'undefined' && Molvo.running() && Molvo.state().frames > 10", 30,
                "the game again");
  check(await page.evaluate(() => document.getElementById("title-page").hidden && !document.getElementById("view").hidden),
        "Play again starts the game on its title");
}

async function testSaveReloadLoad(page, server) {
  await openPage(page, server.url, "lang=en");
  await page.evaluate(() => localStorage.clear());
  await openPage(page, server.url, "lang=en&ticks-per-frame=4&input=/walkthrough.txt&pause-at=1200");
  await waitPaused(page, 1200, 300);
  const saved = await state(page);
  check(saved.scene === 1 && JSON.stringify(saved.items) === JSON.stringify(ROPE),
        "the walkthrough is in the lighthouse with the rope");
  await page.keyboard.press("F5");
  await page.evaluate(() => Molvo.resume());
  await waitFor(page, "localStorage.getItem('molvo/GAME.SAV')", 10, "GAME.SAV in local storage");
  check(true, "F5 saves the game into the browser's storage");

  await page.goto(server.url + "index.html?lang=en");
  await waitFor(page, "Molvo.running() && Molvo.state().frames > 10", 30, "the title");
  check((await state(page)).screen_state === 0, "after a reload the page shows the title");
  await middleClick(page);
  await waitFor(page, "Molvo.state().screen_state === 1", 10, "the intro");
  await page.keyboard.press("Escape");
  await waitFor(page, "(s => s.screen_state === 4 && s.scene === 0)(Molvo.state())", 10, "a new game on the shore");
  await page.keyboard.press("F9");
  const loaded = await waitFor(page, "(s => s.scene !== 0 && s)(Molvo.state())", 10, "the loaded game");
  check(loaded.scene === saved.scene && JSON.stringify(loaded.items) === JSON.stringify(saved.items),
        "F9 brings back the saved scene " + saved.scene + " with the items " + saved.items + " (" + JSON.stringify(loaded) + ")");
}

async function testPressActsWhereItHappened(page, server) {
  // Paused, so the press and the moves around it reach the game in one frame.
  await openPage(page, server.url, "lang=en&ticks-per-frame=1&pause-at=3,4");
  await waitPaused(page, 3);
  const from = await clientPoint(page, 100, 100), to = await clientPoint(page, 500, 400);
  await page.mouse.move(from[0], from[1]);
  await page.mouse.down();
  await page.mouse.move(to[0], to[1]);
  await page.evaluate(() => Molvo.resume());
  await waitPaused(page, 4);
  const pressed = await state(page);
  await page.evaluate(() => Molvo.resume());
  const later = await waitFor(page, "(s => s.frames > 5 && s)(Molvo.state())", 10, "the next frames");
  await page.mouse.up();
  const near = (point, x, y) => Math.abs(point[0] - x) <= 1 && Math.abs(point[1] - y) <= 1;  // whole client pixels
  check(near(pressed.pointer, 100, 100) && near(later.pointer, 500, 400),
        "a press acts where it happened and the move after it waits for the next frame (" + pressed.pointer +
        ", then " + later.pointer + ")");
}

async function testNoticeWhenASaveFails(page, server) {
  await openPage(page, server.url, "lang=en");
  await waitFor(page, "Molvo.state().frames > 10", 30, "the title");
  await page.evaluate(() => {
    Storage.prototype.setItem = () => { throw new DOMException("full", "QuotaExceededError"); };
  });
  await page.keyboard.press("F5");
  const shown = await waitFor(page, "(s => s.notice && s)(Molvo.state())", 10, "a notice");
  check(shown.notice === "The game could not be saved: there is no room left to keep it.",
        "a save that cannot be written is told by a notice with its reason: " + JSON.stringify(shown.notice));
  await waitFor(page, "Molvo.state().frames > " + (shown.frames + 10), 10, "the game to go on");
  check((await state(page)).screen_state === 0, "the game goes on under the notice where it was");
  await waitFor(page, "Molvo.state().notice === ''", 10, "the notice to go");
}

// F5 on the title is answered by a notice at the top of the view, drawn
// on the canvas as molvo-headless draws it.
async function testNoticeOnScreen(page, server, build, work) {
  const script = path.join(work, "save.txt");
  fs.writeFileSync(script, POINTER_AWAY + "3 key f5\n");
  const noticed = headlessFrame(build, work, 12, "en", ["--input", script]), plain = titleFrame(build, work, 12);
  await openPage(page, server.url, "lang=en&ticks-per-frame=1&input=/save.txt&pause-at=12");
  await waitPaused(page, 12);
  const shown = await canvasFrame(page), notice = (await state(page)).notice;
  check(notice !== "" && differing(noticed, plain) > 500 && differing(shown, noticed) === 0,
        "F5's notice " + JSON.stringify(notice) + " is on the canvas as molvo-headless draws it (" +
        differing(shown, noticed) + " pixels differ; the notice is " + differing(noticed, plain) + " pixels)");
}

async function testServerWithoutRanges(page, folder) {
  const plain = await pageServer(folder, { ranges: false });
  try {
    await openPage(page, plain.url, "lang=en");
    await waitFor(page, "Molvo.state().frames > 10", 60, "the title from a server without ranges");
    const stats = await page.evaluate(() => MolvoFiles.stats);
    check(stats.wholeDownloads === 1 && stats.rangeRequests === 0 && (await state(page)).screen_state === 0,
          "a server without range support gives one download and the title (" + JSON.stringify(stats) + ")");
    check((await page.evaluate(() => document.getElementById("loading-fill").style.width)).startsWith("100"),
          "the progress bar went to the end of the download");
  } finally {
    await plain.stop();
  }
}

// A copy of the built page with other data (files: name -> bytes, or
// {bytes, size}: the bytes followed by zeros up to size, sparse on the disk).
function pageWithData(folder, work, name, files) {
  const copy = path.join(work, name);
  fs.mkdirSync(path.join(copy, "data"), { recursive: true });
  for (const file of fs.readdirSync(folder)) {
    if (fs.statSync(path.join(folder, file)).isFile()) fs.copyFileSync(path.join(folder, file), path.join(copy, file));
  }
  for (const [file, data] of Object.entries(files)) {
    const target = path.join(copy, "data", file);
    fs.writeFileSync(target, data.size === undefined ? data : data.bytes);
    if (data.size !== undefined) fs.truncateSync(target, data.size);
  }
  return copy;
}

async function testMissingAndDamagedData(browser, folder, work) {
  const archive = fs.readFileSync(path.join(folder, "data", "GAME1.WAD"));
  const cases = [
    ["no data at all", {}, ["data/GAME1.WAD", "404"]],
    ["an empty archive", { "GAME1.WAD": Buffer.alloc(0) }, ["damaged", "data/GAME1.WAD", "(0 bytes)"]],
    ["an archive cut inside its directory", { "GAME1.WAD": archive.subarray(0, 10000) },
     ["damaged", "data/GAME1.WAD", "(10000 bytes)"]],
    // Whole, but 2 GiB long: positions in it no longer fit 32 bits, and every host refuses it.
    ["an archive of 2 GiB", { "GAME1.WAD": { bytes: archive, size: 2 ** 31 } },
     ["damaged", "data/GAME1.WAD", "(2147483648 bytes)"]],
  ];
  for (const [what, files, expected] of cases) {
    const server = await pageServer(pageWithData(folder, work, what.replace(/ /g, "-"), files));
    const page = await newPage(browser);
    try {
      await openPage(page, server.url, "lang=en", "true");
      const message = await messageText(page);
      check(expected.every((part) => message.includes(part)) && await page.evaluate(
        () => document.getElementById("view").hidden), what + " shows a message instead of the canvas: " +
            JSON.stringify(message));
    } finally {
      await page.context().close();
      await server.stop();
    }
  }
  const page = await newPage(browser);
  await page.goto("file://" + path.join(folder, "index.html"));
  const message = await messageText(page, 10);
  check(message.includes("web server"), "a page opened from a file says it needs a web server: " + JSON.stringify(message));
  await page.context().close();
}

// The answers of a server that lies about GAME1.WAD, for the requests the rule picks.
const LIES = {
  // Headers as promised, then the connection closes after half of the body.
  shortBody(request, response, file, range) {
    const size = fs.statSync(file).size;
    const [start, end] = range || [0, size - 1];
    const headers = { "Content-Length": end - start + 1, "Content-Type": "application/octet-stream" };
    if (range) headers["Content-Range"] = "bytes " + start + "-" + end + "/" + size;
    response.writeHead(range ? 206 : 200, headers);
    const half = fs.readFileSync(file).subarray(start, start + Math.floor((end - start + 1) / 2));
    response.write(half, () => response.socket.destroy());
  },
  reset(request, response) {
    request.socket.destroy();
  },
  serverError(request, response) {
    response.writeHead(500, { "Content-Type": "text/plain" });
    response.end("broken\n");
  },
  silence() {},  // never answers
  wrongRange(request, response, file, range) {
    const size = fs.statSync(file).size;
    const [start, end] = range;
    const shifted = Math.max(0, start - 65536);
    const bytes = fs.readFileSync(file).subarray(shifted, shifted + end - start + 1);
    response.writeHead(206, { "Content-Length": bytes.length, "Content-Range": "bytes " + shifted + "-" +
                              (shifted + bytes.length - 1) + "/" + size });
    response.end(bytes);
  },
};

// Where molvo-tool list puts a resource in the demo's archive, and its size.
function resourceEntry(build, name, type) {
  const list = execFileSync(path.join(build, "molvo-tool"), ["list", path.join(build, "demo", "GAME1.WAD")]).toString();
  const line = list.split("\n").find((row) => row.split(/\s+/)[0] === name && row.split(/\s+/)[1] === type);
  return { offset: Number(line.split(/\s+/)[3]), size: Number(line.split(/\s+/)[4]) };
}

function rangeOf(request) {
  const match = /^bytes=(\d+)-(\d*)$/.exec(request.headers.range || "");
  return match ? [Number(match[1]), Number(match[2])] : null;
}

// Every lie ends in a message, the first response's as much as a later
// range's (the intro's video, after the title showed); each request was tried twice.
async function testLyingServer(browser, folder, build) {
  const INTRO = resourceEntry(build, "INTRO", "video").offset;
  const cases = [
    ["a body shorter than its Content-Length without ranges", "shortBody", false, () => true, ["GAME1.WAD", "of"]],
    ["a first 206 cut short", "shortBody", true, (range) => range && range[0] === 0, ["GAME1.WAD", "of 16384 bytes"]],
    ["a reset of the first request", "reset", true, (range) => range && range[0] === 0, ["GAME1.WAD", "no answer"]],
    ["HTTP 500 on a later range", "serverError", true, (range) => range && range[0] >= INTRO, ["GAME1.WAD", "HTTP 500"]],
    ["a reset on a later range", "reset", true, (range) => range && range[0] >= INTRO, ["GAME1.WAD", "no answer"]],
    ["no answer to a later range", "silence", true, (range) => range && range[0] >= INTRO, ["GAME1.WAD", "in 1 s"]],
    ["a wrong Content-Range on a later range", "wrongRange", true, (range) => range && range[0] >= INTRO,
     ["GAME1.WAD", "Content-Range"]],
  ];
  for (const [what, lie, ranges, picks, expected] of cases) {
    let lies = 0;
    const server = await pageServer(folder, {
      ranges,
      intercept: (request, response, file) => {
        const range = ranges ? rangeOf(request) : null;
        if (!file || !file.endsWith("GAME1.WAD") || !picks(range)) return false;
        lies++;
        LIES[lie](request, response, file, range);
        return true;
      },
    });
    const page = await newPage(browser);
    try {
      await openPage(page, server.url, "lang=en&request-timeout=1", "true");
      const later = !picks([0, 65535]);
      if (later) {
        await waitFor(page, "Molvo.running() && Molvo.state().frames > 10", 30, "the title");
        await middleClick(page);
      }
      const message = await messageText(page);
      check(expected.every((part) => message.includes(part)) && lies >= 2,
            what + " is told after a second try (" + lies + " lies): " + JSON.stringify(message));
    } catch (error) {
      check(false, what + ": " + error.message);
    } finally {
      await page.context().close();
      await server.stop();
    }
  }
}

// A part of the intro's video that comes 4 s after it began: the game goes on (its
// frames, the pointer, the sound), the video holds its picture and then
// catches up, dropping frames, so that it ends with its soundtrack.
async function testLateVideoData(browser, folder, build) {
  const INTRO = resourceEntry(build, "INTRO", "video").offset;
  const LATE = [INTRO + 1100000, INTRO + 1400000];  // well after the first second the page waits for
  let release;
  const released = new Promise((resolve) => { release = resolve; });
  const server = await pageServer(folder, {
    delay: (request, file) => {
      const range = rangeOf(request);
      return file && file.endsWith("GAME1.WAD") && range && range[0] < LATE[1] && range[1] >= LATE[0] ? released : null;
    },
  });
  const page = await newPage(browser);
  try {
    await openPage(page, server.url, "lang=en");
    await waitFor(page, "Molvo.state().frames > 10", 30, "the title");
    await middleClick(page);
    await waitFor(page, "Molvo.state().screen_state === 1 && Molvo.state().video_frames_shown > 0", 20, "the intro");
    setTimeout(release, 4000);
    const samples = [];
    for (let i = 0; ; i++) {
      const at = await clientPoint(page, 100 + (i % 40) * 10, 300);
      await page.mouse.move(at[0], at[1]);
      await page.waitForTimeout(50);
      samples.push(await page.evaluate(() => {
        const s = Molvo.state();
        return { time: performance.now(), frames: s.frames, shown: s.video_frames_shown, x: s.pointer[0],
                 screen: s.screen_state, loud: MolvoAudio.loud };
      }));
      if (samples[i].screen !== 1 || i > 300) break;
    }
    // The longest run of samples in which the game's frames, or the video's picture, stood still.
    const longestStill = (key) => {
      let best = [];
      for (let i = 0, j = 0; i < samples.length; i = j) {
        for (j = i; j < samples.length && samples[j][key] === samples[i][key]; j++);
        if (j - i > best.length) best = samples.slice(i, j);
      }
      return { ms: best[best.length - 1].time - best[0].time, first: best[0], last: best[best.length - 1], run: best };
    };
    const stall = longestStill("frames").ms, still = longestStill("shown");
    const held = { ms: still.ms, frames: still.last.frames - still.first.frames,
                   moved: new Set(still.run.map((sample) => sample.x)).size > 1, sound: still.last.loud - still.first.loud };
    const end = samples[samples.length - 1], start = samples[0];
    check(stall < 300 && held.ms > 1000 && held.frames > 40 && held.moved && held.sound > 0,
          "while the intro's data is late its picture holds for " + held.ms.toFixed(0) + " ms while the game goes on (" +
          held.frames + " frames, the pointer moves, " + held.sound + " samples of sound; the frames never stood for " +
          stall.toFixed(0) + " ms)");
    check(end.screen === 4 && end.time - start.time < 6500 && end.shown < 70,
          "then it catches up and ends with its soundtrack, " + ((end.time - start.time) / 1000).toFixed(1) +
          " s after it began, showing " + end.shown + " of its 78 frames");
  } finally {
    await page.context().close();
    await server.stop();
  }
}

// Music whose bytes are late: the game goes on to the shore without it,
// and the music starts once they come. Only the music's last 64 KiB block
// is held, which the shore shares with no resource it reads, and only its
// body: the browser keeps other requests for the file behind one whose
// answer has not begun.
async function testLateMusic(browser, folder, build) {
  const music = resourceEntry(build, "MUS1", "sound");
  const LAST = Math.floor((music.offset + music.size - 1) / 65536) * 65536;
  let release;
  const released = new Promise((resolve) => { release = resolve; });
  const server = await pageServer(folder, {
    intercept: (request, response, file) => {
      const range = rangeOf(request);
      if (!file || !file.endsWith("GAME1.WAD") || !range || range[0] > LAST || range[1] < LAST) return false;
      const size = fs.statSync(file).size, end = Math.min(range[1], size - 1);
      response.writeHead(206, { "Content-Type": "application/octet-stream", "Cache-Control": "no-cache",
                                "Content-Range": "bytes " + range[0] + "-" + end + "/" + size,
                                "Content-Length": end - range[0] + 1 });
      response.flushHeaders();
      released.then(() => response.end(fs.readFileSync(file).subarray(range[0], end + 1)));
      return true;
    },
  });
  const page = await newPage(browser);
  try {
    await openPage(page, server.url, "lang=en");
    await waitFor(page, "Molvo.state().frames > 10", 30, "the title");
    await middleClick(page);
    await waitFor(page, "Molvo.state().screen_state === 1", 20, "the intro");
    await page.keyboard.press("Escape");
    await waitFor(page, "Molvo.state().screen_state === 4", 10, "the shore");
    const before = await state(page);
    await page.waitForTimeout(1000);
    const after = await state(page);
    check(before.music_waiting && after.music_waiting && after.frames - before.frames > 30,
          "while the music's bytes are late the shore is up and the game goes on (" + (after.frames - before.frames) +
          " frames in a second)");
    release();
    await waitFor(page, "!Molvo.state().music_waiting", 20, "the music");
    check(true, "and the music starts once they come");
  } finally {
    await page.context().close();
    await server.stop();
  }
}

// An English load asks for nothing that is not there and warns of nothing.
async function testQuietLoad(browser, server) {
  const page = await newPage(browser);
  const failed = [], warnings = [];
  page.on("response", (response) => response.status() >= 400 && failed.push(response.status() + " " + response.url()));
  page.on("requestfailed", (request) => failed.push("failed " + request.url()));
  page.on("console", (message) => ["warning", "error"].includes(message.type()) && warnings.push(message.text()));
  await openPage(page, server.url, "lang=en");
  await waitFor(page, "Molvo.state().frames > 30", 30, "the title");
  await middleClick(page);
  await waitFor(page, "Molvo.state().screen_state === 1 && MolvoAudio.pulled > 0", 10, "the intro with sound");
  check(failed.length === 0, "an English load makes no failing request (" + failed.join(", ") + ")");
  check(warnings.length === 0, "and the console has no warning (" + warnings.join(" | ") + ")");
  const icon = await page.evaluate(() => fetch(document.querySelector("link[rel=icon]").href).then((r) => r.status));
  check(icon === 200, "the page has an icon");
  await page.context().close();
}

// The build without SIMD, for browsers that lack it, shows the same title.
async function testWithoutSimd(browser, server, build, work) {
  const page = await newPage(browser);
  await page.addInitScript(() => {
    const validate = WebAssembly.validate;
    WebAssembly.validate = (bytes) => (bytes.length < 40 ? false : validate(bytes));
  });
  await openPage(page, server.url, "lang=en&ticks-per-frame=1&pause-at=5");
  await waitPaused(page, 5);
  const loaded = await page.evaluate(() => [...document.scripts].map((script) => script.src).filter((src) => /game/.test(src)));
  const shown = await canvasFrame(page);
  const expected = titleFrame(build, work, 5);
  check(loaded.length === 1 && loaded[0].endsWith("game-nosimd.js") && differing(shown, expected) === 0,
        "a browser without SIMD gets game-nosimd.js and the same title (" + loaded + ", " +
        differing(shown, expected) + " pixels differ)");
  await page.context().close();
}

// Touch alone, on a phone held sideways: a tap starts the intro, two
// fingers skip it, the boat gives the rope, a tap holds it and the back
// control drops it, the path leads to the lighthouse; the options' music
// slider follows a dragged finger; the pointer leaves the picture after a tap.
async function testTouch(browser, server) {
  const page = await newPage(browser, { viewport: { width: 844, height: 390 }, hasTouch: true, isMobile: true });
  const touch = await page.context().newCDPSession(page);
  const fingers = (type, points) => touch.send("Input.dispatchTouchEvent", {
    type, touchPoints: points.map(([x, y], id) => ({ x, y, id })),
  });
  const tap = async (x, y) => {
    const [cx, cy] = await clientPoint(page, x, y);
    await page.touchscreen.tap(cx, cy);
  };
  const twoFingers = async () => {
    await fingers("touchStart", [[300, 200]]);
    await fingers("touchStart", [[300, 200], [400, 200]]);
    await fingers("touchEnd", []);
  };
  try {
    await openPage(page, server.url, "lang=en");
    await waitFor(page, "Molvo.state().frames > 10", 30, "the title");
    const untouched = (await state(page)).pointer;
    check(untouched[0] < 0 && untouched[1] < 0, "before the first touch the pointer is off the picture (" + untouched + ")");
    await tap(320, 240);
    await waitFor(page, "Molvo.state().screen_state === 1", 10, "the intro");
    await page.waitForTimeout(300);
    await twoFingers();
    await waitFor(page, "(s => s.screen_state === 4 && s.scene === 0)(Molvo.state())", 10, "the shore");
    check(true, "a tap starts the intro and a tap with two fingers skips it");
    const away = await waitFor(page, "(p => p[0] < 0 && p[1] < 0 && p)(Molvo.state().pointer)", 5, "the pointer to leave");
    check(true, "after a tap the pointer leaves the picture (" + away + ")");

    // The crab's line has a caption; after the captions control its other line has none.
    await tap(333, 318);
    const line = await waitFor(page, "Molvo.state().caption", 10, "the crab's caption");
    await waitFor(page, "!Molvo.state().script_running && Molvo.state().caption === ''", 20, "the crab's line to end");
    await page.tap("#captions");
    await waitFor(page, "(t => t && atob(t).charCodeAt(20) === 1)(localStorage.getItem('molvo/GAME.CFG'))", 10,
                  "GAME.CFG to keep the captions off");
    await tap(333, 318);
    let shown = "";
    for (let i = 0; i < 15; i++, await page.waitForTimeout(100)) shown += (await state(page)).caption;
    check(line !== "" && shown === "", "the crab's line shows its caption (" + JSON.stringify(line) +
          "), and after the captions control the other line none (" + JSON.stringify(shown) + ")");
    await tap(150, 300);
    await waitFor(page, "Molvo.state().items.includes(3)", 20, "the rope");
    await waitFor(page, "!Molvo.state().script_running", 20, "the boat's script to end");
    await tap(320, 418);
    await waitFor(page, "Molvo.state().selected_item === 3", 10, "the rope held");
    await page.tap("#back");
    await waitFor(page, "Molvo.state().selected_item === 0", 10, "the rope dropped");
    check(true, "the boat gives the rope, a tap on it holds it, the back control drops it");
    await tap(520, 200);
    await waitFor(page, "Molvo.state().scene === 1", 20, "the lighthouse");
    check(true, "a tap on the path leads into the lighthouse");

    await waitFor(page, "!Molvo.state().script_running", 20, "the room's script to end");
    await tap(598, 399);
    await waitFor(page, "Molvo.state().screen_state === 2", 10, "the options");
    await page.waitForTimeout(300);
    const before = (await state(page)).music_volume;
    const [kx, ky] = await clientPoint(page, 397, 164);  // the music knob at level 7
    const [, bottom] = await clientPoint(page, 397, 240);
    // A finger takes frames to move: each step waits for the game's next frame.
    const nextFrame = async () => {
      const frames = (await state(page)).frames;
      await waitFor(page, "Molvo.state().frames > " + (frames + 1), 5, "a frame");
    };
    await fingers("touchStart", [[kx, ky]]);
    for (let step = 1; step <= 8; step++) {
      await fingers("touchMove", [[kx, ky + (bottom - ky) * step / 8]]);
      await nextFrame();
    }
    await fingers("touchEnd", []);
    const [after] = await waitFor(page, "(s => s.music_volume !== " + before + " && [s.music_volume])(Molvo.state())",
                                  10, "the music volume to change");
    check(before === 7 && after === 1, "a finger dragged down the music slider takes it from " + before + " to " + after);
  } finally {
    await page.context().close();
  }
}

// Touch screens of every shape, phones and tablets held both ways, those
// of 4:3 too: the page's controls that show, each inside the window and
// none on the canvas's picture, as "WIDTHxHEIGHT: control" for each that is not.
const TOUCH_SCREENS = [[844, 390], [390, 844], [568, 320], [320, 568], [800, 600], [1024, 768], [768, 1024], [600, 600]];

async function controlsMisplaced(page) {
  const misplaced = [];
  for (const [width, height] of TOUCH_SCREENS) {
    await page.setViewportSize({ width, height });
    const wrong = await page.evaluate(() => {
      const picture = document.getElementById("screen").getBoundingClientRect();
      const shown = [...document.querySelectorAll("button")].filter((control) => control.getClientRects().length > 0);
      const name = (control) => control.id || "target " + control.dataset.button;
      return shown.length === 0 ? ["no control shows"] : shown.filter((control) => {
        const r = control.getBoundingClientRect();
        const onPicture = r.left < picture.right && picture.left < r.right && r.top < picture.bottom && picture.top < r.bottom;
        return onPicture || r.left < 0 || r.top < 0 || r.right > innerWidth || r.bottom > innerHeight;
      }).map(name);
    });
    for (const control of wrong) misplaced.push(width + "x" + height + ": " + control);
  }
  await page.setViewportSize({ width: 844, height: 390 });
  return misplaced;
}

// A long press shows the hotspots while it lasts (as Tab held does), and
// on a phone the targets beside the picture press the bar's and the
// options screen's buttons; on any touch screen no control lies on the picture.
async function testHotspotsAndTargets(browser, server) {
  const page = await newPage(browser, { viewport: { width: 844, height: 390 }, hasTouch: true, isMobile: true });
  const touch = await page.context().newCDPSession(page);
  const finger = (type, x, y) => touch.send("Input.dispatchTouchEvent", { type, touchPoints: type === "touchEnd" ? [] : [{ x, y }] });
  const outlined = async () => (await canvasFrame(page)).filter((pixel) => pixel === 0xFFE0).length;
  const shown = () => page.evaluate(() => [...document.querySelectorAll("#targets button")]
    .filter((button) => getComputedStyle(button).display !== "none")
    .map((button) => { const r = button.getBoundingClientRect(); return [button.dataset.button, r.left, r.top, r.width, r.height]; }));
  try {
    await openPage(page, server.url, "lang=en");
    await waitFor(page, "Molvo.state().frames > 10", 30, "the title");
    check((await shown()).length === 0, "the title has no targets beside the picture");
    const [cx, cy] = await clientPoint(page, 320, 240);
    await page.touchscreen.tap(cx, cy);
    await waitFor(page, "Molvo.state().screen_state === 1", 10, "the intro");
    await page.keyboard.press("Escape");
    await waitFor(page, "(s => s.screen_state === 4 && !s.script_running)(Molvo.state())", 20, "the shore");

    const before = await outlined();
    const [sx, sy] = await clientPoint(page, 320, 60);  // the sky: no hotspot
    await finger("touchStart", sx, sy);
    await page.waitForTimeout(900);
    const pressed = await outlined();
    await finger("touchEnd");
    await page.waitForTimeout(400);
    const after = await outlined();
    await page.keyboard.down("Tab");
    await page.waitForTimeout(300);
    const tab = await outlined();
    await page.keyboard.up("Tab");
    await page.waitForTimeout(300);
    check(pressed > before + 100 && after === before && tab === pressed && (await outlined()) === before,
          "a long press on the sky outlines the hotspots until the finger lifts, as Tab held does (" + before + ", " +
          pressed + ", " + after + ", Tab " + tab + " outline pixels)");

    const canvas = await page.evaluate(() => { const r = document.getElementById("screen").getBoundingClientRect(); return [r.left, r.right]; });
    const bar = await waitFor(page, "document.querySelector('#targets').dataset.screen === '4'", 5, "the bar's targets") && await shown();
    check(bar.map((t) => t[0]).join() === "0,1,2" && bar.every((t) => t[3] >= 44 && t[4] >= 44 && t[1] >= canvas[1]),
          "on the game screen three targets of at least 44x44 beside the picture stand for the bar's buttons (" +
          JSON.stringify(bar) + ", the picture ends at " + canvas[1] + ")");
    const onGame = await controlsMisplaced(page);
    check(onGame.length === 0, "on the game screen no control lies on the picture or off the window, whatever the " +
          "screen's size (" + onGame.join(", ") + ")");
    await page.tap("#targets button[data-button='2']");
    await waitFor(page, "Molvo.state().screen_state === 2", 10, "the options");
    await waitFor(page, "document.querySelector('#targets').dataset.screen === '2'", 5, "the options' targets");
    const options = await shown();
    check(options.map((t) => t[0]).join() === "4,5,6,7" && options.every((t) => t[3] >= 44 && t[4] >= 44 && t[1] >= canvas[1]),
          "the options target opens the options screen, whose four buttons get targets too (" + JSON.stringify(options) + ")");
    const onOptions = await controlsMisplaced(page);
    check(onOptions.length === 0, "nor on the options screen (" + onOptions.join(", ") + ")");
    await page.tap("#targets button[data-button='4']");
    await waitFor(page, "Molvo.state().screen_state === 4", 10, "the game again");
    check(true, "and its Continue target goes back to the game");
    await page.setViewportSize({ width: 390, height: 844 });
    await page.waitForTimeout(300);
    const bottom = await page.evaluate(() => document.getElementById("screen").getBoundingClientRect().bottom);
    const portrait = await shown();
    check(portrait.length === 3 && portrait.every((t) => t[2] >= bottom && t[2] + t[4] <= 844 && t[3] >= 44 && t[4] >= 44),
          "held upright, the phone shows them under the picture (" + JSON.stringify(portrait) + ", the picture ends at " +
          bottom + ")");
  } finally {
    await page.context().close();
  }
}

// Once its data has been fetched the page starts without the network, and
// the intro plays from the cache storage.
async function testOffline(browser, server) {
  const page = await newPage(browser);
  try {
    await openPage(page, server.url, "lang=en");
    await waitFor(page, "navigator.serviceWorker.controller !== null && MolvoFiles.prefetchDone", 60,
                  "the service worker and the background fetch");
    await page.waitForTimeout(500);  // the last blocks into the cache storage
    await page.context().setOffline(true);
    await page.reload();
    await waitFor(page, "typeof Molvo !== 'undefined' && Molvo.running() && Molvo.state().frames > 10", 30,
                  "the title offline");
    await middleClick(page);
    await waitFor(page, "Molvo.state().screen_state === 1 && Molvo.state().video_frames_shown > 20", 20, "the intro");
    check(await page.evaluate(() => document.getElementById("message").hidden),
          "offline, the page starts from its service worker and plays the intro from the cache storage");
  } finally {
    await page.context().close();
  }
}

async function main() {
  if (process.argv.length < 3) {
    console.log("usage: web_test.js BUILD_DIR [TEST...]");
    return 2;
  }
  const build = path.resolve(process.argv[2]);
  const names = process.argv.slice(3);
  const folder = path.join(build, "web");
  if (!fs.existsSync(path.join(folder, "game.wasm"))) {
    console.error("web_test.js: " + folder + " has no game.wasm; run make web");
    return 2;
  }
  const work = fs.mkdtempSync(path.join(os.tmpdir(), "molvo-web-test-"));
  // Input scripts that tests write into work are served beside the walkthrough.
  const server = await pageServer(folder, { extra: { "/save.txt": path.join(work, "save.txt") } });
  const browser = await launch();
  const withPage = (test) => async () => {
    const page = await newPage(browser);
    try {
      await test(page);
    } finally {
      await page.context().close();
    }
  };
  const tests = {
    titleAndView: withPage((page) => testTitleAndView(page, server, build, work)),
    languageAndFullscreen: () => testLanguageAndFullscreen(browser, server),
    clickStartsIntroAndSound: withPage((page) => testClickStartsIntroAndSound(page, server)),
    walkthrough: withPage((page) => testWalkthrough(page, server, build, work)),
    saveReloadLoad: withPage((page) => testSaveReloadLoad(page, server)),
    pressActsWhereItHappened: withPage((page) => testPressActsWhereItHappened(page, server)),
    noticeWhenASaveFails: withPage((page) => testNoticeWhenASaveFails(page, server)),
    noticeOnScreen: withPage((page) => testNoticeOnScreen(page, server, build, work)),
    serverWithoutRanges: withPage((page) => testServerWithoutRanges(page, folder)),
    missingAndDamagedData: () => testMissingAndDamagedData(browser, folder, work),
    lyingServer: () => testLyingServer(browser, folder, build),
    lateVideoData: () => testLateVideoData(browser, folder, build),
    lateMusic: () => testLateMusic(browser, folder, build),
    quietLoad: () => testQuietLoad(browser, server),
    withoutSimd: () => testWithoutSimd(browser, server, build, work),
    touch: () => testTouch(browser, server),
    hotspotsAndTargets: () => testHotspotsAndTargets(browser, server),
    offline: () => testOffline(browser, server),
  };
  const chosen = names.length ? names : Object.keys(tests);
  try {
    for (const name of chosen) {
      try {
        await tests[name]();
      } catch (error) {
        check(false, error.message);
      }
    }
  } finally {
    await browser.close();
    await server.stop();
    fs.rmSync(work, { recursive: true, force: true });
  }
  return summary();
}

main().then((code) => process.exit(code), (error) => {
  console.error(error);
  process.exit(1);
});

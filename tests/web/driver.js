// What the browser tests and the browser benchmark share: Debian's chromium
// driven by playwright-core (installed by make into the build folder, found
// through NODE_PATH), the page's server, molvo-headless's frames to compare
// with, and the checks that print "ok" or "FAIL".
"use strict";

const { execFileSync } = require("child_process");
const fs = require("fs");
const path = require("path");
const { chromium } = require("playwright-core");
const { serve } = require("../../web/serve.js");

const ROOT = path.resolve(__dirname, "..", "..");
const WALKTHROUGH = path.join(ROOT, "tests", "demo", "walkthrough.txt");

// This closed network has nothing to offer the browser's own services.
const CHROMIUM_FLAGS = ["--disable-background-networking", "--disable-component-update", "--disable-sync",
                        "--no-first-run", "--disable-quic", "--mute-audio", "--autoplay-policy=user-gesture-required"];

function findOnPath(name) {
  for (const folder of (process.env.PATH || "").split(path.delimiter)) {
    const candidate = path.join(folder, name);
    if (fs.existsSync(candidate)) return candidate;
  }
  return null;
}

function launch(extraFlags = []) {
  const executablePath = findOnPath("chromium") || findOnPath("chromium-browser");
  if (!executablePath) throw new Error("no chromium on PATH (make installs Debian's)");
  return chromium.launch({ executablePath, args: CHROMIUM_FLAGS.concat(extraFlags) });
}

// The page's server for a folder, with the walkthrough beside it.
async function pageServer(folder, options = {}) {
  const extra = { "/walkthrough.txt": WALKTHROUGH, ...(options.extra || {}) };
  const server = await serve(folder, { ...options, extra });
  server.url = "http://127.0.0.1:" + server.address().port + "/";
  server.stop = () => new Promise((resolve) => {
    server.closeAllConnections();
    server.close(resolve);
  });
  return server;
}

const failures = [];
let passed = 0;

function check(condition, message) {
  console.log((condition ? "ok:   " : "FAIL: ") + message);
  if (condition) passed++;
  else failures.push(message);
  return condition;
}

function summary() {
  console.log(passed + " passed, " + failures.length + " failed");
  return failures.length === 0 ? 0 : 1;
}

// molvo-headless's frame buffer after that frame, as RGB565 values.
function headlessFrame(build, work, frame, language, extra = []) {
  const shot = path.join(work, "headless-" + frame + ".raw");
  execFileSync(path.join(build, "molvo-headless"),
               ["--lang", language, "--frames", String(frame), "--shot", frame + ":" + shot, ...extra,
                path.join(build, "demo")], { stdio: ["ignore", "ignore", "inherit"], timeout: 600000 });
  const data = fs.readFileSync(shot);
  const pixels = new Uint16Array(data.length / 2);
  for (let i = 0; i < pixels.length; i++) pixels[i] = data[2 * i] | data[2 * i + 1] << 8;
  return pixels;
}

// The canvas's pixels back in RGB565.
async function canvasFrame(page) {
  const encoded = await page.evaluate(() => {
    const c = document.getElementById("screen");
    const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
    let s = "";
    for (let i = 0; i < d.length; i += 8192) s += String.fromCharCode.apply(null, d.subarray(i, i + 8192));
    return btoa(s);
  });
  const rgba = Buffer.from(encoded, "base64");
  const pixels = new Uint16Array(rgba.length / 4);
  for (let i = 0; i < pixels.length; i++) {
    pixels[i] = (rgba[4 * i] >> 3) << 11 | (rgba[4 * i + 1] >> 2) << 5 | rgba[4 * i + 2] >> 3;
  }
  return pixels;
}

function differing(a, b) {
  let count = Math.abs(a.length - b.length);
  for (let i = 0; i < Math.min(a.length, b.length); i++) if (a[i] !== b[i]) count++;
  return count;
}

// Waits until the expression (evaluated in the page) is truthy and returns its value.
async function waitFor(page, expression, seconds, what) {
  try {
    const handle = await page.waitForFunction(expression, null, { timeout: seconds * 1000, polling: 50 });
    return await handle.jsonValue();
  } catch (error) {
    throw new Error("timed out after " + seconds + " s waiting for " + what);
  }
}

async function openPage(page, url, query, started = "typeof Molvo !== 'undefined' && Molvo.running()") {
  await page.goto("about:blank");
  await page.goto(url + "index.html?" + query);
  await waitFor(page, started, 30, "the game to start");
}

const state = (page) => page.evaluate(() => Molvo.state());

async function waitPaused(page, frame, seconds = 120) {
  await waitFor(page, "Molvo.state().paused && Molvo.state().frames === " + frame, seconds, "the pause at frame " + frame);
}

// The page's point at frame-buffer coordinates (the middle of that pixel).
async function clientPoint(page, x, y) {
  const rect = await page.evaluate(() => {
    const r = document.getElementById("screen").getBoundingClientRect();
    return [r.left, r.top, r.width / 640, r.height / 480];
  });
  return [rect[0] + (x + 0.5) * rect[2], rect[1] + (y + 0.5) * rect[3]];
}

module.exports = {
  ROOT, WALKTHROUGH, launch, pageServer, check, summary, headlessFrame, canvasFrame, differing, waitFor,
  openPage, state, waitPaused, clientPoint,
};

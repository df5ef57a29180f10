// The browser host in headless chromium against molvo-headless, and the
// page on a slow link.
//
//     node web_bench.js BUILD_DIR [FRAMES]
//
// Speed: the page and molvo-headless both play the demo's walkthrough on a
// virtual clock at 4 ticks a frame, as fast as they can, so they make the
// same frames (the browser test checks that they are equal). The page's
// time counts from the end of frame 1 (the start-up and the first fetches
// before it) to the end of frame FRAMES; the game's share is the time
// between its resumption and its next wait. The build without SIMD runs
// the same frames beside it. A second run plays the intro's video at the
// real 60 frames a second and measures the share of the thread it takes.
//
// Slow link: Chromium's network throttling at 4 Mbit/s with 150 ms of
// latency (and 20 Mbit/s / 40 ms): the time from opening the page to the
// title, the intro's frames that reached the screen of the 78 it has, and
// the time from a click on the path to the lighthouse until the new scene
// is up, once the background fetch has the archive.
"use strict";

const { execFileSync } = require("child_process");
const path = require("path");
const { WALKTHROUGH, launch, pageServer, waitFor, clientPoint } = require("./driver.js");

const INTRO_FRAMES = 78;

function nativeSeconds(build, frames, runs = 3) {
  const command = path.join(build, "molvo-headless");
  const args = ["--lang", "en", "--ticks-per-frame", "4", "--input", WALKTHROUGH, "--frames", String(frames),
                path.join(build, "demo")];
  let best = Infinity;
  for (let i = 0; i < runs; i++) {
    const start = process.hrtime.bigint();
    execFileSync(command, args, { stdio: "ignore" });
    best = Math.min(best, Number(process.hrtime.bigint() - start) / 1e9);
  }
  return best;
}

async function pageRun(page, url, frames) {
  await page.goto("about:blank");
  await page.goto(url + "index.html?lang=en&ticks-per-frame=4&input=/walkthrough.txt&pause-at=1," + frames);
  await waitFor(page, "typeof Molvo !== 'undefined' && Molvo.running() && Molvo.state().paused", 60, "frame 1");
  const start = await page.evaluate(() => { const m = MolvoTiming.paused; Molvo.resume(); return m; });
  await waitFor(page, "Molvo.state().paused && Molvo.state().frames === " + frames, 600, "frame " + frames);
  const end = await page.evaluate(() => MolvoTiming.paused);
  return { wall: (end[0] - start[0]) / 1000, busy: (end[1] - start[1]) / 1000 };
}

async function pageRealTime(page, url, seconds = 3) {
  await page.goto("about:blank");
  await page.goto(url + "index.html?lang=en");
  await waitFor(page, "typeof Molvo !== 'undefined' && Molvo.running() && Molvo.state().frames > 30", 60, "the title");
  const size = await page.evaluate(() => [innerWidth, innerHeight]);
  await page.mouse.click(size[0] / 2, size[1] / 2);
  await waitFor(page, "Molvo.state().screen_state === 1", 10, "the intro");
  await page.waitForTimeout(500);
  const take = () => page.evaluate(() => [performance.now(), MolvoTiming.busy, Molvo.state().frames]);
  const first = await take();
  await page.waitForTimeout(seconds * 1000);
  const last = await take();
  const wall = last[0] - first[0], busy = last[1] - first[1], frames = last[2] - first[2];
  return { fps: frames / (wall / 1000), share: busy / wall, frameMs: busy / Math.max(frames, 1) };
}

async function throttle(page, megabits, latency) {
  const session = await page.context().newCDPSession(page);
  await session.send("Network.enable");
  await session.send("Network.emulateNetworkConditions", {
    offline: false, latency, downloadThroughput: megabits * 1e6 / 8, uploadThroughput: megabits * 1e6 / 8,
  });
}

async function slowLink(browser, url, megabits, latency) {
  const context = await browser.newContext({ viewport: { width: 1024, height: 768 } });
  const page = await context.newPage();
  await throttle(page, megabits, latency);
  const opened = Date.now();
  await page.goto(url + "index.html?lang=en");
  await waitFor(page, "typeof Molvo !== 'undefined' && Molvo.running() && Molvo.state().frames > 0", 120, "the title");
  const title = (Date.now() - opened) / 1000;

  const size = await page.evaluate(() => [innerWidth, innerHeight]);
  await page.mouse.click(size[0] / 2, size[1] / 2);
  await waitFor(page, "Molvo.state().screen_state === 1", 30, "the intro");
  const before = await page.evaluate(() => Molvo.state().video_frames_shown);
  await waitFor(page, "Molvo.state().screen_state === 4", 120, "the shore after the intro");
  const intro = (await page.evaluate(() => Molvo.state().video_frames_shown)) - before;

  // The background fetch has had its time; then up the path to the lighthouse.
  await waitFor(page, "MolvoFiles.prefetchDone === true", 300, "the background fetch");
  // The path's script waits a second before it loads the room: the change
  // counts from the load to the room's picture on the screen.
  const path = await clientPoint(page, 520, 200);
  await page.mouse.click(path[0], path[1]);
  await waitFor(page, "Molvo.state().scene === 1", 60, "the room's scene");
  const loaded = Date.now();
  const frames = (await page.evaluate(() => Molvo.state().frames)) + 3;
  await waitFor(page, "MolvoFiles.waiting === 0 && Molvo.state().frames >= " + frames, 60, "the room's picture");
  const scene = (Date.now() - loaded) / 1000;
  await context.close();
  return { title, intro, scene };
}

async function main() {
  if (process.argv.length < 3 || process.argv.length > 4) {
    console.log("usage: web_bench.js BUILD_DIR [FRAMES]");
    return 2;
  }
  const build = path.resolve(process.argv[2]);
  const frames = process.argv.length === 4 ? Number(process.argv[3]) : 4700;
  // A page isolated from other origins reads its clock in microseconds, not in tenths of a millisecond.
  const server = await pageServer(path.join(build, "web"), {
    headers: { "Cross-Origin-Opener-Policy": "same-origin", "Cross-Origin-Embedder-Policy": "require-corp" },
  });
  const native = nativeSeconds(build, frames);
  const browser = await launch();
  const runs = {};
  let real, links = [];
  try {
    const page = await (await browser.newContext()).newPage();
    for (const script of ["game.js", "game-nosimd.js"]) {
      const context = await browser.newContext();
      const each = await context.newPage();
      if (script !== "game.js") {
        await each.addInitScript(() => {
          const validate = WebAssembly.validate;
          WebAssembly.validate = (bytes) => (bytes.length < 40 ? false : validate(bytes));
        });
      }
      const results = [];
      for (let i = 0; i < 3; i++) results.push(await pageRun(each, server.url, frames));
      runs[script] = results.reduce((best, run) => (run.wall < best.wall ? run : best));
      await context.close();
    }
    real = await pageRealTime(page, server.url);
    for (const [megabits, latency] of [[4, 150], [20, 40]]) links.push([megabits, latency, await slowLink(browser, server.url, megabits, latency)]);
  } finally {
    await browser.close();
    await server.stop();
  }
  const counted = frames - 1;
  const nativeFrame = native / frames;
  console.log("Browser host, " + counted + " frames of the walkthrough (virtual clock, 4 ticks a frame)");
  for (const [script, run] of Object.entries(runs)) {
    console.log("  headless chromium, " + script.padEnd(15) + (counted / run.wall).toFixed(0).padStart(7) +
                " frames/s, game " + (run.busy * 1000 / counted).toFixed(3) + " ms a frame = " +
                (run.busy / counted * 60 * 100).toFixed(2) + " % of the thread at 60 fps, " +
                (run.busy / counted / nativeFrame).toFixed(2) + "x the native time a frame");
  }
  console.log("  molvo-headless:                  " + (frames / native).toFixed(0).padStart(7) + " frames/s, " +
              (nativeFrame * 1000).toFixed(3) + " ms a frame (whole run of " + frames + " frames, start-up included)");
  console.log("Browser host, the intro's video in real time: " + real.fps.toFixed(1) + " frames/s, the game takes " +
              (real.share * 100).toFixed(2) + " % of the page's thread (" + real.frameMs.toFixed(3) + " ms a frame)");
  for (const [megabits, latency, link] of links) {
    console.log("Browser host at " + megabits + " Mbit/s, " + latency + " ms: the title after " + link.title.toFixed(2) +
                " s, the intro showed " + link.intro + " of its " + INTRO_FRAMES + " frames, a scene change took " +
                link.scene.toFixed(2) + " s once fetched");
  }
  return 0;
}

main().then((code) => process.exit(code), (error) => {
  console.error(error);
  process.exit(1);
});

#!/usr/bin/env python3
"""Builds the demo adventure's archive from the sources in this folder.

    build_demo.py --tool molvo-tool --work WORK --out OUT/GAME1.WAD [--jobs N]

Pictures are painted with ImageMagick, the items rendered by render3d.py,
music and effects synthesised (audio.py, sox), voices spoken by espeak-ng
in Russian and English, video frames drawn and joined with ffmpeg. molvo-tool
imports every picture, sound and video into the game's formats, compiles
scenes.txt and packs the loose-file layout into the archive. The installers'
pictures (WIN, DOS, FONT) are also copied next to the archive as IMG/*.BMP,
where the installers look for them.

Everything is seeded, so two builds give the same bytes, whatever the number
of jobs. The converters run side by side on a pool of threads, up to the
processors there are; Python's own work (the synthesisers, the 3-D item
projections) runs on a pool of processes beside them. Each asset prints a
line when it is done, with the count and the time so far.
"""

import argparse
import concurrent.futures
import multiprocessing
import os
import shutil
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True  # the build writes nothing into the source folder

import audio      # noqa: E402
import items      # noqa: E402
import paint      # noqa: E402
import video      # noqa: E402

# One thread per command (the pool runs them side by side), and sox's dither
# made repeatable: sox adds dither noise when it writes fewer bits, also inside
# molvo-tool's converters, and the noise would differ from build to build.
ENVIRONMENT = dict(os.environ, LC_ALL="C.UTF-8", OMP_NUM_THREADS="1", MAGICK_THREAD_LIMIT="1",
                   SOURCE_DATE_EPOCH="0", SOX_OPTS="-R")

LANGUAGES = (0, 1)  # 0 Russian (the plain folders), 1 English (the EN sub-folders)


class Build:
    def __init__(self, tool, work, jobs, verbose):
        self.tool = tool
        self.work = work
        self.jobs = jobs
        self.verbose = verbose
        self.layout = os.path.join(work, "layout")
        self.lock = threading.Lock()
        # Fresh interpreters (spawn), not forks of this one with its threads.
        self.processes = concurrent.futures.ProcessPoolExecutor(
            max_workers=jobs, mp_context=multiprocessing.get_context("spawn"))
        # The videos' frames, all on one pool in the order they come: the
        # first video's are done first, and its encoding starts early.
        self.frames = concurrent.futures.ThreadPoolExecutor(max_workers=jobs)
        self.started = time.time()

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.frames.shutdown()
        self.processes.shutdown()

    # ------------------------------------------------------------ helpers

    def compute(self, function, *args):
        """Runs a function of the demo's modules in a worker process and
        returns its result: threads would run Python's own work one at a time."""
        return self.processes.submit(function, *args).result()

    def say(self, text):
        with self.lock:
            print("demo: %4.0f s  %s" % (time.time() - self.started, text), flush=True)

    def run(self, command, quiet=True):
        if self.verbose:
            with self.lock:
                print(" ".join(command), flush=True)
        result = subprocess.run(command, stdout=subprocess.PIPE if quiet else None, stderr=subprocess.PIPE,
                                env=ENVIRONMENT)
        if result.returncode != 0:
            shown = " ".join(command)
            if len(shown) > 400:
                shown = shown[:400] + " ..."
            raise RuntimeError("%s\nfailed with status %d:\n%s" % (shown, result.returncode,
                                                                    result.stderr.decode(errors="replace")))
        return result

    def path(self, *parts):
        full = os.path.join(self.work, *parts)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        return full

    def target(self, kind, name, language):
        """Where a resource goes in the loose-file layout."""
        folder, extension = {"image": ("IMG", "BMP"), "video": ("FMV", "AVI"), "sound": ("SND", "WAV")}[kind]
        parts = [self.layout, folder] + (["EN"] if language == 1 else []) + [name + "." + extension]
        full = os.path.join(*parts)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        return full

    def image(self, png, name, language=0):
        self.run([self.tool, "import-image", png, self.target("image", name, language)])

    def sound(self, wav, name, language=0):
        self.run([self.tool, "import-sound", wav, self.target("sound", name, language)])

    def video_clip(self, frames_pattern, soundtrack, name, language=0):
        """Joins frames and soundtrack into one clip and imports it: the AVI
        to FMV/, its soundtrack to SND/. The frames go into the clip as the
        PNG files they are, without being encoded again."""
        clip = self.path("video", name + (".en" if language else "") + ".mkv")
        command = ["ffmpeg", "-v", "error", "-y", "-framerate", str(video.FPS), "-i", frames_pattern]
        if soundtrack:
            command += ["-i", soundtrack, "-c:a", "pcm_s16le"]
        command += ["-c:v", "copy", "-fflags", "+bitexact", "-flags:v", "+bitexact", "-map_metadata", "-1", clip]
        self.run(command)
        self.say("%s: frames painted, encoding the video" % name)
        self.run([self.tool, "import-video", clip, self.target("video", name, language),
                  "--sound", self.target("sound", name, language), "--jobs", str(self.jobs)])

    # ------------------------------------------------------------ pictures

    def picture(self, name, painter, language=None):
        """A picture in one language (language given) or the same in both."""
        png = self.path("png", name + ("" if language is None else ".%d" % language) + ".png")
        self.run(painter(png))
        self.image(png, name, language or 0)

    def picture_in_languages(self, name, painter, text):
        """A picture whose languages differ only in its text: the picture
        under the text is painted once."""
        base = self.path("png", name + "-base.miff")
        self.run(painter(base))
        for language in LANGUAGES:
            png = self.path("png", "%s.%d.png" % (name, language))
            self.run(text(base, language, png))
            self.image(png, name, language)

    def installer_picture(self, name, painter):
        """A picture that the installers read as a loose file from IMG/ beside the archive."""
        png = self.path("png", name + ".png")
        self.run(painter(png))
        self.run([self.tool, "import-image", png, self.path("installer", "IMG", name + ".BMP")])

    def interface(self):
        """The button sheet, the frame around the view and the options panel."""
        for language in LANGUAGES:
            buttons = self.path("png", "BTNS.%d.png" % language)
            self.run(paint.buttons(buttons, language))
            self.image(buttons, "BTNS", language)
            panel = self.path("png", "OPT-base.%d.png" % language)
            self.run(paint.options(panel, language))
            full = self.path("png", "OPT.%d.png" % language)
            self.run(paint.options_with_buttons(full, panel, buttons))
            self.image(full, "OPT", language)
        frame = self.path("png", "FRAME.png")
        self.run(paint.frame(frame, self.path("png", "BTNS.0.png")))
        self.image(frame, "FRAME")

    def item(self, number):
        preview = self.path("png", "P%d.png" % number)
        self.run(self.compute(items.draw_preview, number, preview))
        self.image(preview, "P%d" % number)
        icon = self.path("png", "I%d.png" % number)
        self.run(self.compute(items.draw_icon, number, icon))
        self.image(icon, "I%d" % number)

    # ------------------------------------------------------------ sounds

    def music(self, name, composer):
        wav = self.path("wav", name + ".wav")
        self.compute(audio.render, wav, composer)
        self.sound(wav, name)

    def effect(self, name):
        wav = self.path("wav", name + ".wav")
        self.run(["sox", "-R", "-n", "-r", str(audio.RATE), "-c", "1", "-b", "16", wav] + audio.EFFECTS[name])
        self.sound(wav, name)

    def voice(self, name, language):
        raw = self.path("wav", "%s.%d.raw.wav" % (name, language))
        self.run(audio.speak_command(audio.LINES[name][language], language, raw))
        wav = self.path("wav", "%s.%d.wav" % (name, language))
        self.run(["sox", "-R", raw, "-r", str(audio.RATE), "-c", "1", "-b", "16", wav,
                  "highpass", "90", "pad", "0.05", "0.15", "norm", "-2"])
        self.sound(wav, name, language)

    def captions(self):
        """A caption for every spoken line in both languages (the narration
        is the intro's soundtrack), imported from a list as an author would."""
        for language in LANGUAGES:
            texts = dict((name, both[language]) for name, both in audio.LINES.items())
            texts["INTRO"] = audio.NARRATION[language]
            listing = self.path("captions", "%s.txt" % audio.VOICES[language])
            with open(listing, "w", encoding="utf-8") as out:
                for name in sorted(texts):
                    out.write("%s %s\n" % (name, texts[name]))
            self.run([self.tool, "import-captions", listing, self.layout, "--lang", audio.VOICES[language]])

    # ------------------------------------------------------------ videos

    def intro(self):
        frames = os.path.join(self.frames_folder("INTRO"), "x")
        pano = self.path("png", "panorama.png")
        self.run(video.panorama(pano))
        self.parallel([lambda i=i: self.run(video.intro_frame(pano, i, self.path("frames", "INTRO", "%03d.png" % i)))
                       for i in range(video.INTRO_FRAMES)])
        spoken = [self.path("wav", "INTRO.%d.voice.wav" % language) for language in LANGUAGES]
        for language in LANGUAGES:
            self.run(audio.speak_command(audio.NARRATION[language], language, spoken[language]))
        soundtracks = [self.path("wav", "INTRO.%d.wav" % language) for language in LANGUAGES]
        self.compute(audio.write_intro_soundtracks, spoken, soundtracks, video.INTRO_FRAMES / video.FPS + 1.5)
        self.sound(soundtracks[1], "INTRO", 1)
        self.video_clip(os.path.join(os.path.dirname(frames), "%03d.png"), soundtracks[0], "INTRO")

    def combination(self, result):
        name = "V%d" % result
        self.frames_folder(name)
        background = self.path("png", name + "-background.png")
        self.run(video.combine_background(result, background))
        self.parallel([lambda i=i: self.run(self.compute(video.combine_frame, result, i, background,
                                                             self.path("frames", name, "%03d.png" % i)))
                       for i in range(video.COMBINE_FRAMES)])
        soundtrack = self.path("wav", name + ".wav")
        self.compute(audio.render, soundtrack, audio.combination_sound, result,
                     video.COMBINE_FRAMES / video.FPS + 0.4)
        self.video_clip(self.path("frames", name, "%03d.png"), soundtrack, name)

    def lamp_lights(self):
        self.frames_folder("LIGHT")
        lamp = self.path("png", "LIGHT-base.png")
        self.run(paint.lamp_room(lamp))
        self.parallel([lambda i=i: self.run(video.light_frame(lamp, i, self.path("frames", "LIGHT", "%03d.png" % i)))
                       for i in range(video.LIGHT_FRAMES)])
        soundtrack = self.path("wav", "LIGHT.wav")
        self.compute(audio.render, soundtrack, audio.combination_sound, 0, video.LIGHT_FRAMES / video.FPS + 1.0)
        self.video_clip(self.path("frames", "LIGHT", "%03d.png"), soundtrack, "LIGHT")

    def cellar_loop(self, name, barrel_near):
        """One of the cellar's idle videos, which loop while nothing else
        happens there: CELLARV with the barrel far off, CELLARN once it has
        been pulled close."""
        self.frames_folder(name)
        base = self.path("png", name + "-base.png")
        self.run(paint.cellar(base, barrel_near))
        ripples = video.RIPPLES_NEAR if barrel_near else video.RIPPLES_FAR
        self.parallel([lambda i=i: self.run(video.cellar_frame(base, i, self.path("frames", name, "%03d.png" % i),
                                                               ripples))
                       for i in range(video.CELLAR_FRAMES)])
        soundtrack = self.path("wav", name + ".wav")
        self.compute(audio.render, soundtrack, audio.drips, 3.0)
        self.video_clip(self.path("frames", name, "%03d.png"), soundtrack, name)

    # ------------------------------------------------------------ all

    def frames_folder(self, name):
        """An empty folder for the frames of one video (frames left from a
        longer cut of it would join the clip)."""
        folder = os.path.join(self.work, "frames", name)
        if os.path.isdir(folder):
            shutil.rmtree(folder)
        os.makedirs(folder)
        return folder

    def parallel(self, tasks):
        """Runs the frames of one video on the frames' pool, and waits for them."""
        for future in [self.frames.submit(t) for t in tasks]:
            future.result()

    def scene_pictures(self):
        return [
            ("LAMP", lambda: self.picture("LAMP", paint.lamp_room)),
            ("SHORE", lambda: self.picture("SHORE", paint.shore)),
            ("NIGHT", lambda: self.picture("NIGHT", lambda out: paint.shore(out, night=True))),
            ("ROOM", lambda: self.picture("ROOM", paint.room)),
            ("DRAWER", lambda: self.picture("DRAWER", paint.drawer)),
            ("DRAWERE", lambda: self.picture("DRAWERE", lambda out: paint.drawer(out, hook=False))),
            ("BARREL", lambda: self.picture("BARREL", paint.barrel)),
            ("PREVIEW", lambda: self.picture("PREVIEW", paint.preview_frame)),
            ("WIN", lambda: self.installer_picture("WIN", paint.installer_background)),
            ("DOS", lambda: self.installer_picture("DOS", paint.dos_background)),
            ("FONT", lambda: self.installer_picture("FONT", paint.font_sheet)),
            ("TITLE", lambda: self.picture_in_languages("TITLE", paint.title, paint.title_text)),
            ("TODO", lambda: self.picture_in_languages("TODO", paint.todo, paint.todo_text)),
            ("THEEND", lambda: self.picture_in_languages("THEEND", paint.the_end, paint.the_end_text)),
        ] + [("CUR_%d" % k, lambda k=k: self.picture("CUR_%d" % k, lambda out, k=k: paint.pointer(out, k)))
             for k in range(6)]

    def assets(self):
        """Every asset as (what it is, task); the long ones first, so that
        the short ones fill the gaps."""
        tasks = [("video INTRO", self.intro), ("video V5", lambda: self.combination(5)),
                 ("video V7", lambda: self.combination(7)), ("video LIGHT", self.lamp_lights),
                 ("video CELLARV", lambda: self.cellar_loop("CELLARV", False)),
                 ("video CELLARN", lambda: self.cellar_loop("CELLARN", True)),
                 ("music MUS1", lambda: self.music("MUS1", audio.music_sea)),
                 ("music MUS2", lambda: self.music("MUS2", audio.music_night)),
                 ("buttons, frame and options", self.interface), ("captions", self.captions)]
        tasks += [("picture " + name, task) for name, task in self.scene_pictures()]
        tasks += [("item %d" % n, lambda n=n: self.item(n)) for n in sorted(items.MODELS)]
        tasks += [("effect " + n, lambda n=n: self.effect(n)) for n in sorted(audio.EFFECTS)]
        tasks += [("voice %s %s" % (n, audio.VOICES[lang]), lambda n=n, lang=lang: self.voice(n, lang))
                  for n in sorted(audio.LINES) for lang in LANGUAGES]
        return tasks

    def build(self, out_wad):
        if os.path.isdir(self.layout):
            shutil.rmtree(self.layout)
        os.makedirs(self.layout)
        self.run([self.tool, "compile", os.path.join(HERE, "scenes.txt"), os.path.join(self.layout, "GAME.SEQ")])

        tasks = self.assets()
        self.say("painting, recording and encoding %d assets, %d at a time" % (len(tasks), self.jobs))
        failures = []
        # The outer pool holds the assets; videos fan out their frames on the frames' pool.
        with concurrent.futures.ThreadPoolExecutor(max_workers=self.jobs) as pool:
            futures = {pool.submit(task): what for what, task in tasks}
            for number, future in enumerate(concurrent.futures.as_completed(futures), 1):
                try:
                    future.result()
                except Exception as error:  # report every failure, not only the first
                    failures.append(str(error))
                self.say("%3d/%d %s" % (number, len(futures), futures[future]))
        if failures:
            for failure in failures:
                print("demo: " + failure, file=sys.stderr)
            raise SystemExit("demo: %d asset%s failed" % (len(failures), "" if len(failures) == 1 else "s"))

        out_dir = os.path.dirname(os.path.abspath(out_wad))
        os.makedirs(out_dir, exist_ok=True)
        self.run([self.tool, "pack", self.layout, out_wad])
        # the installers read their pictures as loose files beside the archive
        os.makedirs(os.path.join(out_dir, "IMG"), exist_ok=True)
        for name in ("WIN", "DOS", "FONT"):
            shutil.copyfile(self.path("installer", "IMG", name + ".BMP"), os.path.join(out_dir, "IMG", name + ".BMP"))
        self.say("%s written" % out_wad)


def usable_cpus():
    """The processors this process may run on (a build limited with taskset
    or a container's CPU set gets no more commands than it has processors)."""
    if hasattr(os, "sched_getaffinity"):
        return len(os.sched_getaffinity(0))
    return os.cpu_count() or 2


def main():
    parser = argparse.ArgumentParser(description="Build the demo adventure's GAME1.WAD from its sources.")
    parser.add_argument("--tool", required=True, help="the molvo-tool program")
    parser.add_argument("--work", required=True, help="folder for intermediate files")
    parser.add_argument("--out", required=True, help="the archive to write (GAME1.WAD)")
    parser.add_argument("--jobs", type=int, default=usable_cpus(), help="commands run at the same time")
    parser.add_argument("--verbose", action="store_true", help="print every command")
    args = parser.parse_args()
    for program in ("convert", "sox", "espeak-ng", "ffmpeg"):
        if shutil.which(program) is None:
            raise SystemExit("demo: '%s' is missing (install imagemagick, sox, espeak-ng and ffmpeg)" % program)
    with Build(os.path.abspath(args.tool), os.path.abspath(args.work), max(1, args.jobs), args.verbose) as build:
        build.build(args.out)


if __name__ == "__main__":
    main()

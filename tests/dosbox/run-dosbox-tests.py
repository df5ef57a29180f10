#!/usr/bin/env python3
"""MOLVO.EXE in DOSBox on a virtual X display of its own.

usage: run-dosbox-tests.py MOLVO.EXE NATIVE_BUILD

NATIVE_BUILD holds the demo archive (demo/GAME1.WAD with the installer
pictures beside it) and molvo-headless, whose frames and mixed sound are
what DOSBox must show and play. Each case writes a DOSBox configuration
whose autoexec runs the program and then a line that proves DOS went on,
drives the window with xdotool, takes screenshots of it with ImageMagick's
import, and reads the sound DOSBox mixed through SDL's disk audio driver
(raw 16-bit stereo at 22050 Hz). Set KEEP_DOSBOX_WORK=1 to keep the files,
DOSBOX_CASES=help,sb16 (names in main) to run only those cases.

Cases: the game on a Sound Blaster 16, on a Sound Blaster 16 without a
16-bit DMA channel and on one whose 16-bit channel is its 8-bit one (both
named H1, played as 8-bit output), and on a Sound Blaster Pro (the title, a
click into the intro and its soundtrack, F12 back to DOS in text mode, the
BIOS clock going on meanwhile); a BLASTER naming an interrupt line and DMA
channels the card does not use (silent, with a message, DOSBox going on);
MOLVO /? (its help in text mode, exit code 0); a damaged archive (a one-line
message, exit code 1); PCs the program refuses with a
message and exit code 1 (a VGA card without VESA, no XMS driver, 4 MB of
memory); the installer refusing a folder with a space in it; D:\SETUP.EXE
from a CD-ROM drive, a full and
a CD install into C:\GAMES\MOLVO (SETUP saying where the game went and how to
start it), then the installed game, silent without
BLASTER after the full install and with a BLASTER that names no card after
the CD install, where the boat's script (two sounds, one after the other)
still gives the rope, F5 saves it and F9 loads a changed GAME.SAV back.
"""
import os
import shutil
import struct
import sys
import time

from dosbox_session import (BIOS_TICKS_PER_SECOND, HERE, PLAYBACK_SPEED, RATE, DosBox, Session, bar_place_changed,
                            envelope, loudest, picture_file, read_raw_stereo, read_text, read_wave_mono, run,
                            soundtrack_similarity)


class GameBox(DosBox):
    """The demo adventure's own steps in DOSBox."""

    def boat_gives_rope(self):
        """From the intro to the shore (Escape), a click on the boat: its
        script plays two sounds, the second after the first has ended, and
        then the rope comes to the third place of the bar. Without a card
        only a mixer drained at the real rate lets those sounds end."""
        self.key("Escape")
        self.point_at(600, 60)
        time.sleep(1.5)
        before = self.shot()
        self.point_at(150, 300)
        self.click(150, 300)
        self.point_at(600, 60)
        deadline = time.time() + 20
        while time.time() < deadline:
            if bar_place_changed(before, self.shot(), 293, 388) > 0.2:
                return True
            time.sleep(0.25)
        self.save_shot("no-rope")
        return False

    def quick_save_and_load(self, folder):
        """F5 writes GAME.SAV with the rope that the boat gave; changed on
        the disk to hold only the starting items, F9 loads it: the rope
        leaves the bar. True when both worked."""
        with_rope = self.shot()
        path = os.path.join(folder, "GAME.SAV")
        self.key("F5")
        saved = b""
        deadline = time.time() + 10
        while time.time() < deadline and len(saved) != 288:
            saved = open(path, "rb").read() if os.path.exists(path) else b""
            time.sleep(0.1)
        items = saved[33:33 + saved[32]] if len(saved) == 288 else b""
        if 3 not in items:
            print("run-dosbox-tests: %s: GAME.SAV after F5 holds %r" % (self.session.case, saved[:40]))
            return False
        open(path, "wb").write(saved[:32] + bytes([2, 1, 2]) + bytes(253))
        self.key("F9")
        deadline = time.time() + 10
        while time.time() < deadline:
            if bar_place_changed(with_rope, self.shot(), 293, 388) > 0.2:
                return True
            time.sleep(0.25)
        self.save_shot("no-quick-load")
        return False


class Test(Session):
    def __init__(self, exe, native):
        super().__init__("molvo-dosbox.")
        self.exe = exe
        self.native = native
        self.demo = os.path.join(native, "demo")
        self.passed = 0
        self.failed = 0
        self.case = ""
        self.titles = {}
        self.intro_envelope = None

    def check(self, condition, what):
        if condition:
            self.passed += 1
        else:
            self.failed += 1
            print("FAIL [%s]: %s" % (self.case, what))
        return condition

    # What molvo-headless shows and plays on the same archive.
    def headless(self, language, frames, input_lines=(), audio=None):
        shot = os.path.join(self.work, "headless-%s-%d.bmp" % (language, frames))
        command = [os.path.join(self.native, "molvo-headless"), self.demo, "--lang", language,
                   "--frames", str(frames), "--shot", "%d:%s" % (frames, shot)]
        if input_lines:
            script = os.path.join(self.work, "headless-input.txt")
            with open(script, "w") as f:
                f.write("\n".join(input_lines) + "\n")
            command += ["--input", script]
        if audio:
            command += ["--audio", audio]
        run(*command)
        return shot

    def title(self, language):
        if language not in self.titles:
            self.titles[language] = picture_file(self.headless(language, 30))
        return self.titles[language]

    def intro_sound(self):
        """The envelope of the first four seconds of the intro's soundtrack."""
        if self.intro_envelope is None:
            wave = os.path.join(self.work, "headless-intro.wav")
            self.headless("ru", 60 + 6 * 60, ["30 move 320 240", "40 down left", "50 up left"], wave)
            samples = read_wave_mono(wave)
            start = next(i for i, x in enumerate(samples) if abs(x) > 200)
            self.intro_envelope = envelope(samples[start:start + 4 * RATE])
        return self.intro_envelope

    def ticks_program(self):
        program = os.path.join(self.work, "TICKS.COM")
        if not os.path.exists(program):
            run("nasm", "-f", "bin", "-o", program, os.path.join(HERE, "ticks.asm"))
        return program

    def game_folder(self, name):
        folder = os.path.join(self.work, name, "c")
        os.makedirs(folder)
        shutil.copy(self.exe, os.path.join(folder, "MOLVO.EXE"))
        shutil.copy(os.path.join(self.demo, "GAME1.WAD"), os.path.join(folder, "GAME1.WAD"))
        return folder

    def cd_folder(self, name):
        folder = os.path.join(self.work, name, "cd")
        os.makedirs(os.path.join(folder, "IMG"))
        shutil.copy(self.exe, os.path.join(folder, "SETUP.EXE"))
        shutil.copy(os.path.join(self.demo, "GAME1.WAD"), os.path.join(folder, "GAME1.WAD"))
        for picture in ("DOS.BMP", "FONT.BMP"):
            shutil.copy(os.path.join(self.demo, "IMG", picture), os.path.join(folder, "IMG", picture))
        return folder

    # ------------------------------------------------------------------
    def sound_blaster_case(self, card, blaster, dsp_line):
        """Title, a click into the intro with its soundtrack, F12 back to DOS."""
        self.case = "game with %s, BLASTER=%s" % (card, blaster)
        folder = self.game_folder(card)
        shutil.copy(self.ticks_program(), os.path.join(folder, "TICKS.COM"))
        # TICKS prints the BIOS clock: the game must let it go on.
        box = GameBox(self, card, folder, [
            "c:", "SET BLASTER=" + blaster, "TICKS > BEFORE.TXT", "MOLVO.EXE > OUT.TXT", "TICKS > AFTER.TXT"],
            card=card)
        try:
            title = self.title("ru")
            if not self.check(box.wait_for_picture(title), "the title picture is not the one molvo-headless shows"):
                return
            title_seen = time.time()
            sound_before = os.path.getsize(box.sound) if os.path.exists(box.sound) else 0
            box.click()
            self.check(box.wait_for_change(title), "a click on the title does not start the intro")
            time.sleep(6)
            recording = read_raw_stereo(box.sound)[sound_before // 4:]
            similarity = soundtrack_similarity(self.intro_sound(), envelope(recording, PLAYBACK_SPEED[card]))
            print("run-dosbox-tests: %s: the soundtrack's envelope correlates %.2f" % (card, similarity))
            self.check(similarity > 0.75, "the intro's soundtrack is not in the mixed sound "
                       "(envelope correlation %.2f, loudest sample %d)" % (similarity, loudest(recording)))
            played = time.time() - title_seen
            box.key("F12")
            back = box.wait_for_file(os.path.join(folder, "AFTER.TXT"))
            self.check(back, "after F12 the next autoexec line did not run")
            self.check(back and box.text_mode(), "after F12 the screen is not in text mode")
            if back:
                time.sleep(0.5)
                ticks = [int(open(os.path.join(folder, name)).read().split()[0]) for name in ("BEFORE.TXT", "AFTER.TXT")]
                clock = (ticks[1] - ticks[0]) / BIOS_TICKS_PER_SECOND
                self.check(clock > 0.6 * played, "the BIOS clock went on %.1f s while the game ran %.1f s" %
                           (clock, played))
            out = open(os.path.join(folder, "OUT.TXT"), errors="replace").read()
            self.check(dsp_line in out, "the program did not report %r: %r" % (dsp_line, out))
        finally:
            box.close()

    def wrong_blaster_case(self, blaster):
        """A BLASTER that names an interrupt line and DMA channels the card
        does not use: the card is stopped after its transfer check, the game
        says so, runs silent, and DOS (and DOSBox) go on after F12."""
        self.case = "game with BLASTER=%s on a card at D1 H5" % blaster
        folder = self.game_folder("wrong-blaster")
        box = GameBox(self, "wrong-blaster", folder, [
            "c:", "SET BLASTER=" + blaster, "MOLVO.EXE > OUT.TXT", "echo back > AFTER.TXT"], card="sb16")
        try:
            title = self.title("ru")
            if not self.check(box.wait_for_picture(title), "the title picture is not the one molvo-headless shows"):
                return
            sound_before = os.path.getsize(box.sound) if os.path.exists(box.sound) else 0
            box.click()
            self.check(box.wait_for_change(title), "a click on the title does not start the intro")
            # Past the four seconds after which DOSBox used to quit.
            time.sleep(6)
            self.check(box.process.poll() is None, "DOSBox has quit")
            recording = read_raw_stereo(box.sound)[sound_before // 4:]
            self.check(len(recording) > RATE and loudest(recording) < 64,
                       "the game is not silent (loudest sample %d)" % loudest(recording))
            box.key("F12")
            back = box.wait_for_file(os.path.join(folder, "AFTER.TXT"))
            self.check(back and box.text_mode(), "after F12 the game did not return to DOS in text mode")
            out = open(os.path.join(folder, "OUT.TXT"), errors="replace").read()
            self.check("the game runs silent" in out, "the program did not say that it runs silent: %r" % out)
        finally:
            box.close()

    def folder_refusal_case(self):
        """SETUP with a folder that DOS would change (a space in it): the
        folder page refuses it, so one Escape still ends the installer,
        which made no folder, with exit code 0."""
        self.case = "installer refuses C:\\MY GAMES"
        c_drive = os.path.join(self.work, "refusal", "c")
        os.makedirs(c_drive)
        cd = self.cd_folder("refusal")
        box = GameBox(self, "refusal", c_drive, [
            "d:", "SETUP.EXE", "IF ERRORLEVEL 1 echo not zero > C:\\CODE.TXT", "echo back > C:\\AFTER.TXT"],
            cd_drive=cd)
        try:
            if not self.check(box.wait_for_graphics(), "the installer's form does not appear"):
                return
            time.sleep(1)
            # C:\Games\Molvo back to C:\, then a name with a space.
            for _ in range(11):
                box.xdotool("key", "--window", box.window, "BackSpace")
                time.sleep(0.05)
            box.xdotool("type", "--window", box.window, "--delay", "120", "my games")
            time.sleep(0.5)
            box.key("Return")
            time.sleep(0.5)
            box.save_shot("refused")
            box.key("Escape")
            back = box.wait_for_file(os.path.join(c_drive, "AFTER.TXT"))
            self.check(back, "one Escape did not end the installer: it had left the folder page")
            self.check(back and "not zero" not in read_text(os.path.join(c_drive, "CODE.TXT")), "the exit code is not 0")
            made = [name for name in os.listdir(c_drive) if name not in ("CODE.TXT", "AFTER.TXT")]
            self.check(made == [], "the installer made %s" % made)
        finally:
            box.close()

    def damaged_archive_case(self, variants):
        """A damaged GAME1.WAD: the game says so in one line naming the file
        and ends with exit code 1, in text mode. variants: folder name and
        how many bytes of the demo's archive it holds."""
        self.case = "damaged archive"
        c_drive = os.path.join(self.work, "damaged", "c")
        os.makedirs(c_drive)
        shutil.copy(self.exe, os.path.join(c_drive, "MOLVO.EXE"))
        archive = open(os.path.join(self.demo, "GAME1.WAD"), "rb").read()
        lines = ["c:"]
        for name, size in variants:
            os.makedirs(os.path.join(c_drive, name))
            with open(os.path.join(c_drive, name, "GAME1.WAD"), "wb") as f:
                f.write(archive[:size])
            lines += ["cd \\" + name, "C:\\MOLVO.EXE > C:\\%s.TXT" % name,
                      "IF ERRORLEVEL 1 IF NOT ERRORLEVEL 2 echo one > C:\\%s.COD" % name]
        box = GameBox(self, "damaged", c_drive, lines + ["echo back > C:\\AFTER.TXT"])
        try:
            back = box.wait_for_file(os.path.join(c_drive, "AFTER.TXT"), seconds=40)
            self.check(back and box.text_mode(), "the game did not end in text mode")
            for name, size in variants:
                out = read_text(os.path.join(c_drive, name + ".TXT"))
                self.check(out.startswith("GAME1.WAD is damaged") and out.count("\n") == 1,
                           "%d bytes of the archive: the program said %r" % (size, out))
                self.check("one" in read_text(os.path.join(c_drive, name + ".COD")),
                           "%d bytes of the archive: the exit code is not 1" % size)
        finally:
            box.close()

    def help_case(self):
        """MOLVO /? prints what the program needs in text mode and returns 0."""
        self.case = "MOLVO /?"
        folder = self.game_folder("help")
        box = GameBox(self, "help", folder, [
            "c:", "MOLVO.EXE /? > OUT.TXT", "IF ERRORLEVEL 1 echo not zero > CODE.TXT", "echo back > AFTER.TXT"])
        try:
            back = box.wait_for_file(os.path.join(folder, "AFTER.TXT"))
            self.check(back and box.text_mode(), "the screen is not in text mode")
            self.check(back and "not zero" not in read_text(os.path.join(folder, "CODE.TXT")), "the exit code is not 0")
            out = open(os.path.join(folder, "OUT.TXT"), errors="replace").read() if back else ""
            self.check("MOLVO -setup" in out and "mode 0111h" in out and "F5 saves" in out,
                       "the help text is not there: %r" % out)
        finally:
            box.close()

    def refusal_case(self, name, message, **machine):
        """A PC the program cannot run on: a message in text mode, exit code 1
        and back to DOS."""
        self.case = name
        folder = self.game_folder(name.replace(" ", "-"))
        box = GameBox(self, name.replace(" ", "-"), folder, [
            "c:", "MOLVO.EXE > OUT.TXT", "IF ERRORLEVEL 1 IF NOT ERRORLEVEL 2 echo one > CODE.TXT",
            "echo back > AFTER.TXT"], **machine)
        try:
            back = box.wait_for_file(os.path.join(folder, "AFTER.TXT"))
            self.check(back, "the next autoexec line did not run")
            self.check(back and box.text_mode(), "the screen is not in text mode")
            self.check(back and "one" in read_text(os.path.join(folder, "CODE.TXT")), "the exit code is not 1")
            out = open(os.path.join(folder, "OUT.TXT"), errors="replace").read() if back else ""
            self.check(message in out, "the program did not say %r: %r" % (message, out))
        finally:
            box.close()

    def install_case(self, name, full, blaster):
        """D:\\SETUP.EXE from a CD-ROM, an install into C:\\GAMES\\MOLVO, then the
        installed game with a BLASTER that names no card that answers: silent,
        and the boat's script goes on all the same."""
        self.case = name
        c_drive = os.path.join(self.work, name, "c")
        os.makedirs(c_drive)
        cd = self.cd_folder(name)
        box = GameBox(self, name, c_drive, [
            "SET BLASTER=" + blaster, "d:", "SETUP.EXE > C:\\SETUP.OUT", "echo installed > C:\\SETUP.TXT",
            "c:", "cd \\GAMES\\MOLVO", "MOLVO.EXE > C:\\GAME.TXT", "echo back > C:\\AFTER.TXT"], cd_drive=cd)
        try:
            if not self.check(box.wait_for_graphics(), "the installer's form does not appear"):
                return
            time.sleep(1)
            box.save_shot("installer")
            # Folder as offered, language, setup type, then the finish page.
            box.key("Return")
            if full:
                box.key("Down")
            box.key("Return")
            if full:
                box.key("Down")
            box.key("Return")
            time.sleep(2)
            box.save_shot("complete")
            box.key("Return")
            installed = box.wait_for_file(os.path.join(c_drive, "SETUP.TXT"))
            if not self.check(installed, "the installer did not return to DOS"):
                return
            # Its last words, in text mode in the chosen language (Russian in code page 866).
            said = open(os.path.join(c_drive, "SETUP.OUT"), "rb").read().decode("cp866", errors="replace")
            expected = ("The game is installed in C:\\Games\\Molvo.\r\n"
                        "To play, type:  C:  then  CD \\Games\\Molvo  then  MOLVO\r\n" if full else
                        "Игра установлена в C:\\Games\\Molvo.\r\n"
                        "Чтобы играть, наберите:  C:  затем  CD \\Games\\Molvo  затем  MOLVO\r\n")
            self.check(said == expected, "SETUP said %r, not where the game is and how to start it" % said)
            target = os.path.join(c_drive, "GAMES", "MOLVO")
            names = sorted(os.listdir(target)) if os.path.isdir(target) else []
            expected = ["GAME.INF", "GAME1.WAD", "MOLVO.EXE"] if full else ["GAME.INF", "MOLVO.EXE"]
            self.check(names == expected, "C:\\GAMES\\MOLVO holds %s, not %s" % (names, expected))
            for source, copy in (("SETUP.EXE", "MOLVO.EXE"), ("GAME1.WAD", "GAME1.WAD")):
                if copy in names:
                    self.check(open(os.path.join(cd, source), "rb").read() ==
                               open(os.path.join(target, copy), "rb").read(),
                               "%s is not a byte-for-byte copy of %s" % (copy, source))
            if "GAME.INF" in names:
                info = open(os.path.join(target, "GAME.INF"), "rb").read()
                language = 1 if full else 0
                self.check(info == struct.pack("<I", language) + b"D:" + bytes(62),
                           "GAME.INF is %r, not language %d and the source D:" % (info, language))
            # The installed game: the language from GAME.INF, the archive
            # from C: after a full install and from D: after a CD install.
            title = self.title("en" if full else "ru")
            if not self.check(box.wait_for_picture(title), "the installed game does not show its title"):
                return
            sound_before = os.path.getsize(box.sound) if os.path.exists(box.sound) else 0
            box.click()
            self.check(box.wait_for_change(title), "a click on the title does not start the intro")
            time.sleep(3)
            recording = read_raw_stereo(box.sound)[sound_before // 4:]
            self.check(len(recording) > RATE and loudest(recording) < 64,
                       "the game is not silent (loudest sample %d)" % loudest(recording))
            if self.check(box.boat_gives_rope(), "the boat's script does not give the rope"):
                self.check(box.quick_save_and_load(target), "F5 does not save the rope or F9 does not load it back")
            out = open(os.path.join(c_drive, "GAME.TXT"), errors="replace").read()
            if blaster:
                self.check("DSP ver" not in out, "a card answered at %s: %r" % (blaster, out))
            else:
                self.check("BLASTER" not in out, "without BLASTER the program printed %r" % out)
            box.key("F12")
            back = box.wait_for_file(os.path.join(c_drive, "AFTER.TXT"))
            self.check(back and box.text_mode(), "after F12 the installed game did not return to DOS in text mode")
        finally:
            box.close()


def main():
    if len(sys.argv) != 3 or sys.argv[1] == "--help":
        print(__doc__.strip(), file=sys.stderr)
        return 2
    for tool in ("dosbox", "Xvfb", "xdotool", "import", "convert", "nasm"):
        if not shutil.which(tool):
            print("run-dosbox-tests: %s is missing" % tool, file=sys.stderr)
            return 1
    test = Test(os.path.realpath(sys.argv[1]), os.path.realpath(sys.argv[2]))
    cases = [
        ("sb16", lambda: test.sound_blaster_case("sb16", "A220 I5 D1 H5 T6", "DSP ver 4.")),
        ("sb16-dma1", lambda: test.sound_blaster_case("sb16-dma1", "A220 I5 D1 H1 T6", "DSP ver 4.")),
        ("sb16-hdma1", lambda: test.sound_blaster_case("sb16-hdma1", "A220 I5 D1 H1 T6", "DSP ver 4.")),
        ("wrong-blaster", lambda: test.wrong_blaster_case("A220 I7 D3 H7 T6")),
        ("sbpro", lambda: test.sound_blaster_case("sbpro", "A220 I5 D1 T3", "DSP ver 3.")),
        ("help", test.help_case),
        ("folder-refusal", test.folder_refusal_case),
        # Shorter than its directory, and cut short after it: its entries
        # name data past its end.
        ("damaged-archive", lambda: test.damaged_archive_case([("SHORT", 8000), ("CUT", 1 << 20)])),
        ("no-vesa", lambda: test.refusal_case("VGA card without VESA", "mode 0111h", machine="vgaonly")),
        ("no-xms", lambda: test.refusal_case("no XMS driver", "needs an XMS driver", xms=False)),
        ("4mb", lambda: test.refusal_case("4 MB of memory", "needs more extended memory", memsize=4)),
        ("full-install", lambda: test.install_case("full install", full=True, blaster="")),
        # The Sound Blaster is at 220h.
        ("cd-install", lambda: test.install_case("CD install", full=False, blaster="A240 I5 D1 H5 T6")),
    ]
    # DOSBOX_CASES=name,name runs only those.
    chosen = os.environ.get("DOSBOX_CASES", "").split(",") if os.environ.get("DOSBOX_CASES") else None
    started = time.time()
    try:
        for name, case in cases:
            if chosen is None or name in chosen:
                case()
    finally:
        test.close()
    print("run-dosbox-tests: %.0f s" % (time.time() - started))
    print("%d passed, %d failed" % (test.passed, test.failed))
    return 1 if test.failed else 0


if __name__ == "__main__":
    sys.exit(main())

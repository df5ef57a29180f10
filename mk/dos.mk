# The DOS build. On the simulated PC: build/molvo-dos (an SDL window and
# sound when libsdl2-dev is there; --headless without), tested with the unit
# tests (tests/dos). On a real PC or in DOSBox: build/dos/MOLVO.EXE (preset
# dos), our own real-mode start-up (nasm) in front of the 32-bit image
# (gcc's 32-bit multilib, freestanding), tested in DOSBox under Xvfb.
PACKAGES.dos := g++-multilib nasm
PACKAGES.play-dos := dosbox
PACKAGES.test-dosbox := dosbox xvfb xdotool imagemagick nasm

DOS_BUILD ?= $(BUILD)/dos

.PHONY: dos play-dos play-dos-sim test-dosbox

dos: deps-build deps-dos
	cmake --preset dos -B $(DOS_BUILD) $(PRESET_ARGS) >/dev/null
	cmake --build $(DOS_BUILD) -j $(JOBS)

# Plays the demo adventure as MOLVO.EXE in DOSBox, in a window, with a
# Sound Blaster 16.
play-dos: deps-play-dos dos demo
	scripts/play-dos.sh $(DOS_BUILD)/MOLVO.EXE $(BUILD)/demo

# The same on the simulated PC.
play-dos-sim: build demo
	$(BUILD)/molvo-dos $(BUILD)/demo

# The demo archive and molvo-headless come from the native build.
test-dosbox: deps-test-dosbox dos build
	tests/dosbox/run-dosbox-tests.py $(DOS_BUILD)/MOLVO.EXE $(BUILD)

TEST_STEPS += test-dosbox

# MOLVO.EXE's benchmark: the intro in DOSBox at fixed speeds (frames shown,
# its length, the pointer's delay), recorded by ffmpeg, against
# molvo-headless's frames; and the Cinepak decoder's instructions per frame
# in an i386 build compiled as MOLVO.EXE is (preset i386) against the 64-bit
# build's decoders (the bench build), counted by callgrind.
PACKAGES.bench-dos := dosbox xvfb xdotool imagemagick ffmpeg valgrind g++-multilib nasm
BUILD_I386 ?= build-i386

.PHONY: bench-dos
bench-dos: deps-bench-dos deps-bench dos build
	cmake --preset i386 -B $(BUILD_I386) $(PRESET_ARGS) >/dev/null
	cmake --build $(BUILD_I386) -j $(JOBS)
	cmake --preset bench -B $(BUILD_BENCH) $(PRESET_ARGS) >/dev/null
	cmake --build $(BUILD_BENCH) -j $(JOBS) --target cinepak_frames
	bench/run-dos-bench.py $(DOS_BUILD)/MOLVO.EXE $(BUILD) $(BUILD_I386) $(BUILD_BENCH)

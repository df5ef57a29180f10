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

# The native build (preset default): build/molvo (the SDL2 host),
# molvo-headless, molvo-tool, molvo-dos (the DOS host on the simulated PC,
# with an SDL window and sound) and the demo adventure (mk/demo.mk).
# `make play` plays the demo. The font that the core's text is built from
# (xfonts-terminus) is needed by every build of the core.
PACKAGES.build += cmake ninja-build g++ pkg-config python3 xfonts-terminus libsdl2-dev libx11-dev

.PHONY: configure build play test-sdl-e2e

# Configuring again is quick and picks up packages installed since (GoogleTest).
configure: deps-build
	cmake --preset default -B $(BUILD) $(PRESET_ARGS) >/dev/null

# molvo-tool first: the demo, which only it needs, is then made while the
# other programs compile.
build: configure
	cmake --build $(BUILD) -j $(JOBS) --target molvo-tool
	cmake --build $(BUILD) -j $(JOBS)

# Sets everything up, builds the demo adventure and plays it.
play: build demo
	$(BUILD)/molvo $(BUILD)/demo

# The SDL host end to end under Xvfb, with openbox and without a window
# manager (xdotool drives it, xprop and xwininfo look at the windows,
# ImageMagick's import takes the screenshots).
PACKAGES.test-sdl-e2e := xvfb xdotool x11-utils imagemagick openbox
TEST_STEPS += test-sdl-e2e
test-sdl-e2e: deps-test-sdl-e2e build-tests
	python3 tests/sdl/e2e_test.py $(BUILD)

# The SDL2 host (build/molvo), `make play`, and its end-to-end test under
# Xvfb, with openbox and without a window manager (xdotool drives it,
# xprop and xwininfo look at the windows, ImageMagick's import takes the
# screenshots). The still-screen benchmark of `make bench` runs it under
# Xvfb too.
PACKAGES.build += libsdl2-dev libx11-dev
PACKAGES.test-sdl-e2e := xvfb xdotool x11-utils imagemagick openbox
PACKAGES.bench += xvfb xdotool x11-utils

.PHONY: play test-sdl-e2e

# Sets everything up, builds the demo adventure and plays it.
play: build demo
	$(BUILD)/molvo $(BUILD)/demo

TEST_STEPS += test-sdl-e2e
test-sdl-e2e: deps-test-sdl-e2e build-tests
	python3 tests/sdl/e2e_test.py $(BUILD)

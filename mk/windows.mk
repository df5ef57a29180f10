# The two Windows programs, cross-built with mingw-w64, and their tests
# under Wine on a virtual X display.
PACKAGES.windows := g++-mingw-w64-x86-64 g++-mingw-w64-i686 binutils-mingw-w64
PACKAGES.test-windows := wine wine64 wine32 xvfb xdotool x11-utils imagemagick openbox

WIN64_BUILD ?= $(BUILD)/win64
WIN32_BUILD ?= $(BUILD)/win32

.PHONY: windows test-windows bench-windows

windows: deps-build deps-windows
	cmake --preset win64 -B $(WIN64_BUILD) $(PRESET_ARGS) >/dev/null
	cmake --build $(WIN64_BUILD) -j $(JOBS)
	cmake --preset win32 -B $(WIN32_BUILD) $(PRESET_ARGS) >/dev/null
	cmake --build $(WIN32_BUILD) -j $(JOBS)

# Needs the native test build for the fixture writer, and the stand-in
# store client and message driver, which are test programs.
test-windows: deps-test-windows windows build-tests
	cmake --build $(WIN64_BUILD) -j $(JOBS) --target steam_stand_in test_driver
	tests/windows/run-wine-tests.sh $(WIN64_BUILD) $(WIN32_BUILD) $(BUILD)

TEST_STEPS += test-windows

# The 64-bit build's presentation at 1280x960 under Wine: ours against
# GDI's HALFTONE stretch, in the same run. Part of `make bench`.
bench-windows: deps-test-windows windows
	cmake --build $(WIN64_BUILD) -j $(JOBS) --target windows_present_bench
	bench/run-windows-present-bench.sh $(WIN64_BUILD)

bench: bench-windows

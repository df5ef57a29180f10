# The two Windows programs, cross-built with mingw-w64, and their tests
# under Wine on a virtual X display.
APT_PACKAGES += g++-mingw-w64-x86-64 g++-mingw-w64-i686 binutils-mingw-w64 wine wine64 wine32 \
	xvfb xdotool x11-utils imagemagick

WIN64_BUILD ?= $(BUILD)/win64
WIN32_BUILD ?= $(BUILD)/win32

.PHONY: windows test-windows

windows: deps
	cmake -S . -B $(WIN64_BUILD) -G $(CMAKE_GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/win/toolchain-x86_64.cmake -DMOLVO_WINDOWS_ONLY=ON
	cmake --build $(WIN64_BUILD) -j $(JOBS)
	cmake -S . -B $(WIN32_BUILD) -G $(CMAKE_GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/win/toolchain-i686.cmake -DMOLVO_WINDOWS_ONLY=ON
	cmake --build $(WIN32_BUILD) -j $(JOBS)

# Needs the native build for the fixture writer.
test-windows: windows build
	tests/windows/run-wine-tests.sh $(WIN64_BUILD) $(WIN32_BUILD) $(BUILD)

TEST_STEPS += test-windows

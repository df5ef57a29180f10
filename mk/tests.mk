# The unit and integration tests (ctest in build/), and the same tests
# under AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/).
# The oracles the tests run: ffmpeg and sox make and decode the MS ADPCM
# files, ffmpeg encodes and decodes the Cinepak clips, ImageMagick and
# ffmpeg make the BMP pictures; molvo-tool's tests run its converters
# (ffmpeg, ffprobe, sox) and draw with ImageMagick.
PACKAGES.tests := googletest libgtest-dev libgmock-dev ffmpeg sox libsox-fmt-all imagemagick
PACKAGES.asan := clang libclang-rt-14-dev

BUILD_ASAN ?= build-asan

.PHONY: build-tests test-unit test-asan

# The test programs and the programs that the test steps drive.
build-tests: deps-tests build
	cmake --build $(BUILD) -j $(JOBS) --target molvo_tests

test-unit: build-tests
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

# Every sanitizer report stops the program that made it and so fails its test.
SANITIZER_ENV := ASAN_OPTIONS=detect_leaks=1:halt_on_error=1 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
test-asan: deps-build deps-tests deps-asan
	cmake --preset asan -B $(BUILD_ASAN) $(PRESET_ARGS) >/dev/null
	cmake --build $(BUILD_ASAN) -j $(JOBS) --target all molvo_tests
	cd $(BUILD_ASAN) && $(SANITIZER_ENV) ctest --output-on-failure -j $(JOBS) --timeout 1800

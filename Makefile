# Molvo: the two commands a player or a developer needs are `make play`
# and `make test`. Everything else here is what they are built from.
#
# The builds are the configurations of CMakePresets.json (default, asan,
# fuzz, bench, win64, win32, ...); this file installs what each needs and
# calls them. Each area adds its own packages, build steps and test steps
# in mk/*.mk:
#   PACKAGES.NAME  += ...   Debian packages that the target NAME needs (make deps-NAME);
#                           PACKAGES.tests: what the unit tests run (the oracles)
#   TEST_STEPS     += name  a target that `make test` runs after the unit tests
SHELL := /bin/bash
.DEFAULT_GOAL := help

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD ?= build
BUILD_ASAN ?= build-asan
BUILD_FUZZ ?= build-fuzz
BUILD_BENCH ?= build-bench
# CI builds with warnings as errors: make test WERROR=ON
WERROR ?= OFF
PRESET_ARGS = -DMOLVO_WERROR=$(WERROR)

# What `make build` and `make play` need: a compiler, CMake, Ninja, the
# font that the core's text is built from (every build of the core), SDL2
# (mk/sdl.mk) and the demo's content tools (mk/demo.mk).
PACKAGES.build := cmake ninja-build g++ pkg-config python3 xfonts-terminus
PACKAGES.tests := googletest libgtest-dev libgmock-dev valgrind
PACKAGES.asan := clang libclang-rt-14-dev
PACKAGES.fuzz := clang libclang-rt-14-dev
PACKAGES.bench := libbenchmark-dev valgrind
TEST_STEPS :=

include $(sort $(wildcard mk/*.mk))

# `make test` installs every package that any target names.
ALL_PACKAGES = $(sort $(foreach v,$(filter PACKAGES.%,$(.VARIABLES)),$($(v))))

.PHONY: help deps deps-% configure build build-tests test test-unit test-asan fuzz fuzz-run fuzz-long \
	bench play demo clean

help:
	@echo "make play   set up, build the demo adventure and play it"
	@echo "make test   set up, build and run every test (WERROR=ON: warnings are errors)"
	@echo "other targets: deps build test-unit test-asan fuzz fuzz-run fuzz-long bench demo windows clean"

deps:
	@scripts/install-deps.sh $(ALL_PACKAGES)

deps-%:
	@scripts/install-deps.sh $(sort $(PACKAGES.$*))

# Configuring again is quick and picks up packages installed since (GoogleTest).
configure: deps-build
	cmake --preset default -B $(BUILD) $(PRESET_ARGS) >/dev/null

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The test programs and the programs that the test steps drive.
build-tests: deps-tests build
	cmake --build $(BUILD) -j $(JOBS) --target molvo_tests

test-unit: build-tests
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

# Address and undefined-behaviour sanitizers over the same tests. Every
# report stops the program that made it and so fails its test.
SANITIZER_ENV := ASAN_OPTIONS=detect_leaks=1:halt_on_error=1 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
test-asan: deps-build deps-tests deps-asan
	cmake --preset asan -B $(BUILD_ASAN) $(PRESET_ARGS) >/dev/null
	cmake --build $(BUILD_ASAN) -j $(JOBS) --target all molvo_tests
	cd $(BUILD_ASAN) && $(SANITIZER_ENV) ctest --output-on-failure -j $(JOBS) --timeout 1800

# libFuzzer targets, one per reader of outside bytes.
fuzz: deps-build deps-fuzz
	cmake --preset fuzz -B $(BUILD_FUZZ) $(PRESET_ARGS) >/dev/null
	cmake --build $(BUILD_FUZZ) -j $(JOBS)

# Every target for FUZZ_SECONDS each from its corpus, FUZZ_JOBS at once; a
# table of executions, coverage and findings at the end. fuzz-long is the
# same for longer (make fuzz-long FUZZ_LONG_SECONDS=3600 FUZZ_LONG_JOBS=8).
FUZZ_SECONDS ?= 20
FUZZ_JOBS ?= 2
FUZZ_LONG_SECONDS ?= 900
FUZZ_LONG_JOBS ?= 4
fuzz-run: fuzz
	scripts/run-fuzzers.py $(BUILD_FUZZ) --seconds $(FUZZ_SECONDS) --jobs $(FUZZ_JOBS)

fuzz-long: fuzz
	scripts/run-fuzzers.py $(BUILD_FUZZ) --seconds $(FUZZ_LONG_SECONDS) --jobs $(FUZZ_LONG_JOBS)

bench: deps-build deps-bench
	cmake --preset bench -B $(BUILD_BENCH) $(PRESET_ARGS) >/dev/null
	cmake --build $(BUILD_BENCH) -j $(JOBS) --target all demo
	scripts/run-benchmarks.sh $(BUILD_BENCH)

test: deps test-unit test-asan fuzz-run $(TEST_STEPS)
	@echo "all tests passed"

clean:
	rm -rf $(BUILD) $(BUILD_ASAN) $(BUILD_FUZZ) $(BUILD_BENCH)

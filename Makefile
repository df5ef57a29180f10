# Molvo: the two commands a player or a developer needs are `make play`
# and `make test`. Everything else here is what they are built from.
#
# Each area adds its own packages, build steps and test steps in mk/*.mk:
#   APT_PACKAGES += ...      Debian packages it needs
#   TEST_STEPS   += name     a target that `make test` runs after the unit tests
SHELL := /bin/bash
.DEFAULT_GOAL := help

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD ?= build
BUILD_ASAN ?= build-asan
BUILD_FUZZ ?= build-fuzz
BUILD_BENCH ?= build-bench
CMAKE_GENERATOR ?= Ninja

APT_PACKAGES := cmake ninja-build g++ clang libclang-rt-14-dev googletest libgtest-dev \
	libgmock-dev libbenchmark-dev pkg-config valgrind python3
TEST_STEPS :=

include $(sort $(wildcard mk/*.mk))

.PHONY: help deps configure build test test-unit test-asan fuzz fuzz-run bench play demo clean

help:
	@echo "make play   set up, build the demo adventure and play it"
	@echo "make test   set up, build and run every test"
	@echo "other targets: deps build test-unit test-asan fuzz bench demo windows clean"

deps:
	@scripts/install-deps.sh $(sort $(APT_PACKAGES))

$(BUILD)/build.ninja: CMakeLists.txt | deps
	cmake -S . -B $(BUILD) -G $(CMAKE_GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo

configure: $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test-unit: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

# Address and undefined-behaviour sanitizers over the same tests.
test-asan: deps
	cmake -S . -B $(BUILD_ASAN) -G $(CMAKE_GENERATOR) -DCMAKE_BUILD_TYPE=Debug \
		-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DMOLVO_SANITIZE=ON -DMOLVO_SOAK=ON
	cmake --build $(BUILD_ASAN) -j $(JOBS)
	cd $(BUILD_ASAN) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
		ctest --output-on-failure -j $(JOBS) --timeout 1800

# libFuzzer targets, one per reader of outside bytes.
fuzz: deps
	cmake -S . -B $(BUILD_FUZZ) -G $(CMAKE_GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DMOLVO_FUZZ=ON
	cmake --build $(BUILD_FUZZ) -j $(JOBS)

FUZZ_SECONDS ?= 20
fuzz-run: fuzz
	scripts/run-fuzzers.sh $(BUILD_FUZZ) $(FUZZ_SECONDS)

bench: deps
	cmake -S . -B $(BUILD_BENCH) -G $(CMAKE_GENERATOR) -DCMAKE_BUILD_TYPE=Release -DMOLVO_BENCH=ON -DMOLVO_TESTS=OFF
	cmake --build $(BUILD_BENCH) -j $(JOBS)
	scripts/run-benchmarks.sh $(BUILD_BENCH)

test: test-unit test-asan fuzz-run $(TEST_STEPS)
	@echo "all tests passed"

clean:
	rm -rf $(BUILD) $(BUILD_ASAN) $(BUILD_FUZZ) $(BUILD_BENCH)

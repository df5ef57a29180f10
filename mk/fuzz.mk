# libFuzzer targets (build-fuzz/), one per reader of outside bytes.
PACKAGES.fuzz := clang libclang-rt-14-dev

BUILD_FUZZ ?= build-fuzz

.PHONY: fuzz fuzz-run fuzz-long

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

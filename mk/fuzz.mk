# libFuzzer targets (build-fuzz/), one per reader of outside bytes.
PACKAGES.fuzz := clang libclang-rt-14-dev

BUILD_FUZZ ?= build-fuzz

.PHONY: fuzz fuzz-run fuzz-long

fuzz: deps-build deps-fuzz
	cmake --preset fuzz -B $(BUILD_FUZZ) $(PRESET_ARGS) >/dev/null
	cmake --build $(BUILD_FUZZ) -j $(JOBS)

# Every target for FUZZ_SECONDS each from its corpus and seeds made from
# the demo's files (when the demo is built), FUZZ_JOBS at once; a table of
# executions, executions a second, coverage and findings at the end.
# fuzz-long is the same for longer, its inputs growing to 1 MB where the
# format has such files (make fuzz-long FUZZ_LONG_SECONDS=3600 FUZZ_LONG_JOBS=8).
FUZZ_SECONDS ?= 20
FUZZ_JOBS ?= 2
FUZZ_LONG_SECONDS ?= 900
FUZZ_LONG_JOBS ?= 4
FUZZ_SEEDS = --seeds $(BUILD)/demo-work/layout
fuzz-run: fuzz
	scripts/run-fuzzers.py $(BUILD_FUZZ) --seconds $(FUZZ_SECONDS) --jobs $(FUZZ_JOBS) $(FUZZ_SEEDS)

fuzz-long: fuzz
	scripts/run-fuzzers.py $(BUILD_FUZZ) --seconds $(FUZZ_LONG_SECONDS) --jobs $(FUZZ_LONG_JOBS) $(FUZZ_SEEDS) --deep

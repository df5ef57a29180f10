# The game core's frame cost in instructions: the game benchmark's frames
# counted by callgrind (valgrind is in the base packages).
.PHONY: bench-game-instructions

GAME_BENCH_FRAMES ?= 600

bench-game-instructions: deps-build deps-bench
	cmake --preset bench -B $(BUILD_BENCH) $(PRESET_ARGS) >/dev/null
	cmake --build $(BUILD_BENCH) -j $(JOBS) --target game_bench
	valgrind --tool=callgrind --toggle-collect=measured_frames --callgrind-out-file=$(BUILD_BENCH)/game_bench.callgrind \
		$(BUILD_BENCH)/bench/game_bench --callgrind-frames $(GAME_BENCH_FRAMES) 2>&1 \
		| awk '/Collected :/ { printf "game frame: %d instructions per frame (%d frames)\n", $$4 / $(GAME_BENCH_FRAMES), $(GAME_BENCH_FRAMES) }'

# The benchmarks (build-bench/, Release), each against a peer in the same
# run: the mixer and the Cinepak decoder against ffmpeg's decoders
# (libavcodec, and files from ffmpeg and sox), the game frame, molvo-tool
# decode against ffmpeg, and the SDL host under Xvfb on a still screen and
# playing the intro fullscreen (against ffplay: bench-sdl-video alone).
# The Windows and browser hosts' benchmarks join `make bench` from their
# own files (bench: bench-windows, bench: bench-web).
PACKAGES.bench := libbenchmark-dev valgrind ffmpeg sox libsox-fmt-all libavcodec-dev libavformat-dev \
	libavutil-dev xvfb xdotool x11-utils

BUILD_BENCH ?= build-bench

.PHONY: bench bench-sdl-video bench-game-instructions bench-cinepak-instructions

bench: deps-build deps-bench
	cmake --preset bench -B $(BUILD_BENCH) $(PRESET_ARGS) >/dev/null
	cmake --build $(BUILD_BENCH) -j $(JOBS) --target all demo
	scripts/run-benchmarks.sh $(BUILD_BENCH)

bench-sdl-video: deps-build deps-bench
	cmake --preset bench -B $(BUILD_BENCH) $(PRESET_ARGS) >/dev/null
	cmake --build $(BUILD_BENCH) -j $(JOBS) --target molvo demo
	python3 scripts/bench-sdl-video.py $(BUILD_BENCH)

# The game core's frame cost in instructions: the game benchmark's frames
# counted by callgrind.
GAME_BENCH_FRAMES ?= 600
bench-game-instructions: deps-build deps-bench
	cmake --preset bench -B $(BUILD_BENCH) $(PRESET_ARGS) >/dev/null
	cmake --build $(BUILD_BENCH) -j $(JOBS) --target game_bench
	valgrind --tool=callgrind --toggle-collect=measured_frames --callgrind-out-file=$(BUILD_BENCH)/game_bench.callgrind \
		$(BUILD_BENCH)/bench/game_bench --callgrind-frames $(GAME_BENCH_FRAMES) 2>&1 \
		| awk '/Collected :/ { printf "game frame: %d instructions per frame (%d frames)\n", $$4 / $(GAME_BENCH_FRAMES), $(GAME_BENCH_FRAMES) }'

# Instructions per decoded frame of our Cinepak decoder on each benchmark
# clip, counted by callgrind (one benchmark iteration is 12 frames).
bench-cinepak-instructions: deps-build deps-bench
	cmake --preset bench -B $(BUILD_BENCH) $(PRESET_ARGS) >/dev/null
	cmake --build $(BUILD_BENCH) -j $(JOBS) --target cinepak_bench
	for clip in bars fractal noise; do \
		valgrind --tool=callgrind --toggle-collect='cinepak_decode_frame*' \
			--callgrind-out-file=$(BUILD_BENCH)/cinepak-$$clip.callgrind \
			$(BUILD_BENCH)/bench/cinepak_bench --benchmark_filter="ours/$$clip" --benchmark_min_time=0 2>&1 \
			| awk -v clip=$$clip '/Collected :/ { printf "cinepak %s: %d instructions per frame\n", clip, $$4 / 12 }'; \
	done

# Video: the Cinepak oracle test encodes and decodes clips with ffmpeg at
# test time; the Cinepak benchmark links libavcodec as its peer.
PACKAGES.tests += ffmpeg
PACKAGES.bench += ffmpeg libavcodec-dev libavformat-dev libavutil-dev libswscale-dev

# Instructions per decoded frame of our Cinepak decoder on each benchmark
# clip, counted by callgrind (one benchmark iteration is 12 frames).
.PHONY: bench-cinepak-instructions

bench-cinepak-instructions: deps-build deps-bench
	cmake --preset bench -B $(BUILD_BENCH) $(PRESET_ARGS) >/dev/null
	cmake --build $(BUILD_BENCH) -j $(JOBS) --target cinepak_bench
	for clip in bars fractal noise; do \
		valgrind --tool=callgrind --toggle-collect='cinepak_decode_frame*' \
			--callgrind-out-file=$(BUILD_BENCH)/cinepak-$$clip.callgrind \
			$(BUILD_BENCH)/bench/cinepak_bench --benchmark_filter="ours/$$clip" --benchmark_min_time=0 2>&1 \
			| awk -v clip=$$clip '/Collected :/ { printf "cinepak %s: %d instructions per frame\n", clip, $$4 / 12 }'; \
	done

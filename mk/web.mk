# The browser host (web/): `make web` builds build/web/ (the page, the game
# as WebAssembly and the demo's data), `make play-web` serves it on
# 127.0.0.1. Debian's emscripten works offline; its JavaScript optimiser
# needs Debian's acorn on NODE_PATH when node is not Debian's own.
PACKAGES.web := emscripten node-acorn binaryen nodejs
PACKAGES.test-web := chromium nodejs googletest

BUILD_WEB ?= build-web
WEB_OUT := $(abspath $(BUILD))/web
WEB_ENV := NODE_PATH=/usr/share/nodejs$${NODE_PATH:+:$$NODE_PATH}
WEB_PORT ?= 8080
# The browser tests drive Debian's chromium through playwright-core, from
# the npm registry into the build folder (Debian's npm where node came without one).
PLAYWRIGHT_VERSION := 1.65.1
WEB_DRIVER := $(abspath $(BUILD))/web-driver
WEB_TEST_ENV := NODE_PATH=$(WEB_DRIVER)/node_modules
# Helpers sharing a machine take turns with npm's cache.
NPM_LOCK ?= $(if $(wildcard /work/.),/work/npm.lock,$(WEB_DRIVER).lock)

.PHONY: web play-web test-web bench-web web-driver

web: deps-web demo
	$(WEB_ENV) cmake --preset web -B $(BUILD_WEB) $(PRESET_ARGS) -DMOLVO_WEB_OUTPUT=$(WEB_OUT) >/dev/null
	$(WEB_ENV) cmake --build $(BUILD_WEB) -j $(JOBS)
	mkdir -p $(WEB_OUT)/data
	cp -u $(BUILD)/demo/GAME1.WAD $(WEB_OUT)/data/GAME1.WAD
	printf '{"files": ["GAME1.WAD"]}\n' > $(WEB_OUT)/data/files.json
	@echo "built $(WEB_OUT)"

play-web: web
	node web/serve.js --port $(WEB_PORT) $(WEB_OUT)

web-driver: deps-test-web
	@command -v npm >/dev/null || scripts/install-deps.sh npm
	@if [ "$$(node -p 'require("$(WEB_DRIVER)/node_modules/playwright-core/package.json").version' 2>/dev/null)" \
		!= "$(PLAYWRIGHT_VERSION)" ]; then mkdir -p $(WEB_DRIVER) && flock $(NPM_LOCK) npm install --no-audit \
		--no-fund --prefix $(WEB_DRIVER) playwright-core@$(PLAYWRIGHT_VERSION) >/dev/null; fi

# molvo-headless gives the frames the page must show. The Cinepak, mixer
# and canvas picture tests run on the SIMD build under node first (the
# canvas picture's also without SIMD).
WEB_NODE_TESTS := cinepak_test_simd mixer_test_simd canvas_picture_test_simd canvas_picture_test
TEST_STEPS += test-web
test-web: web-driver build web
	$(WEB_ENV) cmake --preset web -B $(BUILD_WEB) $(PRESET_ARGS) -DMOLVO_WEB_OUTPUT=$(WEB_OUT) >/dev/null
	$(WEB_ENV) cmake --build $(BUILD_WEB) -j $(JOBS) --target node_tests
	for test in $(WEB_NODE_TESTS); do node $(BUILD_WEB)/web/$$test.js || exit 1; done
	$(WEB_TEST_ENV) node tests/web/web_test.js $(BUILD)

bench: bench-web
bench-web: web-driver build web
	$(WEB_TEST_ENV) node tests/web/web_bench.js $(BUILD)

# The browser host (web/): `make web` builds build/web/ (the page, the game
# as WebAssembly and the demo's data), `make play-web` serves it on
# 127.0.0.1. Debian's emscripten works offline; its JavaScript optimiser
# needs Debian's acorn on NODE_PATH when node is not Debian's own.
PACKAGES.web := emscripten node-acorn binaryen nodejs
PACKAGES.test-web := chromium python3

BUILD_WEB ?= build-web
WEB_OUT := $(abspath $(BUILD))/web
WEB_ENV := NODE_PATH=/usr/share/nodejs$${NODE_PATH:+:$$NODE_PATH}
WEB_PORT ?= 8080

.PHONY: web play-web test-web bench-web

web: deps-web demo
	$(WEB_ENV) cmake --preset web -B $(BUILD_WEB) $(PRESET_ARGS) -DMOLVO_WEB_OUTPUT=$(WEB_OUT) >/dev/null
	$(WEB_ENV) cmake --build $(BUILD_WEB) -j $(JOBS)
	mkdir -p $(WEB_OUT)/data
	cp -u $(BUILD)/demo/GAME1.WAD $(WEB_OUT)/data/GAME1.WAD
	@echo "built $(WEB_OUT)"

play-web: web
	python3 web/serve.py --port $(WEB_PORT) $(WEB_OUT)

# molvo-headless gives the frames the page must show.
TEST_STEPS += test-web
test-web: deps-test-web build web
	python3 tests/web/web_test.py $(BUILD)

bench: bench-web
bench-web: deps-test-web build web
	python3 tests/web/web_bench.py $(BUILD)

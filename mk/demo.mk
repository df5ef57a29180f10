# The demo adventure (demo/): painted with ImageMagick, voiced by espeak-ng,
# music and effects through sox, videos joined by ffmpeg, packed by molvo-tool.
PACKAGES.build += imagemagick sox libsox-fmt-all espeak-ng ffmpeg python3 fonts-dejavu-core

# build/demo/GAME1.WAD (also built by `make build`, and so by `make play` and `make test`)
demo: configure
	cmake --build $(BUILD) -j $(JOBS) --target demo

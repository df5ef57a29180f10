# The DOS build on the simulated PC: build/molvo-dos (an SDL window and
# sound when libsdl2-dev is there; --headless without). Its tests run with
# the unit tests (tests/dos).
PACKAGES.build += libsdl2-dev

.PHONY: play-dos

# Plays the demo adventure as the DOS program, in a window.
play-dos: build demo
	$(BUILD)/molvo-dos $(BUILD)/demo

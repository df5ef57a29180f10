# Molvo: the two commands a player or a developer needs are `make play`
# and `make test`. Everything else here is what they are built from.
#
# The builds are the configurations of CMakePresets.json (default, asan,
# fuzz, bench, win64, win32, ...). This file holds what every target shares;
# mk/ holds one file per target (build and play, demo, tests, fuzz, bench,
# windows, dos, web), each with the packages it installs, how it builds and
# what it runs. A file adds:
#   PACKAGES.NAME  += ...   Debian packages that the target NAME needs (make deps-NAME)
#   TEST_STEPS     += name  a target that `make test` runs after the unit tests
#   bench: name             a benchmark that `make bench` runs too
SHELL := /bin/bash
.DEFAULT_GOAL := help

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD ?= build
# CI builds with warnings as errors: make test WERROR=ON
WERROR ?= OFF
PRESET_ARGS = -DMOLVO_WERROR=$(WERROR)

TEST_STEPS :=

include $(sort $(wildcard mk/*.mk))

# `make test` installs every package that any target names.
ALL_PACKAGES = $(sort $(foreach v,$(filter PACKAGES.%,$(.VARIABLES)),$($(v))))

.PHONY: help deps deps-% test clean

help:
	@echo "make play   set up, build the demo adventure and play it"
	@echo "make test   set up, build and run every test (WERROR=ON: warnings are errors)"
	@echo "other targets: deps build test-unit test-asan fuzz fuzz-run fuzz-long bench demo windows dos web clean"

deps:
	@scripts/install-deps.sh $(ALL_PACKAGES)

deps-%:
	@scripts/install-deps.sh $(sort $(PACKAGES.$*))

test: deps test-unit test-asan fuzz-run $(TEST_STEPS)
	@echo "all tests passed"

clean:
	rm -rf $(BUILD) $(BUILD_ASAN) $(BUILD_FUZZ) $(BUILD_BENCH) $(BUILD_I386)

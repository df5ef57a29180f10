# The game as a desktop program. `make install` puts molvo, molvo-tool and
# molvo-headless, the demo adventure (the game molvo plays when no DATA is
# given), the desktop entry, the icon, the AppStream metadata and the manual
# pages under PREFIX (/usr/local unless given), with DESTDIR in front as
# usual, and keeps a list of what it put there; `make uninstall` with the
# same PREFIX and DESTDIR removes exactly that. `make deb` builds
# BUILD/molvo_VERSION_ARCH.deb, which lintian must pass without errors, and
# test-deb installs it with apt-get, plays its title through the desktop
# entry under Xvfb and removes it again.
PREFIX ?= /usr/local
PACKAGES.deb := dpkg-dev lintian binutils
PACKAGES.test-deb := xvfb xdotool x11-utils imagemagick desktop-file-utils appstream man-db

INSTALLED_LIST = $(BUILD)/installed$(subst /,_,$(abspath $(DESTDIR)$(PREFIX))).txt

.PHONY: install uninstall deb test-deb

install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"
	sed 's|^|$(DESTDIR)|' $(BUILD)/install_manifest.txt | sort -u - $(wildcard $(INSTALLED_LIST)) -o $(INSTALLED_LIST)

uninstall:
	scripts/uninstall.sh $(INSTALLED_LIST)

deb: deps-deb build
	scripts/make-deb.sh $(BUILD)

TEST_STEPS += test-deb
test-deb: deps-test-deb deb
	python3 tests/linux/package_test.py $(BUILD)

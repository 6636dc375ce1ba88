# Thin front end over CMake: `make run` builds and starts the shell, `make test` builds and runs every test.
# The Debian packages each target needs: the build's for `make run` and `make install`, GoogleTest
# as well for the tests, and Debian's packaging tools for the package targets alone.
BUILD_PACKAGES := g++ cmake ninja-build pkg-config libreadline-dev libncurses-dev
TEST_PACKAGES := $(BUILD_PACKAGES) libgtest-dev
PACKAGE_PACKAGES := $(BUILD_PACKAGES) dpkg-dev debhelper devscripts fakeroot file lintian git
PACKAGES ?= $(BUILD_PACKAGES)
PREFIX ?= /usr/local
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
WERROR := $(if $(CI),ON,OFF)

.PHONY: all deps run test build-release build-debug sanitize install uninstall package man-check package-check tmp-clone-check format format-check fuzz bench clean

all: build-release

deps:
	@missing=""; \
	for p in $(PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "installing:$$missing"; \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	  else \
	    echo "missing packages; run: sudo apt-get install -y$$missing"; exit 1; \
	  fi; \
	fi

build-release: deps
	@cmake --preset release -DVX_WERROR=$(WERROR) -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	@cmake --build --preset release -j $(JOBS)

build-debug:
	@$(MAKE) --no-print-directory deps PACKAGES="$(TEST_PACKAGES)"
	@cmake --preset debug -DVX_WERROR=$(WERROR) >/dev/null
	@cmake --build --preset debug -j $(JOBS)

run: build-release
	@./build/release/vandrilox-shell

# ctest names the tests that skipped but not why. The test programs name each skipped test
# again with its reason on a line of its own (tests/support/skip_main.cpp); once the run is
# over these lines are gathered from ctest's log of the programs' output and printed by ctest
# entry and reason.
skip_reasons = log=build/$(1)/Testing/Temporary/LastTest.log; [ ! -f "$$log" ] || \
	awk '/^[0-9]+\/[0-9]+ Testing: / { t = $$3 } \
	  /^\[  REASON  \] / { r = substr($$0, 14); i = index(r, ": "); \
	    print t "\t" substr(r, i + 2) "\t" substr(r, 1, i - 1) }' "$$log" | LC_ALL=C sort -u | \
	awk -F '\t' 'NR == 1 { print "\nSkipped, and why:" } \
	  $$1 FS $$2 != last { print "  " $$1 ": " $$2; last = $$1 FS $$2 } { print "      " $$3 }'

test: build-debug
	@status=0; ctest --preset debug -j $(JOBS) || status=$$?; $(call skip_reasons,debug); exit $$status

sanitize:
	@$(MAKE) --no-print-directory deps PACKAGES="$(TEST_PACKAGES)"
	@cmake --preset sanitize -DVX_WERROR=$(WERROR) >/dev/null
	@cmake --build --preset sanitize -j $(JOBS)
	@status=0; ctest --preset sanitize -j $(JOBS) -E '^interactive$$' || status=$$?; \
	  $(call skip_reasons,sanitize); exit $$status

# DESTDIR is honoured as usual. The install's manifest (packaging/manifest) records where it
# went and what it wrote; uninstall, given the same DESTDIR and PREFIX, removes those files
# unless they changed since or a Debian package owns them, and the directories the install made.
MANIFEST ?= build/release/install.manifest

install: build-release
	@DESTDIR="$(DESTDIR)" PREFIX="$(PREFIX)" packaging/manifest install build/release "$(MANIFEST)"

uninstall:
	@DESTDIR="$(DESTDIR)" PREFIX="$(PREFIX)" packaging/manifest uninstall "$(MANIFEST)"

# The Debian package (debian/, debhelper over the CMake build): dpkg-buildpackage makes the
# source package and the binary one from a copy of this tree's files (no build directory, no
# .git) in build/package/vandrilox, and leaves them in build/package; lintian checks both, and
# the binary package is unpacked in build/package/root (the programs make bench measures).
package:
	@$(MAKE) --no-print-directory deps PACKAGES="$(PACKAGE_PACKAGES)"
	@rm -rf build/package && mkdir -p build/package/vandrilox
	@tar -c --exclude-vcs --exclude=./build --exclude='./obj-*' . | tar -x -C build/package/vandrilox
	@cd build/package/vandrilox && dpkg-buildpackage -us -uc -j$(JOBS) >../build.log 2>&1 || \
	  { tail -n 40 ../build.log; echo "dpkg-buildpackage failed: build/package/build.log" >&2; exit 1; }
	@tests/package/lintian.sh build/package/vandrilox_*.changes
	@dpkg-deb -x build/package/vandrilox_*_$$(dpkg --print-architecture).deb build/package/root
	@ls -1 "$(CURDIR)"/build/package/*.deb "$(CURDIR)"/build/package/*.dsc

# The manual pages must format without a warning.
man-check:
	@command -v groff >/dev/null || $(MAKE) --no-print-directory deps PACKAGES=groff
	@out=$$(groff -ww -z -man doc/vandrilox-shell.1 doc/vandrilox.1 2>&1); \
	  if [ -n "$$out" ]; then echo "$$out"; exit 1; fi; echo "manual pages: clean"

# Install and uninstall into a DESTDIR, then the package built by dpkg-buildpackage in a clean
# clone of this repository: its contents, control data and programs, lintian's verdict on the
# source and binary packages, and dpkg's installation, upgrade, removal and purge in a scratch
# root, without installing anything on the machine.
package-check: build-release
	@$(MAKE) --no-print-directory deps PACKAGES="$(PACKAGE_PACKAGES)"
	@tests/package/check.sh

SOURCES_CMD := find src libvx tests bench -name '*.cpp' -o -name '*.h'

format:
	@$(SOURCES_CMD) | xargs -r clang-format -i

# Fails when a source file differs from what clang-format makes of it.
format-check:
	@command -v clang-format >/dev/null || $(MAKE) --no-print-directory deps PACKAGES=clang-format
	@$(SOURCES_CMD) | xargs -r clang-format --dry-run -Werror

# The integration cases that give the program a private /tmp, from a clone that itself lives
# under /tmp (the program must stay reachable when /tmp is replaced).
tmp-clone-check:
	@d=$$(mktemp -d /tmp/vx_clone_XXXXXX); trap 'rm -rf "$$d"' EXIT; \
	  git clone -q "$(CURDIR)" "$$d/vandrilox" && cd "$$d/vandrilox" && \
	  cmake --preset debug -DVX_WERROR=$(WERROR) >/dev/null && \
	  cmake --build --preset debug -j $(JOBS) --target shell_cases >/dev/null && \
	  ctest --preset debug -j $(JOBS) -R 'integration\.(exec_heredoc|driver|hardening)'

# libFuzzer over the core library: each target for FUZZ_SECONDS, its corpus grown in
# build/fuzz/corpus-<target> from the committed seeds; any crash, leak or timeout fails.
FUZZ_SECONDS ?= 180
FUZZ_FLAGS = -close_fd_mask=3 -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
	-dict=$(CURDIR)/tests/fuzz/vandrilox.dict -artifact_prefix=$(CURDIR)/build/fuzz/

fuzz:
	@$(MAKE) --no-print-directory deps PACKAGES="clang libclang-rt-14-dev cmake ninja-build pkg-config libreadline-dev libncurses-dev"
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz -j $(JOBS)
	@for t in parse passes input; do \
	  mkdir -p build/fuzz/corpus-$$t; \
	  echo "fuzz_$$t: $(FUZZ_SECONDS) s"; \
	  build/fuzz/tests/fuzz/fuzz_$$t $(FUZZ_FLAGS) -max_total_time=$(FUZZ_SECONDS) \
	    $(CURDIR)/build/fuzz/corpus-$$t $(CURDIR)/tests/fuzz/corpus/$$t > build/fuzz/fuzz_$$t.log 2>&1 \
	    || { tail -n 60 build/fuzz/fuzz_$$t.log; exit 1; }; \
	  grep -E '^#[0-9]+.*(DONE|pulse)' build/fuzz/fuzz_$$t.log | tail -n 1; \
	done

# The benchmark (bench/run): ROUNDS=5 by default, QUICK=1 for one round, ONLY=REGEX for some,
# CHECK=1 for the untimed checks alone. It measures the programs `make package` ships, as
# unpacked from the package (the redraw's, which the package does not ship, from the release).
bench: package build-release
	@$(MAKE) --no-print-directory deps PACKAGES="dash bash gcc"
	@QUICK=$(QUICK) ONLY=$(ONLY) CHECK=$(CHECK) VX_BIN_DIR="$(CURDIR)/build/package/root/usr/bin" \
	  VX_REDRAW="$(CURDIR)/build/release/vandrilox-redraw" bench/run

clean:
	@rm -rf build

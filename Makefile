# Thin front end over CMake: `make run` builds and starts the shell, `make test` builds and runs every test.
PACKAGES := g++ cmake ninja-build pkg-config libreadline-dev libncurses-dev libgtest-dev lintian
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

build-debug: deps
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

sanitize: deps
	@cmake --preset sanitize -DVX_WERROR=$(WERROR) >/dev/null
	@cmake --build --preset sanitize -j $(JOBS)
	@status=0; ctest --preset sanitize -j $(JOBS) -E '^interactive$$' || status=$$?; \
	  $(call skip_reasons,sanitize); exit $$status

# DESTDIR is honoured as usual; uninstall (given the same DESTDIR) removes exactly what the
# last install wrote.
install: build-release
	@DESTDIR=$(DESTDIR) cmake --install build/release --prefix $(PREFIX)

uninstall:
	@test -f build/release/install_manifest.txt || { echo "nothing installed from this tree"; exit 1; }
	@while IFS= read -r f || [ -n "$$f" ]; do rm -fv "$(DESTDIR)$$f"; done < build/release/install_manifest.txt
	@rm -f build/release/install_manifest.txt

# The package is built on its own (build/package): it links Readline and terminfo from the
# system's shared libraries, where the release build links their archives in, and it is
# compiled with Debian's build flags (fortified functions, stack protector, read-only
# relocations). The flags leave out the build path, which may hold blanks.
package: deps
	@$(MAKE) --no-print-directory deps PACKAGES="dpkg-dev file"
	@export DEB_BUILD_MAINT_OPTIONS=reproducible=-fixfilepath,-fixdebugpath; \
	  cflags="$$(dpkg-buildflags --get CPPFLAGS) $$(dpkg-buildflags --get CFLAGS)"; \
	  cxxflags="$$(dpkg-buildflags --get CPPFLAGS) $$(dpkg-buildflags --get CXXFLAGS)"; \
	  cmake --preset package -DVX_WERROR=$(WERROR) -DCMAKE_C_FLAGS="$$cflags" \
	    -DCMAKE_CXX_FLAGS="$$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$$(dpkg-buildflags --get LDFLAGS)" >/dev/null
	@cmake --build --preset package -j $(JOBS)
	@cd build/package && rm -f ./*.deb && cpack -G DEB >/dev/null && ls -1 "$$PWD"/*.deb

# The manual pages must format without a warning.
man-check:
	@command -v groff >/dev/null || $(MAKE) --no-print-directory deps PACKAGES=groff
	@out=$$(groff -ww -z -man doc/vandrilox-shell.1 doc/vandrilox.1 2>&1); \
	  if [ -n "$$out" ]; then echo "$$out"; exit 1; fi; echo "manual pages: clean"

# Install and uninstall into a DESTDIR, then the package: its contents, control data and
# programs, lintian's verdict, and dpkg's installation and removal in a scratch root, without
# installing anything on the machine.
package-check: package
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
	@for t in parse passes; do \
	  mkdir -p build/fuzz/corpus-$$t; \
	  echo "fuzz_$$t: $(FUZZ_SECONDS) s"; \
	  build/fuzz/tests/fuzz/fuzz_$$t $(FUZZ_FLAGS) -max_total_time=$(FUZZ_SECONDS) \
	    $(CURDIR)/build/fuzz/corpus-$$t $(CURDIR)/tests/fuzz/corpus/$$t > build/fuzz/fuzz_$$t.log 2>&1 \
	    || { tail -n 60 build/fuzz/fuzz_$$t.log; exit 1; }; \
	  grep -E '^#[0-9]+.*(DONE|pulse)' build/fuzz/fuzz_$$t.log | tail -n 1; \
	done

# The benchmark (bench/run): ROUNDS=5 by default, QUICK=1 for one round, ONLY=REGEX for some.
bench: build-release
	@$(MAKE) --no-print-directory deps PACKAGES="dash bash gcc"
	@QUICK=$(QUICK) ONLY=$(ONLY) bench/run

clean:
	@rm -rf build

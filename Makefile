# Thin front end over CMake: `make run` builds and starts the shell, `make test` builds and runs every test.
PACKAGES := g++ cmake ninja-build pkg-config libreadline-dev libgtest-dev
PREFIX ?= /usr/local
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
WERROR := $(if $(CI),ON,OFF)

.PHONY: all deps run test build-release build-debug sanitize install format format-check bench clean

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

test: build-debug
	@ctest --preset debug -j $(JOBS)

sanitize: deps
	@cmake --preset sanitize -DVX_WERROR=$(WERROR) >/dev/null
	@cmake --build --preset sanitize -j $(JOBS)
	@ctest --preset sanitize -j $(JOBS) -E '^interactive$$'

install: build-release
	@cmake --install build/release --prefix $(PREFIX)

SOURCES_CMD := find src libvx tests bench -name '*.cpp' -o -name '*.h'

format:
	@$(SOURCES_CMD) | xargs -r clang-format -i

# Fails when a source file differs from what clang-format makes of it.
format-check:
	@command -v clang-format >/dev/null || $(MAKE) --no-print-directory deps PACKAGES=clang-format
	@$(SOURCES_CMD) | xargs -r clang-format --dry-run -Werror

bench: build-release
	@bench/run

clean:
	@rm -rf build

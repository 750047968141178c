# Set-up and everyday commands. `make run`, `make install` and `make test`
# install the Debian packages they need first (scripts/install-deps.sh;
# KEMB_SKIP_DEPS=1 skips that).

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
WERROR := $(if $(CI),-DKEMB_WERROR=ON,)

FUZZ_SECONDS ?= 20
# Where `make install` puts Kemb: bin/, share/applications/, share/man/ ...
PREFIX ?= $(HOME)/.local
# The folder `make run` starts Kemb in, so that the files it saves and its
# backup file stay out of the source tree.
RUN_FOLDER := build/run

.PHONY: run install test test-asan bench fuzz deps deps-run build release clean format tidy

deps:
	@bash scripts/install-deps.sh test

deps-run:
	@bash scripts/install-deps.sh run

# The program alone, without the tests, in a Release build.
release: deps-run
	cmake --preset release -DKEMB_TESTS=OFF $(WERROR) >/dev/null
	cmake --build --preset release -j $(JOBS) --target kemb

run: release
	@mkdir -p $(RUN_FOLDER)
	@echo "Kemb starts in $(RUN_FOLDER)/: files are saved there unless named with a folder."
	cd $(RUN_FOLDER) && $(CURDIR)/build/release/src/kemb

# The program with its menu entry, icon, manual page and MIME type.
install: deps-run
	cmake --preset release -DKEMB_TESTS=OFF $(WERROR) >/dev/null
	cmake --build --preset release -j $(JOBS)
	cmake --install build/release --prefix "$(PREFIX)"
	-update-mime-database "$(PREFIX)/share/mime" >/dev/null 2>&1
	-update-desktop-database "$(PREFIX)/share/applications" >/dev/null 2>&1

build: deps
	cmake --preset debug $(WERROR) >/dev/null
	cmake --build --preset debug -j $(JOBS)

test: build
	ctest --preset debug -j $(JOBS)

test-asan: deps
	cmake --preset asan $(WERROR) >/dev/null
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

bench:
	@bash scripts/install-deps.sh bench
	cmake --preset bench >/dev/null
	cmake --build --preset bench -j $(JOBS)
	./build/bench/bench/kemb_bench

# Builds the libFuzzer targets with clang and runs each for FUZZ_SECONDS.
fuzz:
	@bash scripts/install-deps.sh fuzz
	cmake --preset fuzz $(WERROR) >/dev/null
	cmake --build --preset fuzz -j $(JOBS)
	bash fuzz/run.sh build/fuzz $(FUZZ_SECONDS)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

# clang-tidy with the project's .clang-tidy over src/ and tests/, in parallel
# (scripts/tidy.sh), from the debug build's compile commands.
tidy: deps
	cmake --preset debug $(WERROR) >/dev/null
	bash scripts/tidy.sh build/debug

clean:
	rm -rf build

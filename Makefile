# Set-up and everyday commands. `make run` and `make test` install the
# Debian packages they need first (scripts/install-deps.sh).

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
WERROR := $(if $(CI),-DKEMB_WERROR=ON,)

FUZZ_SECONDS ?= 20

.PHONY: run test test-asan bench fuzz deps build release clean format

deps:
	@bash scripts/install-deps.sh

release: deps
	cmake --preset release $(WERROR) >/dev/null
	cmake --build --preset release -j $(JOBS)

run: release
	./build/release/src/kemb

build: deps
	cmake --preset debug $(WERROR) >/dev/null
	cmake --build --preset debug -j $(JOBS)

test: build
	ctest --test-dir build/debug --output-on-failure -j $(JOBS)

test-asan: deps
	cmake --preset asan $(WERROR) >/dev/null
	cmake --build --preset asan -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir build/asan --output-on-failure -j $(JOBS)

bench:
	@bash scripts/install-deps.sh --bench
	cmake --preset bench >/dev/null
	cmake --build --preset bench -j $(JOBS)
	./build/bench/bench/kemb_bench

# Builds the libFuzzer targets with clang and runs each for FUZZ_SECONDS.
fuzz:
	@bash scripts/install-deps.sh --fuzz
	cmake --preset fuzz $(WERROR) >/dev/null
	cmake --build --preset fuzz -j $(JOBS)
	bash fuzz/run.sh build/fuzz $(FUZZ_SECONDS)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build

# Two entry points: `make run` builds and starts catalog, `make test` builds and runs every test.
JOBS ?= $(shell nproc)
PROGRAM ?= catalog
PREFIX ?= /usr/local
DESTDIR ?=
# cmake --build runs make below this one; its directory lines are noise in every build.
MAKEFLAGS += --no-print-directory

.PHONY: run test build clean install package

build:
	./scripts/build-deps.sh
	cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DVIEWER_TESTS=OFF >/dev/null
	cmake --build build/release -j $(JOBS)

run: build
	./build/release/$(PROGRAM)

test:
	./scripts/test-deps.sh
	cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Debug -DVIEWER_SANITIZE=ON -DVIEWER_WERROR=ON -DVIEWER_ALL_TESTS=ON >/dev/null
	cmake --build build/test -j $(JOBS)
	cd build/test && ctest --output-on-failure -j $(JOBS) --timeout 300

# The programs, the kit and the manual pages under $(DESTDIR)$(PREFIX)/bin and share/man/man1.
install: build
	DESTDIR="$(DESTDIR)" cmake --install build/release --prefix "$(PREFIX)"

# A Debian package of the same files, installing under /usr (needs dpkg-dev for its dependencies).
package: build
	./scripts/build-deps.sh dpkg-dev
	cd build/release && cpack -G DEB

clean:
	rm -rf build

# The output benchmark: bytes, CPU and latency of both programs beside less and other peers,
# large documents, the catalog in a tmux pane beside less there, and Down's latency beside
# a stand-in that only answers (docs/benchmark.md).
.PHONY: bench
bench:
	./scripts/test-deps.sh
	./bench/deps.sh
	cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DVIEWER_ALL_TESTS=ON >/dev/null
	cmake --build build/bench -j $(JOBS) --target output_bench large_document_bench tmux_bench \
	  latency_floor
	./build/bench/bench/output_bench
	./build/bench/bench/large_document_bench
	./build/bench/bench/tmux_bench
	./build/bench/bench/latency_floor

# Distinct code and data cache lines and pages each key touches, both programs and less on the
# same text under valgrind's lackey: counts that barely move from run to run, where CPU time
# moves by a tenth (docs/benchmark.md).
.PHONY: footprint
footprint:
	./scripts/test-deps.sh
	./bench/deps.sh
	cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DVIEWER_ALL_TESTS=ON >/dev/null
	cmake --build build/bench -j $(JOBS) --target footprint
	./build/bench/bench/footprint

# The fuzz targets, built with clang in build/fuzz and run FUZZ_SECONDS each (docs/testing.md).
FUZZ_SECONDS ?= 60
.PHONY: fuzz
fuzz:
	./scripts/test-deps.sh
	./scripts/build-deps.sh clang libclang-rt-14-dev
	JOBS=$(JOBS) FUZZ_SECONDS=$(FUZZ_SECONDS) ./fuzz/run.sh

# Rewrites the golden screens under tests/golden/ from what the programs show now; review the
# diff before committing it (docs/testing.md).
.PHONY: golden
golden:
	./scripts/test-deps.sh
	cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Debug -DVIEWER_SANITIZE=ON -DVIEWER_WERROR=ON >/dev/null
	cmake --build build/test -j $(JOBS) --target unit_tests e2e_tests
	GOLDEN_UPDATE=1 ./build/test/tests/unit_tests --gtest_filter='GoldenScreens.*'
	GOLDEN_UPDATE=1 ./build/test/tests/e2e/e2e_tests --gtest_filter='*Golden*'

# The viewer as web pages: build/web/catalog.html and build/web/purchase.html, each one file
# that opens from file:// with no server (docs/web.md). Builds pagekit with its web stub too.
.PHONY: web
web:
	./scripts/build-deps.sh emscripten
	cmake -S . -B build/web -DCMAKE_BUILD_TYPE=Release -DVIEWER_TESTS=OFF >/dev/null
	cmake --build build/web -j $(JOBS) --target web_pages

# The two commands: `make run` builds the game alone and plays the bundled sample story; `make
# test` builds everything (tests, benchmarks, tools; also with the sanitizers) and runs every
# test. Both install what is missing (Debian packages) first. `make assets` redraws the pictures
# and sounds with the Debian python3 the install step set up.
BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# The install step puts numpy and PIL into Debian's own python3, not into whichever comes first
# on PATH.
PYTHON ?= /usr/bin/python3

.PHONY: all deps build build-game build-asan run test bench assets fuzz clean web run-web test-web bench-web

all: build

deps:
	@bash scripts/install-deps

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

$(ASAN_BUILD)/CMakeCache.txt:
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DNZ_SANITIZE=ON -DNZ_SHARED_LIBS=ON -DNZ_BENCH=OFF $(CMAKE_FLAGS)

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# Only the game and what it needs to start.
build-game: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target nazotoki

build-asan: deps $(ASAN_BUILD)/CMakeCache.txt
	cmake --build $(ASAN_BUILD) -j $(JOBS)

run: build-game
	./$(BUILD)/nazotoki $(ARGS)

test: build build-asan
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j $(JOBS)
	@if [ -f fuzz/run.sh ]; then bash fuzz/run.sh 10; fi
	@$(MAKE) --no-print-directory test-web

# The browser game: build-web/ is a folder any static host can serve. Its libraries are built
# once from Debian's source packages into NZ_WEB_CACHE and reused (at most 3 compile jobs).
WEB_BUILD ?= build-web
WEB_JOBS ?= 3
web:
	@JOBS=$(WEB_JOBS) bash scripts/web-build $(abspath $(WEB_BUILD))

run-web: web
	node scripts/web-serve.js $(WEB_BUILD)

# The browser game's figures (bytes on the wire, start against a bare SDL program, rest, memory).
bench-web: web
	@bash scripts/web-test --deps-only
	node bench/web/run.js $(abspath $(WEB_BUILD))

# The browser game played in headless Chromium (phone viewport, touch).
test-web: web
	@bash scripts/web-test $(abspath $(WEB_BUILD)) $(abspath $(BUILD))/nazotoki

bench: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target nz_benchmarks
	@for b in $(BUILD)/bench_*; do [ -x "$$b" ] && "$$b" || exit 1; done

# ARGS passes options on, e.g. make assets ARGS="--only ui".
assets: deps
	$(PYTHON) tools/make_assets.py $(ARGS)

fuzz: deps
	bash fuzz/run.sh --runs 10000000

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) build-fuzz $(WEB_BUILD)

# The README's two commands: `make run` and `make test`. Each installs what is missing first.
ARGS ?=
JOBS ?= 2
PREFIX ?= /usr/local
# How long `make fuzz` runs each fuzz target; `make test` gives each a few seconds.
FUZZ_SECONDS ?= 300

.PHONY: run test check lint bench install deps ui fuzz fuzz-targets

deps:
	scripts/install-deps.sh

ui: deps
	npm --prefix ui run build

# What a build folder builds: everything but the benchmarks, unless a goal below narrows it (a
# goal's value holds for what it depends on too).
BUILD_TARGETS ?=

build/%/quorl-player: ui
	cmake --preset $* >/dev/null
	cmake --build --preset $* -j $(JOBS) $(BUILD_TARGETS)

run: BUILD_TARGETS = --target quorl-player
run: build/release/quorl-player
	build/release/quorl-player $(ARGS)

lint: deps
	scripts/lint.sh

# The fuzz targets, built by clang with their own configuration; they need no UI build.
fuzz-targets: deps
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)

test: build/sanitize/quorl-player lint fuzz-targets
	npm --prefix ui test
	node --test tools/
	scripts/run-host-tests.sh build/sanitize
	scripts/run-fuzz.sh build/fuzz 5

# The inner loop: lint, the page's tests and the host's unit tests, without the player's end-to-end
# tests or fuzzing.
check: ui lint
	npm --prefix ui test
	node --test tools/
	cmake --preset sanitize >/dev/null
	cmake --build --preset sanitize -j $(JOBS) --target unit_tests
	ctest --test-dir build/sanitize --output-on-failure -j $(JOBS) -L unit

fuzz: fuzz-targets
	scripts/run-fuzz.sh build/fuzz $(FUZZ_SECONDS)

bench: BUILD_TARGETS = --target quorl-player benchmarks
bench: build/release/quorl-player
	bench/run.sh build/release

# The release build into PREFIX: the program, its window side, the desktop entry, the icons and
# the AppStream description (DESTDIR is honoured for staging a package).
install: build/release/quorl-player
	cmake --install build/release --prefix "$(PREFIX)"

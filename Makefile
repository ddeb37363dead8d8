# The README's two commands: `make run` and `make test`. Each installs what is missing first.
ARGS ?=
JOBS ?= 2
PREFIX ?= /usr/local

.PHONY: run test lint bench install deps ui

deps:
	scripts/install-deps.sh

ui: deps
	npm --prefix ui run build

build/%/quorl-player: ui
	cmake --preset $* >/dev/null
	cmake --build --preset $* -j $(JOBS)

run: build/release/quorl-player
	build/release/quorl-player $(ARGS)

lint: deps
	scripts/lint.sh

test: build/sanitize/quorl-player lint
	npm --prefix ui test
	node --test tools/
	scripts/run-host-tests.sh build/sanitize

bench: build/release/quorl-player
	bench/run.sh build/release

# The release build into PREFIX: the program, its window side, the desktop entry, the icons and
# the AppStream description (DESTDIR is honoured for staging a package).
install: build/release/quorl-player
	cmake --install build/release --prefix "$(PREFIX)"

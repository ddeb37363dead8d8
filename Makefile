# The README's two commands: `make run` and `make test`. Each installs what is missing first.
ARGS ?=
JOBS ?= 2

.PHONY: run test bench deps ui

deps:
	scripts/install-deps.sh

ui: deps
	npm --prefix ui run build

build/%/quorl-player: ui
	cmake --preset $* >/dev/null
	cmake --build --preset $* -j $(JOBS)

run: build/release/quorl-player
	build/release/quorl-player $(ARGS)

test: build/sanitize/quorl-player
	npm --prefix ui test
	node --test tools/
	scripts/run-host-tests.sh build/sanitize

bench: build/release/quorl-player
	bench/run.sh build/release

#!/usr/bin/env bash
# Runs the host's C++ unit tests and the end-to-end tests of a configured build folder.
set -euo pipefail
build="${1:?usage: run-host-tests.sh BUILD_DIR}"
# A test that fails is run once more and reported either way: WebKit's media element now and then
# freezes on a loaded machine, which the end-to-end tests hear; a fault of ours fails twice.
ctest --test-dir "$build" --output-on-failure --timeout 300 --repeat until-pass:2

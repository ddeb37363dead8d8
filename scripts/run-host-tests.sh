#!/usr/bin/env bash
# Runs the host's C++ unit tests and the end-to-end tests of a configured build folder. Each test
# runs once: a test that fails now and then is a fault to find, not to run again.
set -euo pipefail
build="${1:?usage: run-host-tests.sh BUILD_DIR}"
ctest --test-dir "$build" --output-on-failure --timeout 300

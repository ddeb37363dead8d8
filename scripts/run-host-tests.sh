#!/usr/bin/env bash
# Runs the host's C++ unit tests and the end-to-end tests of a configured build folder.
set -euo pipefail
build="${1:?usage: run-host-tests.sh BUILD_DIR}"
ctest --test-dir "$build" --output-on-failure --timeout 300

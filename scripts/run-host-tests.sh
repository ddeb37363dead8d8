#!/usr/bin/env bash
# Runs the host's C++ unit tests and the end-to-end tests of a configured build folder. Each test
# runs once: a test that fails now and then is a fault to find, not to run again.
# The end-to-end tests share nothing (each has its own session, see tests/e2e/session.sh), so they
# run side by side: two at a time by default, since on a loaded two-core machine four at once
# starved the player past its tests' waits. QUORL_TEST_JOBS overrides how many.
set -euo pipefail
build="${1:?usage: run-host-tests.sh BUILD_DIR}"
ctest --test-dir "$build" --output-on-failure --timeout 300 -j "${QUORL_TEST_JOBS:-2}"

#!/usr/bin/env bash
# `make bench`: runs every benchmark inside one virtual session and prints a table of ratios
# against references measured in the same run.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(cd "${1:?usage: run.sh BUILD_DIR}" && pwd)"
exec "$here/../tests/e2e/session.sh" bash "$here/measure.sh" "$build"

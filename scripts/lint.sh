#!/usr/bin/env bash
# Checks the formatting and lint of the whole tree: clang-format for the host's C++, prettier for
# the page, the host's page scripts and the tools, eslint (with the rules of hooks) for the page.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
git ls-files -z -- '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
cd ui
npx prettier --check --log-level warn . ../tools ../src/platform/gtk/web/scripts
npx eslint --max-warnings 0 .

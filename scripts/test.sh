#!/usr/bin/env bash
# Installs what is needed, builds and runs every test: first the normal
# build (the "ci" preset, build-ci/) and the checks of its installation and
# Debian package (scripts/check-install.sh), then the AddressSanitizer +
# UndefinedBehaviorSanitizer build ("ci-sanitize", build-ci-sanitize/), both
# with warnings as errors, then the fuzz build (clang, build-fuzz/) running
# every corpus file once.
#   ORVANE_TEST_SANITIZE=0 scripts/test.sh   # skip the sanitizer build
#   ORVANE_TEST_INSTALL=0 scripts/test.sh    # skip the install and package checks
#   ORVANE_TEST_FUZZ=0 scripts/test.sh       # skip the fuzz regression pass
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

jobs=$(nproc)

# Configure, build and test one preset of CMakePresets.json; the presets
# hold every flag, the sanitizer runtime options included.
run_preset() {
  local preset=$1
  echo "== configure $preset"
  cmake --preset "$preset"
  echo "== build $preset"
  cmake --build --preset "$preset" -j "$jobs"
  echo "== test $preset"
  ctest --preset "$preset" -j "$jobs"
}

run_preset ci

if [ "${ORVANE_TEST_INSTALL:-1}" != 0 ]; then
  echo "== install and package checks (build-ci)"
  scripts/check-install.sh build-ci
fi

if [ "${ORVANE_TEST_SANITIZE:-1}" != 0 ]; then
  run_preset ci-sanitize
fi

if [ "${ORVANE_TEST_FUZZ:-1}" != 0 ]; then
  echo "== fuzz regression pass (build-fuzz)"
  scripts/fuzz.sh --regress
fi

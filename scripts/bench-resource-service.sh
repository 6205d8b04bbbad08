#!/usr/bin/env bash
# Builds launcher-tool and the resource service benchmark, then runs the benchmark.
# Arguments go to the benchmark: --quick for a smoke run of about ten seconds.
# BUILD_DIR chooses the build directory (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
build="${BUILD_DIR:-build}"
cmake -S . -B "$build" -G Ninja -DLAUNCHER_BUILD_TESTS=ON -DLAUNCHER_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target launcher-tool resource_service_bench
"$build/bench/resource_service_bench" --tool "$build/bin/launcher-tool" "$@"

#!/usr/bin/env bash
# The demo deployment end to end, on loopback and without a display:
#   pack the demo deployment onto the launcher, encipher and index the demo
#   content, serve it all with the development server, run the real loading
#   stages (start parameters, checksums, dictionary, movie) into a resource
#   folder, fetch game files through the local resource service the way a
#   movie does (downloaded first, then from the cache), and start the packed
#   launcher once.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j"$(nproc)" --target launcher launcher-tool >/dev/null
exec bash scripts/demo-run.sh build

#!/usr/bin/env bash
# Runs every libFuzzer target with AddressSanitizer and UBSan.
#   scripts/fuzz.sh [SECONDS_PER_TARGET]   (default 60)
# Crashes are written to build-fuzz/findings/<target>/; the corpora grow in
# build-fuzz/corpus/<target>/ and are reused by the next run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}

bash scripts/setup.sh
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLAUNCHER_BUILD_FUZZERS=ON -DLAUNCHER_SANITIZE=ON -DLAUNCHER_BUILD_TESTS=OFF \
  -DLAUNCHER_BUILD_BENCH=OFF -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target package_fuzzer settings_fuzzer

# Seeds: a small valid package and a cg.txt that the launcher accepts.
seeds=build-fuzz/seeds
mkdir -p "$seeds/package_fuzzer" "$seeds/settings_fuzzer"
cat > "$seeds/settings_fuzzer/cg.txt" <<'INI'
[global]
linkCount=2
menuCount=1
picCount=1
gameButtonCount=1
title=游戏
minGameWidth=1000 ;最小宽度
aesKey=0123456789abcdef
tipmsg2=第%d步
[link1]
url=http://127.0.0.1/
type=1
[menu1]
title=设置
[gamePic1]
x=1
[gamebutton1]
type=3
INI
python3 - "$seeds/package_fuzzer/package.zip" "$seeds/settings_fuzzer/cg.txt" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("config/", "")
    z.write(sys.argv[2], "config/cg.txt")
    z.writestr("config/stored.bin", b"\x00" * 64, compress_type=zipfile.ZIP_STORED)
PY

status=0
for target in package_fuzzer settings_fuzzer; do
  corpus=build-fuzz/corpus/$target findings=build-fuzz/findings/$target
  mkdir -p "$corpus" "$findings"
  echo "fuzz: $target for ${seconds}s"
  if ! build-fuzz/fuzz/$target "$corpus" "$seeds/$target" -max_total_time="$seconds" \
      -rss_limit_mb=2048 -max_len=65536 -artifact_prefix="$findings/" -print_final_stats=1 \
      2> "build-fuzz/$target.log"; then
    echo "fuzz: $target found a failure; see build-fuzz/$target.log and $findings/"
    status=1
  fi
  grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "build-fuzz/$target.log" || true
done
exit $status

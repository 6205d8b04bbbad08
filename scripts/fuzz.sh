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
targets=(package_fuzzer settings_fuzzer session_fuzzer websocket_fuzzer hashdict_fuzzer
  start_params_fuzzer checksum_fuzzer dictzip_fuzzer)
cmake --build build-fuzz -j"$(nproc)" --target "${targets[@]}"

# Seeds: a small valid package and a cg.txt that the launcher accepts.
seeds=build-fuzz/seeds
for target in "${targets[@]}"; do mkdir -p "$seeds/$target"; done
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

# A verified session asking for a file, a WebSocket upgrade, a two-record index.
python3 - "$seeds" <<'PY'
import struct, sys
seeds = sys.argv[1]
def string(s): return struct.pack("<H", len(s)) + s + b"\0"
def frame(payload): return struct.pack("<II", 0xCCEECCFF, len(payload)) + payload
get = frame(b"\x02" + struct.pack("<iii", 1, 2, 3) + string(b"tag") + string(b"a/b.png"))
addresses = frame(b"\x01" + string(b"/nonexistent-fuzz-cache/sub") + string(b"http://127.0.0.1/"))
open(f"{seeds}/session_fuzzer/get", "wb").write(b"\x00OVXC" + get + b"junk" + addresses + get)
open(f"{seeds}/session_fuzzer/policy", "wb").write(b"\x00<policy-file-request/>\0")
upgrade = (b"GET / HTTP/1.1\r\nHost: 127.0.0.1:9800\r\nUpgrade: websocket\r\n"
           b"Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
           b"Sec-WebSocket-Version: 13\r\nOrigin: orvex-player://game\r\n\r\n")
open(f"{seeds}/session_fuzzer/websocket", "wb").write(b"\x00" + upgrade + b"\x82\x84abcd" + bytes(a ^ b for a, b in zip(b"OVXC", b"abcd")))
open(f"{seeds}/websocket_fuzzer/upgrade", "wb").write(upgrade)
open(f"{seeds}/websocket_fuzzer/frames", "wb").write(b"\x02\x83abcdxyz\x89\x80abcd\x80\x81abcdq\x88\x82abcd\x03\xe8")
open(f"{seeds}/hashdict_fuzzer/index", "wb").write(b"\x07a/b.png" + struct.pack("<I", 5) + b"\x05x.txt" + struct.pack("<I", 0xdeadbeef))
PY

# A start-parameter document, a checksum text and a zipped dictionary as servers send them.
cat > "$seeds/start_params_fuzzer/start.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<root><flashVars>user=1&amp;zone=2</flashVars><cdnUrl>http://127.0.0.1/cdn/</cdnUrl><asynUrl><![CDATA[http://127.0.0.1/notify]]></asynUrl></root>
XML
printf '4294967295  -123\r\n' > "$seeds/checksum_fuzzer/hashkey.txt"
python3 - "$seeds/dictzip_fuzzer" <<'PY'
import struct, sys, zipfile
with zipfile.ZipFile(sys.argv[1] + "/hashdict.zip", "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("readme", "x")
    z.writestr("HASHDICT.TXT", b"\x07a/b.png" + struct.pack("<I", 5))
PY

status=0
for target in "${targets[@]}"; do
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

#!/usr/bin/env bash
# Measures the HTTP client against curl on a real nginx over loopback and prints figures:
#   - 2000 files of 16 KiB and 200 files of 1 MiB, through the client ten at a time and
#     through curl --parallel --parallel-max 10, both storing to disk and both dropping
#     the bodies; the wall time ratio client / curl;
#   - the latency the client adds to one small request on an idle client.
# Usage: scripts/bench-http.sh [BUILD_DIR] [ROUNDS]   (default: build, 3)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
rounds=${2:-3}
bench="$build/bench/http_bench"
nginx=/usr/sbin/nginx
for tool in "$bench" "$nginx" curl; do
  command -v "$tool" >/dev/null || { echo "bench-http: $tool is missing" >&2; exit 2; }
done

work=$(mktemp -d)
nginx_pid=""
cleanup() {
  if [ -n "$nginx_pid" ]; then kill "$nginx_pid" 2>/dev/null || true; wait "$nginx_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# Content: random bytes, so nothing compresses or caches differently from real files.
mkdir -p "$work/root/small" "$work/root/large"
head -c $((2000 * 16384)) /dev/urandom | split -b 16384 -d -a 4 - "$work/root/small/f"
head -c $((200 * 1048576)) /dev/urandom | split -b 1048576 -d -a 3 - "$work/root/large/g"
head -c 100 /dev/urandom > "$work/root/tiny.bin"

port=$("$bench" free-port)
cat > "$work/nginx.conf" <<CONF
daemon off;
master_process off;
worker_processes 1;
pid $work/nginx.pid;
error_log $work/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $work/body;
  proxy_temp_path $work/proxy;
  fastcgi_temp_path $work/fastcgi;
  uwsgi_temp_path $work/uwsgi;
  scgi_temp_path $work/scgi;
  keepalive_requests 100000;
  sendfile on;
  server { listen 127.0.0.1:$port; root $work/root; }
}
CONF
"$nginx" -p "$work/" -c "$work/nginx.conf" -e "$work/error.log" &
nginx_pid=$!
base="http://127.0.0.1:$port"
for _ in $(seq 100); do curl -fs -o /dev/null "$base/tiny.bin" && break; sleep 0.05; done

urls="$work/urls.txt"
{ for f in "$work"/root/small/* "$work"/root/large/*; do echo "$base/${f#"$work"/root/}"; done; } > "$urls"
# One curl config per target: a url and an output line for each file.
sed 's/.*/url = "&"/' "$urls" | while read -r line; do
  path=${line#*"$base"/}; path=${path%\"}
  printf '%s\noutput = "%s"\n' "$line" "$work/curl/$path"
done > "$work/curl-files.cfg"
sed 's/.*/url = "&"\noutput = "\/dev\/null"/' "$urls" > "$work/curl-null.cfg"

TIMEFORMAT='%R %U %S'
run_curl() {  # config -> "wall cpu"
  local t
  t=$( { time curl --parallel --parallel-max 10 --create-dirs -s -K "$1" >/dev/null 2>&1; } 2>&1 )
  awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }' <<<"$t"
}
client_wall() { awk '{ for (i = 1; i <= NF; i++) if ($i == "wall") w = $(i+1); else if ($i == "cpu") c = $(i+1); printf "%.3f %.3f\n", w, c }'; }

echo "2000 x 16 KiB + 200 x 1 MiB from nginx on 127.0.0.1, ten at a time ($rounds rounds)"
printf '%-7s %-9s %10s %10s %10s %10s %7s\n' round target client_s client_cpu curl_s curl_cpu ratio
for r in $(seq "$rounds"); do
  for target in files null; do
    rm -rf "$work/client" "$work/curl"
    if [ "$target" = files ]; then out="$work/client"; else out=-; fi
    read -r cw cc < <("$bench" fetch "$urls" "$out" | client_wall)
    read -r uw uc < <(run_curl "$work/curl-$target.cfg")
    ratio=$(awk -v a="$cw" -v b="$uw" 'BEGIN { printf "%.2f", a / b }')
    printf '%-7s %-9s %10s %10s %10s %10s %7s\n' "$r" "$target" "$cw" "$cc" "$uw" "$uc" "$ratio"
  done
done

echo
echo "one 100-byte request on an idle client (200 samples, connection kept open)"
"$bench" latency "$base/tiny.bin" 200
latency_cfg="$work/curl-latency.cfg"
for _ in $(seq 201); do printf 'url = "%s"\noutput = "/dev/null"\n' "$base/tiny.bin"; done > "$latency_cfg"
curl -s -K "$latency_cfg" -w '%{time_total}\n' | tail -n +2 | sort -n |
  awk '{ v[NR] = $1 } END { printf "%-28s median %7.0f us  p90 %7.0f us  min %7.0f us\n", "curl, one process, reused", v[int((NR - 1) * 0.5) + 1] * 1e6, v[int((NR - 1) * 0.9) + 1] * 1e6, v[1] * 1e6 }'

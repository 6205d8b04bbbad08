#!/usr/bin/env bash
# Runs the demo deployment end to end against an existing build (see
# scripts/demo.sh, which builds first; ctest runs this as the end-to-end test):
#   scripts/demo-run.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
tool=$build/bin/launcher-tool

out=$build/demo
rm -rf "$out"
mkdir -p "$out/deployment" "$out/site/cdn" "$out/site/login" "$out/site/update"
pids=()
cleanup() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; wait 2>/dev/null || true; }
trap cleanup EXIT

# Wait until FILE holds a line starting with PREFIX; print the rest of it.
wait_for() {
  local file=$1 prefix=$2
  for _ in $(seq 1 200); do
    if line=$(grep -m1 "^$prefix" "$file" 2>/dev/null); then echo "${line#"$prefix"}"; return 0; fi
    sleep 0.05
  done
  echo "demo: no \"$prefix\" in $file" >&2; cat "$file" >&2; return 1
}

echo "== 1. the deployment: settings and skin, packed onto the launcher"
cp -r demo/deployment/config "$out/deployment/"
convert -size 600x400 gradient:'#1d3557-#457b9d' "$out/deployment/config/main1.png"
convert -size 24x24 xc:'#e63946' "$out/deployment/config/1_n.png"
convert -size 24x24 xc:'#a8dadc' "$out/deployment/config/1_d.png"
"$tool" pack --exe "$build/bin/launcher" --config "$out/deployment" -o "$out/game"
"$tool" inspect "$out/game" | grep -E '"(title|version|connectPort|spid|linkCount)"'

echo "== 2. the content server: game files, the enciphered movie, the index"
cp -r demo/content/data "$out/site/cdn/"
mkdir -p "$out/site/cdn/ui"
convert -size 64x64 xc:'#f1faee' "$out/site/cdn/ui/logo.png"
"$tool" cipher --exe "$out/game" demo/content/GameFrame.swf "$out/site/cdn/GameFrame.dat"
"$tool" index --content "$out/site/cdn" --exe "$out/game"
echo '<html><body>demo login page</body></html>' > "$out/site/login/index.html"

echo "== 3. the development server"
"$tool" serve --root "$out/site" --port 0 > "$out/serve.log" 2>&1 &
pids+=($!)
web=$(wait_for "$out/serve.log" "listening on ")
echo "serving the deployment on http://$web/"

echo "== 4. the loading stages, then the resource service stays up"
"$tool" load --exe "$out/game" --start-url "http://$web/start" --dir "$out/resources" \
  --keep-serving > "$out/load.log" 2>&1 &
pids+=($!)
service=$(wait_for "$out/load.log" "serving on 127.0.0.1:")
service=${service%% *}
grep -vE '^serving on' "$out/load.log" | sed 's/^/  /'

echo "== 5. a movie's requests through the resource service on port $service"
echo " first time (downloaded from the content server, answered, cached):"
python3 demo/fetch.py "$service" "$out/site/cdn" data/levels.txt ui/logo.png
sleep 0.3
echo " second time (answered from the cache):"
python3 demo/fetch.py "$service" "$out/site/cdn" data/levels.txt ui/logo.png
echo " cache folder: $(cd "$out/resources" && find . -type f | sort | tr '\n' ' ')"
echo " content server log (the second round asked it nothing):"
grep -E 'data/levels.txt|ui/logo.png' "$out/serve.log" | sed 's/^/  /'

echo "== 6. the packed launcher itself (no display: it logs the window it would open)"
env -u DISPLAY -u WAYLAND_DISPLAY "$out/game" --log "$out/launcher.log" || true
sed 's/^/  /' "$out/launcher.log"
echo "demo complete; everything it made is in $out"

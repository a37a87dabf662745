#!/usr/bin/env bash
# Start-up cost of the window: the time from process start to the first frame (median of
# five runs) and the resident memory of a hidden start after 10 s idle.
# Usage: bench/ui_startup.sh PATH/TO/tarvo_ui_startup
# Without a display it runs itself again under xvfb-run.
set -euo pipefail
program=${1:?usage: $0 PATH/TO/tarvo_ui_startup}

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && "${QT_QPA_PLATFORM:-}" != offscreen ]]; then
  exec xvfb-run -a -s "-screen 0 1280x900x24" "$0" "$@"
fi

times=()
for _ in 1 2 3 4 5; do
  start=$(date +%s%N)
  frame=$("$program" first-frame | grep -E '^[0-9]+$' | tail -n 1)
  times+=($(( (frame - start) / 1000000 )))
done
sorted=($(printf '%s\n' "${times[@]}" | sort -n))
echo "first frame: median ${sorted[2]} ms (runs: ${times[*]} ms)"

"$program" hidden &
pid=$!
sleep 10
rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status")
kill "$pid"
wait "$pid" 2>/dev/null || true
echo "hidden start after 10 s idle: RSS $(( rss / 1024 )) MiB ($rss KiB)"

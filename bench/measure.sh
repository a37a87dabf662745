#!/usr/bin/env bash
# Measures what the program costs and prints each figure beside its goal. Not run by CI.
#   bench/measure.sh [BUILD_DIR]     (default build/default, configured with -DTARVO_BUILD_BENCH=ON)
# Every row runs the loopback build of the program (the real program, built against the fake
# campus of the black-box tests) under an Xvfb of its own with a tray host (trayer), inside a
# network namespace of its own as the black-box tests do: the campus's fixed addresses are this
# run's alone, its low ports need no root, and the program's update check never reaches the
# machine's resolver. As on a desktop, the program has a system bus with logind on it (a bus of
# this run's own with a stand-in), except in the row of the clock poll that replaces it.
# TARVO_BENCH_RUNS (default 12) runs per timed row, TARVO_BENCH_IDLE_SECS (default 60) idle time.
set -euo pipefail

build=$(realpath "${1:-build/default}")
here=$(dirname "$(realpath "$0")")
if [[ -z "${TARVO_BENCH_SESSION:-}" ]]; then
  export TARVO_BENCH_SESSION=1
  exec "$here/../tests/support/private_network.sh" --private "$build/tests/unit/blackbox/private" \
    dbus-run-session -- "$0" "$@"
fi

program=$build/tests/unit/blackbox/tarvo_loopback
campus=$build/bench/tarvo_bench_campus
system_bus=$build/bench/tarvo_bench_system_bus
runs=${TARVO_BENCH_RUNS:-12}
idle=${TARVO_BENCH_IDLE_SECS:-60}
for f in "$program" "$campus" "$system_bus"; do
  [[ -x $f ]] || { echo "missing $f: build with -DTARVO_BUILD_BENCH=ON" >&2; exit 2; }
done
for tool in Xvfb trayer xdotool xwininfo dbus-daemon; do
  command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 2; }
done

work=$(mktemp -d /tmp/tarvo-bench-XXXXXX)
pids=()
bus_pid=
cleanup() {
  # The campus and the bus end when their input closes.
  exec 4>&-
  if [[ -n $bus_pid ]]; then
    exec 5>&-
    wait "$bus_pid" || true
  fi
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Whatever this script starts to outlive its line gets neither of its own pipes, 4 (the campus's
# input) and 5 (the system bus's): a process holding a write end of one would keep its reader
# from ever seeing the input close, and the bench would wait for that reader for ever.

# The account lives in a new keyring of this session, as in the black-box tests.
export HOME=$work/home XDG_DATA_HOME=$work/home/data
mkdir -p -m 700 "$HOME" "$work/run"
export XDG_RUNTIME_DIR=$work/run
echo -n bench | gnome-keyring-daemon --unlock --components=secrets >/dev/null 4>&- 5>&-

mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$work/display" 2>/dev/null \
  4>&- 5>&- &
pids+=($!)
read -r display <"$work/display"
export DISPLAY=:$display
trayer >/dev/null 2>&1 4>&- 5>&- &
tray_host=$!
pids+=($tray_host)

mkfifo "$work/bus.in"
"$system_bus" <"$work/bus.in" >"$work/bus.out" 2>"$work/bus.err" 4>&- 5>&- &
bus_pid=$!
exec 5>"$work/bus.in"
until grep -q '^ready' "$work/bus.out" 2>/dev/null; do
  kill -0 "$bus_pid" 2>/dev/null || { cat "$work/bus.err" >&2; exit 1; }
  sleep 0.01
done
logind_bus=$(awk '/^ready/ { print $2 }' "$work/bus.out")
# A bus address where nothing listens: the resume listener polls the clock instead.
no_bus=unix:path=$work/no-system-bus
export DBUS_SYSTEM_BUS_ADDRESS=$logind_bus
sleep 1

now_ms() { date -u +%s%3N; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
# Milliseconds since the epoch of the frames the program logged, one a line.
frame_times() {
  grep 'Frame rendered' "$1" | while read -r stamp _; do date -u -d "$stamp" +%s%3N; done
}

# The fake campus for one outcome, the program set to check every $3 s (none given: never);
# CAMPUS_IN is kept open until stop_campus.
start_campus() {
  rm -f "$work/campus.in"
  mkfifo "$work/campus.in"
  "$campus" "$1" "$2" "$work/app" "${3:-0}" <"$work/campus.in" >"$work/campus.out" \
    2>"$work/campus.err" 4>&- 5>&- &
  campus_pid=$!
  exec 4>"$work/campus.in"
  until grep -q '^ready' "$work/campus.out" 2>/dev/null; do
    kill -0 "$campus_pid" 2>/dev/null || { cat "$work/campus.err" >&2; exit 1; }
    sleep 0.01
  done
  ca_file=$(awk '/^ready/ { print $2 }' "$work/campus.out")
}
stop_campus() {
  exec 4>&-
  wait "$campus_pid" || true
}

mkdir -p "$work/app"
cp "$program" "$work/app/tarvo"
tarvo=$work/app/tarvo
export TZ=UTC
log_env=(QT_LOGGING_RULES="qt.scenegraph.time.renderloop.debug=true"
         QT_MESSAGE_PATTERN="%{time yyyy-MM-ddTHH:mm:ss.zzz} %{message}")

# Columns padded by characters, not bytes ("×", "−", "Σ" are two bytes each).
pad() { printf '%s%*s' "$1" $(($2 - $(printf '%s' "$1" | wc -m))) ''; }
row() { echo "$(pad "$1" 62) $(pad "$2" 34) $3"; }
row "what" "measured" "goal"

start_campus online 0

# Start to the first frame that shows the content: the window reveals its content on the frame
# after the first one swapped.
firsts=()
for _ in $(seq "$runs"); do
  : >"$work/frames.log"
  t0=$(now_ms)
  env "${log_env[@]}" "$tarvo" 2>"$work/frames.log" 4>&- 5>&- &
  pid=$!
  until (($(grep -c 'Frame rendered' "$work/frames.log" 2>/dev/null || true) >= 2)); do
    kill -0 "$pid" 2>/dev/null || { echo "tarvo ended before its first frames" >&2; exit 1; }
    sleep 0.005
  done
  second=$(frame_times "$work/frames.log" | sed -n 2p)
  firsts+=($((second - t0)))
  kill "$pid"; wait "$pid" 2>/dev/null || true
done
row "start to the first frame with content (median of $runs)" \
  "$(printf '%s\n' "${firsts[@]}" | median) ms" "≤ 300 ms"
stop_campus

# Context switches of each thread of $hidden, summed by thread name (the blocking pool's
# threads share one), one "name<TAB>count" a line.
snapshot() {
  for task in /proc/"$hidden"/task/*; do
    awk -v name="$(cat "$task/comm")" \
      '/^voluntary_ctxt_switches|^nonvoluntary_ctxt_switches/ { n += $2 } END { print name "\t" n }' \
      "$task/status"
  done | awk -F'\t' '{ s[$1] += $2 } END { for (k in s) print k "\t" s[k] }' | sort
}
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$hidden/stat"; }
# A hidden start left alone for $idle s, checking every $1 s (0: never), on the system bus $2;
# sets `wakes` (per thread), `switches` (all threads) and `cpu_ms`, and leaves the program
# running as $hidden.
hidden_run() {
  start_campus online 0 "$1"
  rm -f "$work/hidden.log"
  env "${log_env[@]}" DBUS_SYSTEM_BUS_ADDRESS="$2" "$tarvo" hidden 2>"$work/hidden.log" 4>&- 5>&- &
  hidden=$!
  pids+=($hidden)
  sleep 5
  snapshot >"$work/wake.before"
  local c0 c1
  c0=$(cpu_ticks)
  sleep "$idle"
  c1=$(cpu_ticks)
  cpu_ms=$(((c1 - c0) * 1000 / $(getconf CLK_TCK)))
  count_wakes
}
# Sets `wakes` and `switches` from wake.before to now.
count_wakes() {
  snapshot >"$work/wake.after"
  join -t $'\t' "$work/wake.before" "$work/wake.after" >"$work/wake.both"
  wakes=$(awk -F'\t' '$3 - $2 > 0 { printf "%s%s %d", sep, $1, $3 - $2; sep = ", " }' \
    "$work/wake.both")
  switches=$(awk -F'\t' '{ n += $3 - $2 } END { print n + 0 }' "$work/wake.both")
}
# Whether trayer's panel holds the program's icon, whose window Qt names after the program.
icon_docked() {
  local panel
  panel=$(xdotool search --classname '^panel$' | head -1)
  [[ -n $panel ]] && xwininfo -tree -id "$panel" | grep -q ' "tarvo": '
}
end_hidden() {
  kill "$hidden"; wait "$hidden" 2>/dev/null || true
  stop_campus
}
# Resident memory of $hidden in KiB from its smaps: "RSS PSS anonymous own", where own is the
# anonymous pages plus the file pages of our own executable (its code, data and embedded fonts;
# the executable's anonymous pages are counted once).
memory() {
  awk -v exe="$(readlink "/proc/$hidden/exe")" '
    /^[0-9a-f]+-[0-9a-f]+ / { mine = ($6 == exe); next }
    /^Rss:/ { rss += $2; if (mine) exe_rss += $2 }
    /^Pss:/ { pss += $2 }
    /^Anonymous:/ { anon += $2; if (mine) exe_anon += $2 }
    END { print rss, pss, anon, anon + exe_rss - exe_anon }' "/proc/$hidden/smaps"
}
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
# Milliseconds from a left click on the tray icon to the window's next frame.
show_from_tray() {
  local panel icon t0 shown
  # trayer's panel holds the icon's window, which Qt names after the program.
  panel=$(xdotool search --classname '^panel$' | head -1)
  icon=$(xwininfo -tree -id "$panel" | awk '/ "tarvo": / { print $1; exit }')
  [[ -n $icon ]] || { echo "no icon in the tray" >&2; exit 1; }
  t0=$(now_ms)
  xdotool mousemove --window "$icon" 5 5 click 1
  until frame_times "$work/hidden.log" | awk -v t="$t0" '$1 >= t { found = 1 } END { exit !found }'; do
    sleep 0.005
  done
  shown=$(frame_times "$work/hidden.log" | awk -v t="$t0" '$1 >= t { print $1; exit }')
  echo $((shown - t0))
}

# Nothing due: the reconnect interval is 0.
hidden_run 0 "$logind_bus"
read -r rss pss anon own < <(memory)
threads=$(ls "/proc/$hidden/task" | wc -l)
row "hidden, interval 0, ${idle} s idle: own memory / anonymous" \
  "$(mib "$own") / $(mib "$anon") MiB" "≤ 21 / ≤ 20 MiB"
row "hidden, interval 0, ${idle} s idle: RSS / PSS" "$(mib "$rss") / $(mib "$pss") MiB" "≤ 60 MiB / —"
row "hidden, interval 0, ${idle} s idle: CPU, threads" "$cpu_ms ms, $threads threads" "—"
row "hidden, interval 0, ${idle} s idle: context switches" "$switches in all threads" "≤ 3"
row "hidden, interval 0, ${idle} s idle: wake-ups per thread" "${wakes:-none}" "none: nothing polls"
# Shown after the long hidden run by the tray icon, as a user does.
shown_ms=$(show_from_tray)
row "shown from the tray after ${idle} s hidden, to the next frame" "$shown_ms ms" "≤ 100 ms"
end_hidden

# Without a system bus the resume listener polls the clock; nothing else may wake.
hidden_run 0 "$no_bus"
read -r rss pss anon own < <(memory)
row "hidden, clock poll (no bus), ${idle} s idle: own memory" "$(mib "$own") MiB" "≤ 21 MiB"
row "hidden, clock poll (no bus), ${idle} s idle: context switches" \
  "$switches in all threads" "—"
row "hidden, clock poll (no bus), ${idle} s idle: wake-ups per thread" "${wakes:-none}" \
  "tarvo-resume's poll alone"
end_hidden

# The reconnect timer due every 30 s: what wakes besides it polls.
hidden_run 30 "$logind_bus"
row "hidden, checking every 30 s, ${idle} s idle: wake-ups per thread" "${wakes:-none}" \
  "the timer's $((idle / 30)) checks alone"
end_hidden

# A hidden start before the panel, as at a logon: the program waits for a tray host (at most
# 10 s) without waking once its start-up check and update check are over (5 s, as above); only
# the hidden window's release of the program's pages, 5 s after the last change, may fall in
# the wait. The host that comes gets the icon.
kill "$tray_host"; wait "$tray_host" 2>/dev/null || true
start_campus online 0 0
env "${log_env[@]}" "$tarvo" hidden 2>"$work/hidden.log" 4>&- 5>&- &
hidden=$!
pids+=($hidden)
sleep 5
snapshot >"$work/wake.before"
sleep 4.5
count_wakes
row "hidden, no tray host yet, 5 to 9.5 s of the wait: context switches" \
  "$switches in all threads" "≤ 1"
row "hidden, no tray host yet, 5 to 9.5 s of the wait: wake-ups" "${wakes:-none}" \
  "tarvo 1 at most: the pages' release"
trayer >/dev/null 2>&1 4>&- 5>&- &
tray_host=$!
pids+=($tray_host)
t0=$(now_ms)
until icon_docked; do sleep 0.01; done
row "tray host started during the wait: icon docked after" "$(($(now_ms) - t0)) ms" "—"
end_hidden

# One `execute` against the fake campus, paired with the same requests sent by curl.
for delay in 0 50; do
  for mode in online dorm staff; do
    start_campus "$mode" "$delay"
    ours=(); theirs=()
    for _ in $(seq "$runs"); do
      t0=$(now_ms); "$tarvo" execute >/dev/null; t1=$(now_ms)
      "$here/campus_curl.sh" "$mode" "$ca_file" >/dev/null; t2=$(now_ms)
      ours+=($((t1 - t0))); theirs+=($((t2 - t1)))
    done
    stop_campus
    a=$(printf '%s\n' "${ours[@]}" | median)
    b=$(printf '%s\n' "${theirs[@]}" | median)
    trips=$("$here/campus_curl.sh" "$mode" --count)
    if ((delay == 0)); then
      row "execute, $mode: tarvo / curl (median of $runs)" \
        "$a / $b ms = $(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.2f", a / (b ? b : 1) }')×" \
        "$([[ $mode == online ]] && echo "≈ 1.0×" || echo "≤ 1.0×")"
    else
      row "execute, $mode, ${delay} ms a reply: tarvo − Σ round trips" \
        "$a − $((trips * delay)) = $((a - trips * delay)) ms (curl $b)" "≤ +30 ms"
    fi
  done
done

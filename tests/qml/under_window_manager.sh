#!/bin/sh
# Runs a command on the current X display under openbox, the way a desktop user has the window.
wm_log=$(mktemp)
openbox --sm-disable >"$wm_log" 2>&1 &
wm=$!
tries=0
# Openbox is ready once it names itself on the root window.
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
  tries=$((tries + 1))
  if [ "$tries" -gt 200 ]; then
    echo "openbox did not start:" >&2
    cat "$wm_log" >&2
    kill "$wm" 2>/dev/null
    rm -f "$wm_log"
    exit 1
  fi
  sleep 0.05
done
"$@"
status=$?
kill "$wm" 2>/dev/null
wait "$wm" 2>/dev/null
rm -f "$wm_log"
exit "$status"

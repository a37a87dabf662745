#!/usr/bin/env bash
# A first start as a user makes it: the program copied alone into an empty directory shows the
# setup wizard, which the keyboard alone walks to the end; the setup then leaves config.bin, the
# autostart entry and the main screen behind, and log.bin reports no failure that did not happen.
# Usage: first_start_test.sh PROGRAM OUTPUT_DIR   (run under a display, a session bus and an
# unlocked keyring)
set -euo pipefail

program=$1
out=$2
root=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$root"' EXIT
mkdir -p "$root/app" "$root/home" -m 700 "$root/run"
cp "$program" "$root/app/tarvo"
mkdir -p "$out"

fail() { echo "FAIL: $*" >&2; exit 1; }
key() { xdotool key --window "$window" --delay 120 "$@"; sleep 1; }
type_text() { xdotool type --window "$window" --delay 80 "$1"; sleep 0.5; }
# The colour of one pixel of the window, as #RRGGBB.
pixel() {
  import -window "$window" -crop "1x1+$1+$2" -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}' | head -1
}

# Whether a pixel shows the primary button's fill; the last step of a fade or a blend of the
# software renderer can leave a channel one off.
is_button() {
  local c=$1 r g b
  [[ $c =~ ^#[0-9A-F]{6}$ ]] || return 1
  r=$((16#${c:1:2} - 16#2C)) g=$((16#${c:3:2} - 16#6E)) b=$((16#${c:5:2} - 16#D1))
  ((r * r <= 4 && g * g <= 4 && b * b <= 4))
}

cd "$root/app"
HOME="$root/home" XDG_CONFIG_HOME="$root/home/.config" XDG_RUNTIME_DIR="$root/run" \
  QT_SCALE_FACTOR=1 ./tarvo >"$out/first_start.log" 2>&1 &
pid=$!

window=$(timeout 20 xdotool search --sync --name '^Varsa Net Client$' | head -1) ||
  fail "no window appeared"
# The content fades in and the first read of the system state makes the wizard ready; on a busy
# machine the fade ends later.
sleep 3
eval "$(xdotool getwindowgeometry --shell "$window")"
[[ ! -e config.bin ]] || fail "config.bin exists before the setup"
# The primary button sits at the right end of the footer, 20 px above the window's bottom edge.
for _ in $(seq 50); do
  button=$(pixel $((WIDTH - 24 - 20)) $((HEIGHT - 20 - 10)))
  ! is_button "$button" || break
  sleep 0.2
done
is_button "$button" || fail "no wizard button at the footer's end (saw $button)"
import -window "$window" "$out/first_start_wizard.png"

xdotool windowfocus --sync "$window"
key Return                      # 确认目录
type_text 2023001
key Return                      # on to the password
type_text 'pass word'
key Return                      # 下一步 from the password field
key space                       # 关闭窗口后留在系统托盘
key Tab Tab Return              # past 上一步 to 下一步
key Tab Tab Return              # reconnect options as they are
key space                       # 登录时自动启动
import -window "$window" "$out/first_start_last_step.png"
key Tab Tab Return              # 保存设置
sleep 2

[[ -s config.bin ]] || fail "the setup wrote no config.bin"
ls "$root/home/.config/autostart/"*.desktop >/dev/null 2>&1 || fail "no autostart entry"
import -window "$window" "$out/first_start_main.png"
# The main screen has no footer button where the wizard's primary button was.
after=$(pixel $((WIDTH - 24 - 20)) $((HEIGHT - 20 - 10)))
! is_button "$after" || fail "the wizard is still shown after the setup"
# The records wait in memory until config.bin exists and then go to log.bin in their order, the
# setup's own record after those of the start. The wizard asks for the system settings before the
# event loop runs; that request is answered, not reported as failed.
for _ in $(seq 50); do
  ! grep -aq '首次设置已完成' log.bin 2>/dev/null || break
  sleep 0.2
done
grep -aq '首次设置已完成' log.bin || fail "log.bin holds no record of the setup"
! grep -aq '无法读取系统设置' log.bin || fail "log.bin reports a failed read of the system settings"
echo "first start: wizard shown, walked and stored"

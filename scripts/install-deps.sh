#!/usr/bin/env bash
# Installs every Debian 12 package the build and the tests need. Safe to run again.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang-format clang libclang-rt-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  qt6-base-dev qt6-declarative-dev qt6-declarative-private-dev
  qml6-module-qtquick qml6-module-qtquick-controls
  qml6-module-qtquick-layouts qml6-module-qtquick-window qml6-module-qtquick-shapes
  qml6-module-qtquick-templates qml6-module-qtqml-workerscript qml6-module-qttest
  qt6-declarative-dev-tools qt6-qpa-plugins qml6-module-qtqml qml6-module-qtqml-models clang-tidy-16
  libasio-dev libcurl4-openssl-dev libssl-dev openssl libpcre2-dev nlohmann-json3-dev libicu-dev
  libsecret-1-dev libglib2.0-dev libglib2.0-bin systemd gnome-keyring libgcr-3-dev dbus dbus-x11
  libxcb1-dev
  g++-mingw-w64-x86-64-posix wine wine64
  xvfb xauth openbox trayer xdotool x11-utils imagemagick at-spi2-core python3-pyatspi
  iproute2
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  sudo_cmd=()
  if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

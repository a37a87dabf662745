#!/bin/sh
# Runs a command in a network namespace of its own that holds only loopback, brought up, so the
# fixed loopback addresses of the fake campus (and ports below 1024) are this run's alone and need
# no privilege. It also has a user namespace (the command runs as its root) and a mount namespace
# in which DIR, when given, is an empty directory only this run sees.
#   private_network.sh [--private DIR] COMMAND [ARG...]
set -eu

private=
if [ "${1:-}" = --private ]; then
  private=$2
  shift 2
fi
[ $# -gt 0 ] || { echo "usage: $0 [--private DIR] COMMAND [ARG...]" >&2; exit 2; }

if ! why=$(unshare --user --map-root-user --net --mount true 2>&1); then
  echo "$0: cannot make a private network namespace, so the fake campus cannot run:" \
    "user namespaces are not available here ($why)" >&2
  exit 1
fi
[ -z "$private" ] || mkdir -p "$private"

exec unshare --user --map-root-user --net --mount -- sh -euc '
  ip link set lo up
  [ -z "$1" ] || mount -t tmpfs -o mode=700 tarvo-private "$1"
  shift
  exec "$@"' private_network "$private" "$@"

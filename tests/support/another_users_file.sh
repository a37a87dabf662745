#!/bin/sh
# Runs a command with FILE made anew: empty, readable and writable by everyone and owned by the
# user nobody (65534), as another user's file in a folder shared with them. Only the machine's
# root can give a file away, so run this outside the namespace of private_network.sh. That one
# maps no user but its root, so inside it the file belongs to a user it does not map: its root
# may write the file as anyone may, but may not change its mode.
#   another_users_file.sh FILE COMMAND [ARG...]
set -eu

[ $# -gt 1 ] || { echo "usage: $0 FILE COMMAND [ARG...]" >&2; exit 2; }
file=$1
shift

mkdir -p "$(dirname "$file")"
rm -f "$file"
: >"$file"
chmod 666 "$file"
# Without the machine's root there is no such file, and the test that needs it says so.
if ! why=$(chown 65534:65534 "$file" 2>&1); then
  echo "$0: cannot give $file to another user, which takes the machine's root ($why)" >&2
  rm -f "$file"
fi
exec "$@"

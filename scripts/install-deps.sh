#!/usr/bin/env bash
# Installs the Debian packages of scripts/debian-packages.txt that are missing.
#
# Another package manager (an unattended upgrade, a second build starting at
# the same time) may hold the package lock: apt-get waits for it, and so does
# this script, up to BREVALUNE_APT_LOCK_TIMEOUT seconds (default 900) in all,
# before it gives up with a message that says so.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
lock_timeout=${BREVALUNE_APT_LOCK_TIMEOUT:-900}
retry_pause=${BREVALUNE_APT_LOCK_RETRY_PAUSE:-5}
case "$lock_timeout$retry_pause" in
  *[!0-9]*) echo "install-deps: BREVALUNE_APT_LOCK_TIMEOUT and BREVALUNE_APT_LOCK_RETRY_PAUSE are whole seconds" >&2; exit 2 ;;
esac

missing=()
while read -r pkg; do
  case "$pkg" in ''|'#'*) continue ;; esac
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done < "$here/debian-packages.txt"
[ ${#missing[@]} -gt 0 ] || exit 0

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
deadline=$((SECONDS + lock_timeout))

# apt-get with the lock wait it knows; when it still reports a lock held by
# someone else (the lists lock of "update" on older apt), try again until the
# deadline. Any other failure ends the script at once.
apt_get() {
  local errors status left
  errors=$(mktemp)
  while :; do
    left=$((deadline - SECONDS))
    [ "$left" -gt 0 ] || left=0
    status=0
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o "DPkg::Lock::Timeout=$left" "$@" 2>"$errors" || status=$?
    cat "$errors" >&2
    [ "$status" -ne 0 ] || { rm -f "$errors"; return 0; }
    if ! grep -qi 'could not get lock\|unable to acquire the dpkg frontend lock\|unable to lock' "$errors"; then
      rm -f "$errors"
      return "$status"
    fi
    if [ "$SECONDS" -ge "$deadline" ]; then
      rm -f "$errors"
      echo "install-deps: another package manager has held the package lock for ${lock_timeout} s; nothing was installed." >&2
      echo "install-deps: let it finish (see: ps -C apt-get,apt,dpkg,unattended-upgr) and run this again, or set BREVALUNE_APT_LOCK_TIMEOUT to wait longer." >&2
      return 75
    fi
    sleep "$retry_pause"
  done
}

echo "installing: ${missing[*]}"
apt_get update -qq
apt_get install -y -qq --no-install-recommends "${missing[@]}"

# Sourced by install-deps.sh: apt-get that waits for a package lock another package manager holds.
#
# A fresh machine often runs the system's own package updates at first boot, and apt-get fails at
# once when it cannot take a lock. apt-get waits for dpkg's locks itself (DPkg::Lock::Timeout), but
# not for the lock on the package lists that `apt-get update` takes, nor for the download cache's; a
# run that fails on a lock is therefore tried again, until the wait is over.

# How long, in seconds, to wait in all for a lock another package manager holds.
: "${TESSARON_APT_LOCK_WAIT:=900}"

# apt_get_waiting_for_lock [SUDO] ARGS...: runs apt-get ARGS (through sudo when the first argument is
# sudo); exits with apt-get's status, or 1 when a lock stays held past the wait.
apt_get_waiting_for_lock() {
  local sudo=()
  if [ "${1-}" = sudo ]; then sudo=(sudo); shift; fi
  local deadline=$((SECONDS + TESSARON_APT_LOCK_WAIT)) said=0 log rc
  log=$(mktemp)
  while :; do
    rc=0
    "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=$((deadline > SECONDS ? deadline - SECONDS : 0)) "$@" \
      2>&1 | tee "$log" || rc=$?
    if [ "$rc" -eq 0 ] || ! grep -q 'Could not get lock' "$log"; then
      rm -f "$log"
      return "$rc"
    fi
    if [ "$SECONDS" -ge "$deadline" ]; then
      echo "install-deps: gave up after ${TESSARON_APT_LOCK_WAIT} s waiting for a package lock that" \
        "another package manager holds: $(grep -m1 -o 'Could not get lock.*' "$log")" >&2
      rm -f "$log"
      return 1
    fi
    if [ "$said" -eq 0 ]; then
      echo "install-deps: waiting up to ${TESSARON_APT_LOCK_WAIT} s for a package lock that another" \
        "package manager holds (often the system's own updates after its first boot):" \
        "$(grep -m1 -o 'Could not get lock.*' "$log")" >&2
      said=1
    fi
    sleep 2
  done
}

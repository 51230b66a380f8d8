#!/usr/bin/env bash
# install-deps.sh's apt-get waits for a package lock another package manager holds, says what it waits
# for, goes on once the lock is free, and fails with that message when it stays held past the wait.
# apt-get runs for real, on package lists, a cache and source lists of the test's own (no sources, so
# `apt-get update` reaches no network); the other package manager is a process holding the lists' lock
# as apt does (an fcntl write lock).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/apt-get-waiting.sh"
command -v apt-get >/dev/null && command -v perl >/dev/null || { echo "no apt-get or perl: skipped"; exit 77; }

tmp=$(mktemp -d)
holder=""
trap '[ -n "$holder" ] && kill "$holder" 2>/dev/null; rm -rf "$tmp"' EXIT
mkdir -p "$tmp/lists/partial" "$tmp/cache/archives/partial" "$tmp/sources.d"
apt_dirs=(-o "Dir::State::Lists=$tmp/lists" -o "Dir::Cache=$tmp/cache"
          -o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$tmp/sources.d")
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# hold_lock SECONDS: holds the lists' lock for that long, in the background; returns once it is held.
hold_lock() {
  rm -f "$tmp/held"
  perl -e 'use Fcntl; open(my $fh, ">>", $ARGV[0]) or die "$!";
           fcntl($fh, F_SETLK, pack("s s x4 q q l x4", F_WRLCK, SEEK_SET, 0, 0, 0)) or die "lock: $!";
           open(my $m, ">", $ARGV[1]); close($m); sleep $ARGV[2];' "$tmp/lists/lock" "$tmp/held" "$1" &
  holder=$!
  for _ in $(seq 100); do [ -e "$tmp/held" ] && return 0; sleep 0.1; done
  echo "could not hold the lock"; exit 1
}

# No lock held: apt-get runs at once and says nothing of a wait.
out=$(TESSARON_APT_LOCK_WAIT=30 apt_get_waiting_for_lock "${apt_dirs[@]}" update 2>&1); rc=$?
[ "$rc" -eq 0 ] || fail "free lock: exit $rc: $out"
grep -q waiting <<<"$out" && fail "free lock: a wait was announced: $out"

# The lock is freed during the wait: the run says what it waits for, then goes on and succeeds.
hold_lock 3
out=$(TESSARON_APT_LOCK_WAIT=60 apt_get_waiting_for_lock "${apt_dirs[@]}" update 2>&1); rc=$?
wait "$holder"; holder=""
[ "$rc" -eq 0 ] || fail "lock freed in time: exit $rc: $out"
grep -q "waiting up to 60 s for a package lock .*$tmp/lists/lock" <<<"$out" ||
  fail "lock freed in time: no message naming the lock: $out"

# The lock stays held past the wait: the run fails with the message instead of going on.
hold_lock 60
out=$(TESSARON_APT_LOCK_WAIT=3 apt_get_waiting_for_lock "${apt_dirs[@]}" update 2>&1); rc=$?
[ "$rc" -ne 0 ] || fail "lock held past the wait: succeeded: $out"
grep -q "gave up after 3 s waiting for a package lock .*$tmp/lists/lock" <<<"$out" ||
  fail "lock held past the wait: no message naming the lock: $out"

# A failure that is not a lock is not waited on.
out=$(TESSARON_APT_LOCK_WAIT=60 apt_get_waiting_for_lock "${apt_dirs[@]}" no-such-command 2>&1); rc=$?
[ "$rc" -ne 0 ] || fail "bad command: succeeded"
grep -q waiting <<<"$out" && fail "bad command: a wait was announced: $out"

[ "$failures" -eq 0 ] && echo "all cases passed"
exit $((failures > 0))

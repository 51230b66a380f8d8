#!/usr/bin/env bash
# Runs a test process with a data directory of its own, removed afterwards, and the same locale on
# every machine: with no language configured the program follows the locale, and the tests expect
# English. A test that wants another locale sets it for the process it starts.
home=$(mktemp -d "${TMPDIR:-/tmp}/tessaron-test.XXXXXX")
export TESSARON_HOME="$home"
export LANG=C.UTF-8 LC_ALL=C.UTF-8
unset LANGUAGE
# A watchdog daemon the test starts (and any program it restarts) ends with this script: when the test
# ends the directory goes and the daemon with it, and when both are killed the daemon sees this
# process gone.
export WARDEL_END_WITH_PID=$$
"$@"
rc=$?
rm -rf "$home"
exit $rc

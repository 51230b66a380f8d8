#!/usr/bin/env bash
# Runs a test process with a data directory of its own, removed afterwards.
home=$(mktemp -d "${TMPDIR:-/tmp}/tessaron-test.XXXXXX")
export TESSARON_HOME="$home"
"$@"
rc=$?
rm -rf "$home"
exit $rc

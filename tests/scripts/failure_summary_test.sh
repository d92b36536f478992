#!/usr/bin/env bash
# The summary that ends a failing scripts/test-all: a step that fails on purpose, by a CTest
# run with one failing test, must end the run with the step's name and that test's name, and
# name no test of an earlier step (a summary that named no failed test went unnoticed once).
set -euo pipefail
steps="$(cd "$(dirname "$0")/../../scripts" && pwd)/steps.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

mkdir project
cat >project/CMakeLists.txt <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(summary_check NONE)
enable_testing()
add_test(NAME Passes COMMAND true)
add_test(NAME Fails.OnPurpose COMMAND false)
CMAKE
status=0
bash -c '
    set -euo pipefail
    . "$1"
    trap report_failure EXIT
    step "A step that passes"
    # with a log of failed tests of its own, which are not the failing step'"'"'s (a second
    # apart, for file systems that keep whole seconds)
    sleep 1
    mkdir -p build/earlier/Testing/Temporary
    echo "1:Earlier.Failure" >build/earlier/Testing/Temporary/LastTestsFailed.log
    sleep 1
    step "A step that fails on purpose"
    cmake -S project -B build/fake >/dev/null
    ctest --test-dir build/fake >/dev/null
    step "A step never reached"
' summary "$steps" 2>summary.txt >/dev/null || status=$?

expected="== FAILED (status 8): A step that fails on purpose
   failed test: Fails.OnPurpose"
if [ "$status" -eq 0 ] || [ "$(tail -n 2 summary.txt)" != "$expected" ] || grep -q Earlier summary.txt; then
    echo "a run failing in a CTest step (status $status) ends with:" >&2
    tail -n 5 summary.txt >&2
    echo "where it must end with:" >&2
    echo "$expected" >&2
    exit 1
fi
echo "the summary names the failed step and its failed test"

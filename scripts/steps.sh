# The steps of scripts/test-all and the summary that ends a failing run: sourced, not run.
# A failing run ends by naming the step that failed and, when it ran CTest, the tests that
# failed, from every LastTestsFailed.log under build/ that the step wrote.

step_name="installing what the checks need"
step_mark=$(mktemp)

# Starts the step named $1.
step() {
    step_name=$1
    touch "$step_mark"
    echo "== $1"
}

# The summary, as the trap on EXIT: nothing when the run succeeded.
report_failure() {
    local status=$?
    if [ "$status" -ne 0 ]; then
        echo "== FAILED (status $status): $step_name" >&2
        for failed in build/*/Testing/Temporary/LastTestsFailed.log; do
            [ "$failed" -nt "$step_mark" ] || continue
            sed 's/^[0-9]*:/   failed test: /' "$failed" >&2
        done
    fi
    rm -f "$step_mark"
}

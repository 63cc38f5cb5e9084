# Sourced by the set-up and test scripts: times their phases. `phase NAME COMMAND...` runs the
# command and, when TAVRO_PHASE_LOG names a file, appends the phase's name and seconds to it;
# `print_phases` prints what the file holds as a table (scripts/test does, at its end).

phase() {
    local name=$1 start=$EPOCHREALTIME status errexit=${-//[^e]/}
    shift
    # In a subshell with errexit on, so that a failing step stops its phase (errexit is ignored in
    # anything run as part of `cmd || ...`).
    set +e
    (set -e; "$@")
    status=$?
    [ -n "$errexit" ] && set -e
    if [ -n "${TAVRO_PHASE_LOG:-}" ]; then
        printf '%s\t%s\t%s\n' "$name" "$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.0f", b - a }')" \
            "$([ "$status" = 0 ] && echo ok || echo "FAILED ($status)")" >>"$TAVRO_PHASE_LOG"
    fi
    return "$status"
}

print_phases() {
    [ -s "${TAVRO_PHASE_LOG:-}" ] || return 0
    awk -F '\t' '
        function clock(s) { return sprintf("%d:%02d", int(s / 60), s % 60) }
        { name[NR] = $1; secs[NR] = $2; state[NR] = $3; total += $2; if (length($1) > w) w = length($1) }
        END {
            printf "\n%-*s  %8s\n", w, "phase", "time"
            for (i = 1; i <= NR; ++i)
                printf "%-*s  %8s  %s\n", w, name[i], clock(secs[i]), state[i] == "ok" ? "" : state[i]
            printf "%-*s  %8s\n", w, "total", clock(total)
        }' "$TAVRO_PHASE_LOG"
}

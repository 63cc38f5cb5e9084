# Sourced by the set-up and test scripts: times their phases. `phase NAME COMMAND...` runs the
# command and, when TAVRO_PHASE_LOG names a file, appends the phase's name, its wall-clock seconds,
# the CPU seconds it and its programs used, and how it ended; `print_phases` prints what the file
# holds as a table (the set-up and the test command do, at their end, also after a failure). On a
# machine shared with other work the CPU time is the steadier measure: the wall clock waits for the
# others too.

# The CPU seconds (user and system) of a shell's finished children, so far: `children_cpu PID`, with
# the caller's $BASHPID taken before any $(...) (a phase may run in a background subshell).
children_cpu() {
    awk -v hz="$(getconf CLK_TCK)" '{ sub(/.*\) /, ""); printf "%.2f", ($14 + $15) / hz }' "/proc/$1/stat"
}

# TAVRO_PHASE_NOTE is added to the names (a build that runs alongside other phases says so).
phase() {
    local name=$1${TAVRO_PHASE_NOTE:-} start=$EPOCHREALTIME cpu status errexit=${-//[^e]/} me=$BASHPID
    shift
    cpu=$(children_cpu "$me")
    # In a subshell with errexit on, so that a failing step stops its phase (errexit is ignored in
    # anything run as part of `cmd || ...`).
    set +e
    (set -e; "$@")
    status=$?
    [ -n "$errexit" ] && set -e
    phase_record "$name" "$start" "$cpu" "$status"
    return "$status"
}

# Records a phase timed by hand: `phase_record NAME START_EPOCHREALTIME START_CHILDREN_CPU STATUS`.
phase_record() {
    [ -n "${TAVRO_PHASE_LOG:-}" ] || return 0
    local me=$BASHPID
    printf '%s\t%s\t%s\t%s\n' "$1" \
        "$(awk -v a="$2" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.0f", b - a }')" \
        "$(awk -v a="$3" -v b="$(children_cpu "$me")" 'BEGIN { printf "%.0f", b - a }')" \
        "$([ "$4" = 0 ] && echo ok || echo "FAILED ($4)")" >>"$TAVRO_PHASE_LOG"
}

# `print_phases [START]`: the table, and the time since START (an EPOCHREALTIME) as the total when
# given (phases that ran alongside others overlap), else their sum.
print_phases() {
    [ -s "${TAVRO_PHASE_LOG:-}" ] || return 0
    awk -F '\t' -v elapsed="$([ -n "${1:-}" ] && awk -v a="$1" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.0f", b - a }')" '
        function clock(s) { return sprintf("%d:%02d", int(s / 60), s % 60) }
        { name[NR] = $1; secs[NR] = $2; cpu[NR] = $3; state[NR] = $4; total += $2; cpus += $3
          if (length($1) > w) w = length($1) }
        END {
            printf "\n%-*s  %8s  %8s\n", w, "phase", "time", "CPU"
            for (i = 1; i <= NR; ++i)
                printf "%-*s  %8s  %8s  %s\n", w, name[i], clock(secs[i]), clock(cpu[i]), state[i] == "ok" ? "" : state[i]
            printf "%-*s  %8s  %8s\n", w, "total", clock(elapsed != "" ? elapsed : total), clock(cpus)
        }' "$TAVRO_PHASE_LOG"
}

#!/bin/bash
# Builds the Release benchmarks and runs every one, then prints one table:
# benchmark, ours, peer, ratio (ours / peer, CPU time) and whether the
# same-work check passed.
#
#   scripts/bench-all.sh               quick mode: small inputs, one run each
#   scripts/bench-all.sh --full        full sizes, three repeats each, medians
#   scripts/bench-all.sh --no-build    runs what build/release already holds
#   scripts/bench-all.sh NAME...       only bench_NAME... (e.g. recording)
#
# A peer that is not installed is skipped, visibly, by the program itself and
# in the list printed before the table. Each program's whole output is kept
# in build/release/bench-logs/.
set -u
cd "$(dirname "$0")/.."

full=0
build=1
only=()
for a in "$@"; do
    case "$a" in
        --full) full=1 ;;
        --no-build) build=0 ;;
        -h|--help) sed -n '2,13p' "$0"; exit 0 ;;
        *) only+=("bench_${a#bench_}") ;;
    esac
done

jobs="${BENCH_JOBS:-2}"
if [ "$build" = 1 ]; then
    cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBREVALUNE_TESTS=OFF -DBREVALUNE_BENCH=ON \
        > /dev/null || exit 1
    targets=$(ninja -C build/release -t targets all | sed -n 's/^\(bench_[a-z0-9_]*\): .*/\1/p' | sort -u)
    # shellcheck disable=SC2086
    nice cmake --build build/release -j "$jobs" --target $targets || exit 1
fi

for peer in sox fluidsynth ardour7-export; do
    command -v "$peer" > /dev/null 2>&1 || echo "peer not installed, its comparisons are skipped: $peer"
done

logs=build/release/bench-logs
mkdir -p "$logs"
rows="$logs/rows.tsv"
: > "$rows"

if [ "$full" = 1 ]; then
    # each program repeats its own measurements three times and keeps the
    # medians (those timed by Google Benchmark alone through these options)
    runs=1
    export BREVALUNE_BENCH_QUICK=0
    extra=(--benchmark_repetitions=3 --benchmark_report_aggregates_only=true)
    limit=3600
else
    runs=1
    export BREVALUNE_BENCH_QUICK=1
    extra=(--benchmark_min_time=0.05)
    limit=240
fi

programs=()
if [ "${#only[@]}" -gt 0 ]; then
    programs=("${only[@]}")
else
    for p in build/release/bench/bench_*; do
        [ -x "$p" ] && programs+=("$(basename "$p")")
    done
fi

start=$(date +%s)
for name in "${programs[@]}"; do
    exe="build/release/bench/$name"
    if [ ! -x "$exe" ]; then
        echo "$name: not built (its libraries or peers were missing at configure time)"
        continue
    fi
    for run in $(seq 1 "$runs"); do
        log="$logs/$name.$run.log"
        t0=$(date +%s)
        # the transport benchmark plays through the paced headless device
        BREVALUNE_PLATFORM=headless timeout "$limit" "$exe" "${extra[@]}" > "$log" 2>&1
        rc=$?
        t1=$(date +%s)
        n=$(grep -c '^TABLE' "$log")
        printf '%-28s run %d: exit %d, %3ds, %d table rows\n' "$name" "$run" "$rc" "$((t1 - t0))" "$n"
        grep '^TABLE' "$log" | sed "s/^TABLE/$name/" >> "$rows"
        if [ "$rc" != 0 ] && [ "$n" = 0 ]; then
            printf '%s\t%s\t0\t-\t0\t-\tNO: exit %s, see %s\n' "$name" "$name" "$rc" "$log" >> "$rows"
        fi
    done
done
echo "all programs: $(( $(date +%s) - start )) s ($([ "$full" = 1 ] && echo "full sizes, medians of 3 repeats" || echo "quick mode, one run"))"
echo

python3 - "$rows" <<'EOF'
import statistics, sys
rows = {}
order = []
for line in open(sys.argv[1]):
    f = line.rstrip("\n").split("\t")
    if len(f) < 7:
        continue
    program, name, ours, peer, theirs, unit, check = f[:7]
    key = (program, name, peer)
    if key not in rows:
        rows[key] = {"ours": [], "theirs": [], "ratio": [], "peer": peer, "unit": unit, "checks": []}
        order.append(key)
    r = rows[key]
    ours, theirs = float(ours), float(theirs)
    r["ours"].append(ours)
    if theirs > 0:
        r["theirs"].append(theirs)
        r["ratio"].append(ours / theirs)
    r["checks"].append(check)

def fig(v):
    return "-" if v is None else ("%.3g" % v)

out = [("benchmark", "ours", "peer", "peer's", "unit", "ratio", "same work")]
for key in order:
    r = rows[key]
    med = lambda v: statistics.median(v) if v else None
    checks = r["checks"]
    check = next((c for c in checks if c.startswith("NO")), checks[0])
    out.append((key[1], fig(med(r["ours"])), r["peer"], fig(med(r["theirs"])), r["unit"],
                fig(med(r["ratio"])), check))
widths = [max(len(row[i]) for row in out) for i in range(len(out[0]))]
for i, row in enumerate(out):
    print("  ".join(c.ljust(widths[k]) if k in (0, 2, 4, 6) else c.rjust(widths[k]) for k, c in enumerate(row)).rstrip())
    if i == 0:
        print("  ".join("-" * w for w in widths))
EOF

#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times the Go as a user clicks it, a fresh process a click
# (natterly_clicks): for each text and N, Go and floor interleaved, each
# once after the window sat idle for about ten seconds ("pause") and once
# straight after a large run ("busy"); a Go process also times a second Go
# at the same N, after a pause of its own or at once. Prints the medians
# over processes with their spread, and the ratios.
#
#   bash bench/clicks.sh [short|full] [BUILD_DIR]
#
# short: English 5 MB at N 20 and German 1 MB at N 5, three processes
# each; full: the six cases below, five each (about twenty minutes).
# CLICKS_REPS overrides the count, CLICKS_DATA the texts' folder.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-short}
build=${2:-build}
clicks=$build/bench/natterly_clicks
data=${CLICKS_DATA:-$build/bench-data}
if [[ ! -x $clicks ]]; then
    echo "build $clicks first (cmake --build $build --target natterly_clicks)" >&2
    exit 1
fi
case $mode in
short)
    cases=("english-5m 20" "german-1m 5")
    reps=${CLICKS_REPS:-3}
    ;;
full)
    cases=("english-1m 20" "english-5m 20" "joined-13m 20" "english-5m 5" "german-1m 5"
        "chinese-1m 5")
    reps=${CLICKS_REPS:-5}
    ;;
*)
    echo "usage: bash bench/clicks.sh [short|full] [BUILD_DIR]" >&2
    exit 1
    ;;
esac
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-/tmp/runtime-$(id -u)}
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
results=$work/results

thp=/sys/kernel/mm/transparent_hugepage
echo "transparent huge pages: enabled $(cat $thp/enabled 2>/dev/null || echo -), defrag $(cat $thp/defrag 2>/dev/null || echo -)"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"

for c in "${cases[@]}"; do
    read -r text n <<<"$c"
    records=$work/$text-N$n.records
    "$clicks" prepare "$data/$text.txt" "$n" "$records" 2>/dev/null
    for way in pause busy; do
        for ((rep = 1; rep <= reps; ++rep)); do
            "$clicks" go "$data/$text.txt" "$n" "$way" second 2>/dev/null |
                sed "s/^/$text N$n $way /" >>"$results"
            "$clicks" floor "$data/$text.txt" "$n" "$records" "$way" 2>/dev/null |
                sed "s/^/$text N$n $way /" >>"$results"
        done
    done
    rm -f "$records"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

# One row per text, N and way: the median of each kind with its range.
sort -k1,1 -k2,2 -k3,3 -k4,4 -k5,5n "$results" | awk '
function median(key,   k) {
    k = count[key]
    return k % 2 ? v[key, (k + 1) / 2] : (v[key, k / 2] + v[key, k / 2 + 1]) / 2
}
function cell(key) {
    if (!(key in count)) return "–"
    return sprintf("%.0f (%.0f–%.0f)", median(key), v[key, 1], v[key, count[key]])
}
{
    key = $1 " " $2 " " $3 " " $4
    v[key, ++count[key]] = $5
    row = $1 " " $2 " " $3
    if (!(row in seen)) { seen[row] = 1; rows[++nrows] = row }
}
END {
    print ""
    print "| text | N | way | first Go ms | floor ms | Go/floor | second Go ms | second/first |"
    print "|---|---:|---|---:|---:|---:|---:|---:|"
    for (i = 1; i <= nrows; ++i) {
        r = rows[i]; split(r, p, " ")
        g = median(r " first_ms"); f = median(r " floor_ms"); s = median(r " second_ms")
        printf "| %s | %s | %s | %s | %s | %.2f | %s | %.2f |\n", p[1], substr(p[2], 2), p[3],
            cell(r " first_ms"), cell(r " floor_ms"), g / f, cell(r " second_ms"), s / g
        ratio[p[1] " " p[2], p[3]] = g / f
        go[p[1] " " p[2], p[3]] = g
        pair[p[1] " " p[2]] = 1
    }
    print ""
    print "| text | N | Go/floor after a pause | back to back | slower Go/faster Go |"
    print "|---|---:|---:|---:|---:|"
    for (t in pair) {
        split(t, p, " ")
        a = go[t, "pause"]; b = go[t, "busy"]
        printf "| %s | %s | %.2f | %.2f | %.2f |\n", p[1], substr(p[2], 2), ratio[t, "pause"],
            ratio[t, "busy"], (a > b ? a / b : b / a)
    }
}'

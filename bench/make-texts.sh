#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Assembles the benchmark's texts: English prose from Debian's fortune
# packages at about 100 KB, 1 MB and 5 MB, about 2.6 M UTF-16 code units of
# Chinese, German and Chinese at 1 MB, German at 5 MB, English + German + Chinese at 5 MB each joined
# into one text of about 13 M code units, 20,000 pseudo-random letters of
# A, C, G and T and 20,000 pseudo-random hex digits, each without a line
# break, and
# "abracadabra". Usage: make-texts.sh OUTPUT_DIR
set -euo pipefail
out=${1:?usage: make-texts.sh OUTPUT_DIR}
mkdir -p "$out"

bash "$(dirname "$0")/../scripts/install-packages.sh" fortunes fortunes-de fortunes-zh
fortunes=/usr/share/games/fortunes

# The fortune files without their "%" separator lines and colour codes.
clean() { sed -e '/^%$/d' -e 's/\x1b\[[0-9;]*m//g' "$@"; }

english=$(dpkg -L fortunes | grep "^$fortunes/[a-z-]*$" | sort)
# shellcheck disable=SC2086
clean $english > "$out/english-all.txt"
# The German files proper; the .u8 and .dat names are links.
german=$(find "$fortunes/de" -type f | sort)
# shellcheck disable=SC2086
clean $german > "$out/german-all.txt"

# Repeats the corpus until it is long enough, then cuts at a line end.
assemble() {
    local source=$1 bytes=$2 target=$3
    : > "$target.tmp"
    while [ "$(stat -c %s "$target.tmp")" -lt "$bytes" ]; do cat "$source" >> "$target.tmp"; done
    head -c "$bytes" "$target.tmp" | sed '$d' > "$target"
    rm -f "$target.tmp"
}
assemble "$out/english-all.txt" 100000 "$out/english-100k.txt"
assemble "$out/english-all.txt" 1000000 "$out/english-1m.txt"
assemble "$out/english-all.txt" 5000000 "$out/english-5m.txt"

clean "$fortunes/chinese" "$fortunes/tang300" "$fortunes/song100" > "$out/chinese-all.txt"
# Chinese with some ASCII: 5.3 MB of UTF-8 is about 2.6 M code units.
assemble "$out/chinese-all.txt" 5300000 "$out/chinese.txt"

assemble "$out/german-all.txt" 1000000 "$out/german-1m.txt"
assemble "$out/chinese-all.txt" 1000000 "$out/chinese-1m.txt"
assemble "$out/german-all.txt" 5000000 "$out/german-5m.txt"
assemble "$out/chinese-all.txt" 5000000 "$out/chinese-5m.txt"
cat "$out/english-5m.txt" "$out/german-5m.txt" "$out/chinese-5m.txt" > "$out/joined-13m.txt"
rm -f "$out/chinese-5m.txt"

# The same letters on every machine: a fixed linear congruential generator.
awk 'BEGIN { s = 1; for (i = 0; i < 20000; ++i) { s = (s * 1103515245 + 12345) % 2147483648;
     printf "%s", substr("ACGT", int(s / 65536) % 4 + 1, 1) } }' > "$out/dna-20k.txt"
# The top four bits of a 32-bit generator whose products stay exact in awk's
# doubles (69069 * 2^32 < 2^53).
awk 'BEGIN { s = 1; for (i = 0; i < 20000; ++i) { s = (s * 69069 + 1) % 4294967296;
     printf "%s", substr("0123456789abcdef", int(s / 268435456) + 1, 1) } }' > "$out/hex-20k.txt"
printf 'abracadabra' > "$out/abracadabra.txt"

rm -f "$out/english-all.txt" "$out/german-all.txt" "$out/chinese-all.txt"
ls -l "$out"

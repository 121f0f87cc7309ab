#!/bin/bash
# Times mird-inspect as a whole process on the corpus's text and binary
# streams: its default report, and `--json --tokens` to /dev/null and to a
# file, against `mird FILE > trace` on the same raw DEFLATE stream; prints
# Markdown tables.
#
# Usage: inspect_throughput.sh [--runs N] [--cpus LIST] [--work DIR] [BUILD_DIR [CORPUS_DIR]]
#
# BUILD_DIR holds mird and mird-inspect (default build-bench/ in the
# repository), CORPUS_DIR the corpus make_corpus.py makes (default
# bench/corpus/). The streams: the corpus's raw text-*.deflate and
# binary-*.deflate, read by mird-inspect with --format raw, and gzip files
# made in WORK (default /tmp/mird-inspect-bench, never the corpus) from
# text.src and binary.src with `gzip -6 -n`, whose DEFLATE data is also cut
# out into a raw file there, so that mird decodes the very stream
# mird-inspect finds in the gzip file. Every command runs pinned with
# taskset to the CPUs of LIST (default 2,3: mird-inspect computes a gzip
# member's CRC-32 on a second thread while it decodes), N times each
# (default 3), the commands of one stream in turns whose order alternates;
# the figures are the medians of the wall-clock times, start-up and reading
# the file included. Outputs to files go to WORK, removed before each run.
# MB/s is decoded bytes / 10^6 / seconds. Then archives of many small
# streams, made in WORK with Python's zipfile (a zip of 70,000 small text
# entries and a jar of 30,000 small class-like entries): mird-inspect's
# default report against `unzip -tq`, which also inflates and checks every
# entry, timed the same way; the bound is 2x. Needs gzip, taskset, GNU
# coreutils, python3 and unzip.
set -euo pipefail

runs=3
cpus=2,3
work=${TMPDIR:-/tmp}/mird-inspect-bench
while [[ $# -gt 0 && $1 == --* ]]; do
    case $1 in
    --runs) runs=$2; shift 2 ;;
    --cpus) cpus=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    *) sed -n '7p' "$0" >&2; exit 2 ;;
    esac
done
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-bench}
corpus=${2:-$here/corpus}
mird=$build/mird
inspect=$build/mird-inspect
for tool in "$mird" "$inspect" gzip taskset python3 unzip; do
    command -v "$tool" >/dev/null || { echo "$0: $tool not found" >&2; exit 1; }
done
mkdir -p "$work"
trace=$work/trace
json=$work/out.jsonl

now() { date +%s%N; }
median() { sort -n | awk '{ v[NR] = $1 } END { printf "%.0f\n", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# A gzip file of SOURCE made with gzip -6 -n, and its DEFLATE data alone:
# with -n the member header is the 10 fixed bytes (FLG 0), and the trailer
# is 8 bytes.
make_gzip() {
    local source=$1 gz=$2
    if [[ ! -s $gz || $source -nt $gz ]]; then
        gzip -6 -n -c "$source" >"$gz.part"
        mv "$gz.part" "$gz"
    fi
    if [[ $(od -An -tx1 -j3 -N1 "$gz" | tr -d ' ') != 00 ]]; then
        echo "$0: $gz has header fields after the fixed 10 bytes" >&2
        exit 1
    fi
    if [[ ! -s ${gz%.gz}.deflate || $gz -nt ${gz%.gz}.deflate ]]; then
        tail -c +11 "$gz" | head -c -8 >"${gz%.gz}.deflate"
    fi
}

# Runs a command pinned, its standard output to $1; prints its time in
# nanoseconds. Fails loudly if it fails. Before the clock starts, the output
# file of the last run is removed and every dirty page written out, so that
# no run pays for the writes of the one before it (a JSON listing is
# gigabytes).
timed() {
    local out=$1 start stop status=0
    shift
    if [[ -f $out ]]; then
        rm -f "$out"
    fi
    sync
    start=$(now)
    taskset -c "$cpus" "$@" >"$out" 2>"$work/err" || status=$?
    stop=$(now)
    if [[ $status -ne 0 ]]; then
        echo "$0: FAILED: $* exited with $status: $(head -c 500 "$work/err")" >&2
        exit 1
    fi
    echo $((stop - start))
}

# name | raw stream for mird | arguments for mird-inspect
streams=()
for kind in text binary; do
    for method in zlib1 zlib6 zlib9 libdeflate12; do
        file=$corpus/$kind-$method.deflate
        if [[ -e $file ]]; then
            streams+=("$kind-$method|$file|--format raw $file")
        fi
    done
    if [[ -e $corpus/$kind.src ]]; then
        make_gzip "$corpus/$kind.src" "$work/$kind-gzip6.gz"
        streams+=("$kind-gzip6.gz|$work/$kind-gzip6.deflate|$work/$kind-gzip6.gz")
    fi
done
if [[ ${#streams[@]} -eq 0 ]]; then
    echo "$0: no text or binary streams in $corpus (run make_corpus.py)" >&2
    exit 1
fi

rows=()
targets=()
for entry in "${streams[@]}"; do
    IFS='|' read -r name raw args <<<"$entry"
    read -ra args <<<"$args"
    t_mird=() t_default=() t_null=() t_file=()
    for ((i = 0; i < runs; i++)); do
        # The four commands, forwards on even runs and backwards on odd ones.
        order=(mird default null file)
        if ((i % 2 == 1)); then
            order=(file null default mird)
        fi
        for what in "${order[@]}"; do
            case $what in
            mird) t_mird+=("$(timed "$trace" "$mird" "$raw")") ;;
            default) t_default+=("$(timed /dev/null "$inspect" "${args[@]}")") ;;
            null) t_null+=("$(timed /dev/null "$inspect" --json --tokens "${args[@]}")") ;;
            file) t_file+=("$(timed "$json" "$inspect" --json --tokens "${args[@]}")") ;;
            esac
        done
    done
    size=$("$mird" "$raw" 2>&1 >/dev/null | sed -n 's/^mird() succeeded uncompressing \([0-9]*\) bytes$/\1/p')
    json_size=$(stat -c %s "$json")
    m=$(printf '%s\n' "${t_mird[@]}" | median)
    d=$(printf '%s\n' "${t_default[@]}" | median)
    n=$(printf '%s\n' "${t_null[@]}" | median)
    f=$(printf '%s\n' "${t_file[@]}" | median)
    echo "$name: mird $m ns, default $d ns, json to /dev/null $n ns, to a file $f ns" >&2
    rows+=("$(awk -v name="$name" -v s="$size" -v m="$m" -v d="$d" -v n="$n" -v f="$f" -v j="$json_size" 'BEGIN {
        printf "| %s | %.1f | %.3f | %.0f | %.3f | %.0f | %.2f× | %.0f | %.0f | %.0f |",
            name, s / 1e6, m / 1e9, s * 1e3 / m, d / 1e9, s * 1e3 / d, d / m, s * 1e3 / n, s * 1e3 / f, j / 1e6 }')")
    if [[ $name == *.gz ]]; then
        targets+=("$(awk -v name="$name" -v m="$m" -v d="$d" 'BEGIN {
            r = d / m
            printf "| %s | %.3f | %.3f | %.2f× | ≤ 1.30× | %s |", name, m / 1e9, d / 1e9, r, (r <= 1.3) ? "yes" : "**no**" }')")
    fi
done

# The archives of many small streams, made once (seeded, so the same bytes
# every time).
archives=$work/many-small.stamp
if [[ ! -e $archives ]]; then
    python3 - "$work" <<'PY'
import random, sys, zipfile
work = sys.argv[1]
random.seed(1)
words = "the quick brown fox jumps over lazy dog stream block match literal code".split()
with zipfile.ZipFile(work + "/small-70000.zip", "w", zipfile.ZIP_DEFLATED) as z:
    for i in range(70000):
        text = " ".join(random.choice(words) for _ in range(random.randint(10, 80))) + "\n"
        z.writestr("dir%03d/file%05d.txt" % (i // 1000, i), text)
# Class files in outline: magic, version, a constant pool of names, then
# bytes standing for the code.
with zipfile.ZipFile(work + "/classes-30000.jar", "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\n\r\n")
    for i in range(30000):
        name = "org/example/p%02d/C%05d" % (i % 50, i)
        body = bytearray(b"\xca\xfe\xba\xbe\x00\x00\x00\x34")
        pool = [b"java/lang/Object", name.encode(), b"<init>", b"()V", b"Code",
                b"LineNumberTable", b"SourceFile", ("C%05d.java" % i).encode()]
        body += len(pool).to_bytes(2, "big")
        for s in pool:
            body += b"\x01" + len(s).to_bytes(2, "big") + s
        body += bytes(random.randrange(256) for _ in range(random.randint(40, 400)))
        z.writestr(name + ".class", bytes(body))
PY
    touch "$archives"
fi
small_rows=()
for archive in "$work/small-70000.zip" "$work/classes-30000.jar"; do
    t_unzip=() t_inspect=()
    for ((i = 0; i < runs; i++)); do
        order=(unzip inspect)
        if ((i % 2 == 1)); then
            order=(inspect unzip)
        fi
        for what in "${order[@]}"; do
            case $what in
            unzip) t_unzip+=("$(timed /dev/null unzip -tq "$archive")") ;;
            inspect) t_inspect+=("$(timed /dev/null "$inspect" "$archive")") ;;
            esac
        done
    done
    u=$(printf '%s\n' "${t_unzip[@]}" | median)
    d=$(printf '%s\n' "${t_inspect[@]}" | median)
    echo "$(basename "$archive"): unzip -t $u ns, mird-inspect $d ns" >&2
    small_rows+=("$(awk -v name="$(basename "$archive")" -v u="$u" -v d="$d" 'BEGIN {
        r = d / u
        printf "| %s | %.3f | %.3f | %.2f× | ≤ 2.00× | %s |", name, u / 1e9, d / 1e9, r, (r <= 2) ? "yes" : "**no**" }')")
done
rm -f "$trace" "$json" "$work/err"

echo "### mird-inspect as a whole process"
echo
echo "Median wall-clock time of $runs runs of each command, pinned to CPUs $cpus with taskset; decoded MB/s. \"mird\" is \`mird RAW > trace\` on the same raw stream; \"default\" is \`mird-inspect FILE > /dev/null\` (raw files with \`--format raw\`); \"JSON\" is \`mird-inspect --json --tokens FILE\` to /dev/null and to a file, whose size is the last column."
echo
echo "| stream | decoded MB | mird s | mird MB/s | default s | default MB/s | default / mird | JSON → /dev/null MB/s | JSON → file MB/s | JSON MB |"
echo "|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|"
printf '%s\n' "${rows[@]}"
if [[ ${#targets[@]} -gt 0 ]]; then
    echo
    echo "| gzip file | mird on its DEFLATE data, s | mird-inspect default, s | ratio | bound | met |"
    echo "|---|--:|--:|--:|--:|---|"
    printf '%s\n' "${targets[@]}"
fi
echo
echo "Archives of many small streams: \`mird-inspect FILE > /dev/null\` against \`unzip -tq FILE\`, medians of $runs runs each, pinned as above."
echo
echo "| archive | unzip -t s | mird-inspect s | ratio | bound | met |"
echo "|---|--:|--:|--:|--:|---|"
printf '%s\n' "${small_rows[@]}"

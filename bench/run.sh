#!/bin/sh
# Converts four documents at 100 dpi with lumora and with poppler's pdftohtml
# (`pdftohtml -c -q -fmt jpg -zoom 1.38889`, the same resolution), in turns
# (A B A B ...) after one warm-up run of each, and prints per document the
# median wall time of each program, the median of the per-pair ratios
# lumora/pdftohtml and each program's largest peak memory (/usr/bin/time -v):
#
#   manual    a real text manual, the DocBook XSL reference (docbook-xsl-doc-pdf,
#             installed by scripts/install-deps.sh)
#   generated the generated 100-page document (text, rules, a few pictures)
#   vector    the generated 120-page book of figures (plots and diagrams from
#             cairo's PDF surface: thousands of strokes, fills and clips a page)
#   one-page  the manual's first page alone
#
#   bench/run.sh [pairs]      (after scripts/build.sh; default 5 pairs)
#
# Targets on a 2-core machine: ratios at most 0.5 (manual), 1.0 (generated),
# 0.7 (vector) and 1.0 (one page); lumora's peak memory at most 32 MiB on every
# document and not growing with the page count.
set -eu
cd "$(dirname "$0")/.."
bin="$PWD/build/bin"
pairs="${1:-5}"
manual_gz=/usr/share/doc/docbook-xsl-doc-pdf/doc/reference.pdf.gz

for tool in pdftohtml qpdf /usr/bin/time; do
  command -v "$tool" >/dev/null 2>&1 || { echo "bench/run.sh: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done
[ -f "$manual_gz" ] || { echo "bench/run.sh: $manual_gz is missing (scripts/install-deps.sh)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/lumora-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

gzip -dc "$manual_gz" >"$work/manual.pdf"
"$bin/make_bench_pdf" "$work/generated.pdf"
"$bin/make_vector_pdf" "$work/vector.pdf"
qpdf --empty --pages "$work/manual.pdf" 1 -- "$work/one-page.pdf"

# Runs one conversion under /usr/bin/time -v; prints "seconds kibibytes".
# The output folder is fresh each time and removed outside the timing.
measure() {
  program=$1 pdf=$2
  out="$work/out"
  rm -rf "$out" && mkdir -p "$out"
  start=$(date +%s%N)
  case $program in
  # Every page, whatever page range an earlier run stored.
  lumora) /usr/bin/time -v -o "$work/time.txt" "$bin/lumora" -q -m -r -z 100 -f 1 -l 100000 -i "$pdf" \
            -o "$out/site.htm" >/dev/null 2>&1 ;;
  pdftohtml) /usr/bin/time -v -o "$work/time.txt" pdftohtml -c -q -fmt jpg -zoom 1.38889 "$pdf" "$out/page" \
               >/dev/null 2>&1 ;;
  esac
  end=$(date +%s%N)
  peak=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.txt")
  echo "$(( (end - start) / 1000000 )) $peak"
}

median() { sort -n | awk '{ v[NR] = $1 } END { m = int((NR + 1) / 2); if (NR % 2) print v[m]; else print (v[m] + v[m + 1]) / 2 }'; }

printf '%-10s %6s %12s %14s %8s %16s %16s\n' document pages "lumora ms" "pdftohtml ms" ratio "lumora MiB" "pdftohtml MiB"
for name in manual generated vector one-page; do
  pdf="$work/$name.pdf"
  pages=$(pdfinfo "$pdf" | awk '/^Pages:/ { print $2 }')
  measure lumora "$pdf" >/dev/null
  measure pdftohtml "$pdf" >/dev/null
  : >"$work/pairs.txt"
  i=0
  while [ "$i" -lt "$pairs" ]; do
    a=$(measure lumora "$pdf")
    b=$(measure pdftohtml "$pdf")
    echo "$a $b" >>"$work/pairs.txt"
    i=$((i + 1))
  done
  lumora_ms=$(awk '{ print $1 }' "$work/pairs.txt" | median)
  other_ms=$(awk '{ print $3 }' "$work/pairs.txt" | median)
  ratio=$(awk '{ printf "%.4f\n", $1 / $3 }' "$work/pairs.txt" | median)
  lumora_peak=$(awk '$2 > m { m = $2 } END { printf "%.1f", m / 1024 }' "$work/pairs.txt")
  other_peak=$(awk '$4 > m { m = $4 } END { printf "%.1f", m / 1024 }' "$work/pairs.txt")
  printf '%-10s %6s %12s %14s %8.2f %16s %16s\n' "$name" "$pages" "$lumora_ms" "$other_ms" "$ratio" "$lumora_peak" \
    "$other_peak"
done

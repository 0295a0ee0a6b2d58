#!/bin/sh
# A shelf of small PDF files: 50 one- to three-page documents cut from the
# DocBook XSL reference (see run.sh), converted
#
#   lumora-1   by one lumora run naming every file (-q -m -r f1.pdf f2.pdf ...)
#   lumora-2   by two such runs at once, each with half of the files, as
#              `xargs -P 2 -n 25` starts them (one per core of a 2-core machine)
#   pdftohtml  by 50 pdftohtml runs one after another
#
# and prints the median wall time of each over the rounds, the ratio of the
# one-run time to the 50 pdftohtml runs and the throughput of two runs against
# one. Every run of lumora uses a profile of its own.
#
#   bench/many.sh [rounds]      (after scripts/build.sh; default 3 rounds)
set -eu
cd "$(dirname "$0")/.."
bin="$PWD/build/bin"
rounds="${1:-3}"
manual_gz=/usr/share/doc/docbook-xsl-doc-pdf/doc/reference.pdf.gz
files=50

for tool in pdftohtml qpdf xargs; do
  command -v "$tool" >/dev/null 2>&1 || { echo "bench/many.sh: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done
[ -f "$manual_gz" ] || { echo "bench/many.sh: $manual_gz is missing (scripts/install-deps.sh)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/lumora-many-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/shelf"
gzip -dc "$manual_gz" >"$work/manual.pdf"
i=1
while [ "$i" -le "$files" ]; do
  first=$((i % 90 + 1))
  last=$((first + i % 3))
  qpdf --empty --pages "$work/manual.pdf" "$first-$last" -- "$work/shelf/doc$i.pdf"
  i=$((i + 1))
done

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# Each variant converts the whole shelf into a fresh folder; prints ms.
run_variant() {
  rm -rf "$work/out" "$work/home" && mkdir -p "$work/out" "$work/home"
  start=$(now_ms)
  case $1 in
  lumora-1)
    HOME="$work/home" XDG_CONFIG_HOME="$work/home/1" "$bin/lumora" -q -m -r -o "$work/out/" "$work"/shelf/*.pdf \
      >/dev/null 2>&1 || echo "bench/many.sh: a file of the shelf did not convert" >&2 ;;
  lumora-2)
    # Each run that xargs starts gets a profile of its own.
    find "$work/shelf" -name '*.pdf' -print0 | HOME="$work/home" xargs -0 -P 2 -n $((files / 2)) \
      sh -c 'home=$1 lumora=$2; shift 2; XDG_CONFIG_HOME="$home/$$" exec "$lumora" -q -m -r -o "$home/../out/" "$@"' \
      runner "$work/home" "$bin/lumora" >/dev/null 2>&1 || echo "bench/many.sh: a file of the shelf did not convert" >&2 ;;
  pdftohtml)
    for pdf in "$work"/shelf/*.pdf; do
      name=$(basename "$pdf" .pdf)
      mkdir -p "$work/out/$name"
      pdftohtml -c -q -fmt jpg -zoom 1.38889 "$pdf" "$work/out/$name/page" >/dev/null 2>&1
    done ;;
  esac
  echo $(($(now_ms) - start))
}

median() { sort -n | awk '{ v[NR] = $1 } END { m = int((NR + 1) / 2); if (NR % 2) print v[m]; else print (v[m] + v[m + 1]) / 2 }'; }

for variant in lumora-1 lumora-2 pdftohtml; do
  run_variant "$variant" >/dev/null # warm-up
  : >"$work/$variant.txt"
  r=0
  while [ "$r" -lt "$rounds" ]; do
    run_variant "$variant" >>"$work/$variant.txt"
    r=$((r + 1))
  done
done
one=$(median <"$work/lumora-1.txt")
two=$(median <"$work/lumora-2.txt")
other=$(median <"$work/pdftohtml.txt")
printf '%-22s %8s\n' variant ms
printf '%-22s %8s\n' "lumora, one run" "$one" "lumora, two runs at once" "$two" "pdftohtml, $files runs" "$other"
awk -v a="$one" -v b="$other" -v n="$files" 'BEGIN { printf "one run against %d pdftohtml runs: %.2f\n", n, a / b }'
awk -v a="$one" -v b="$two" 'BEGIN { printf "throughput of two runs against one: %.2f\n", a / b }'

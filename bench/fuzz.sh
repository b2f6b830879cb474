#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs each for a bounded time, seeded with the test fixtures. Release flags: clang 14 fails
# on coroutines with debug information ("Cannot represent a difference across sections").
#   bench/fuzz.sh [seconds per target, default 60]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
./scripts/install-deps.sh
missing=()
for p in clang libclang-rt-14-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=(); [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++ \
  -DQUORVIA_FUZZ=ON -DBUILD_TESTING=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined" >/dev/null
cmake --build build-fuzz --target fuzz_enex fuzz_kakao fuzz_date fuzz_hwp fuzz_doc fuzz_word6 fuzz_xls fuzz_ppt \
  fuzz_rtf fuzz_hwp_preview fuzz_hwp_distribution fuzz_package fuzz_text_encoding

corpus=build-fuzz/corpus
mkdir -p "$corpus"/enex "$corpus"/kakao "$corpus"/date "$corpus"/hwp "$corpus"/doc "$corpus"/word6 "$corpus"/xls \
  "$corpus"/ppt "$corpus"/rtf "$corpus"/hwp_preview "$corpus"/hwp_distribution "$corpus"/package "$corpus"/text_encoding
cp tests/data/*.enex "$corpus"/enex/
cp tests/data/*.md "$corpus"/kakao/
# A whole file is the input after one even byte.
for f in tests/data/documents/*.hwp; do { printf '\0'; cat "$f"; } > "$corpus/hwp/$(basename "$f" | md5sum | cut -c1-8)"; done
for f in tests/data/documents/*.doc; do { printf '\0'; cat "$f"; } > "$corpus/doc/$(basename "$f" | md5sum | cut -c1-8)"; done
for kind in word6:Word95.doc xls:예산표.xls ppt:발표.ppt; do
  { printf '\0'; cat "tests/data/documents2/${kind#*:}"; } > "$corpus/${kind%%:*}/whole"
done
cp tests/data/documents2/*.rtf "$corpus"/rtf/
# A preview-bearing HWP, whole and cut where its body breaks.
cp tests/data/documents/distribution.hwp "$corpus"/hwp_preview/whole
head -c 49800 tests/data/documents/distribution.hwp > "$corpus"/hwp_preview/cut
# Distribution documents whole (an even byte first), and one ViewText stream as its key record
# begins it (an odd byte: 3 for a compressed one).
for f in tests/data/documents/distribution.hwp tests/data/documents2/hancom-distribution-guide.hwp; do
  { printf '\0'; cat "$f"; } > "$corpus/hwp_distribution/$(basename "$f" | md5sum | cut -c1-8)"
done
{ printf '\003\034\000\000\020'; head -c 1024 /dev/urandom; } > "$corpus"/hwp_distribution/stream
# Packages after the byte that picks their reader (0 DOCX, 1 HWPX, 2 XLSX, 3 PPTX, 4 ODF, 5 HWPML,
# 6 one part's XML, 7 the declared kind).
package_seed() { { printf "\\$(printf '%03o' "$1")"; cat "$2"; } > "$corpus/package/$1-$(basename "$2" | md5sum | cut -c1-8)"; }
for f in tests/data/documents/*.docx tests/data/documents2/*.docx; do package_seed 0 "$f"; done
for f in tests/data/documents/*.hwpx tests/data/documents2/*.hwp; do
  if [ "$(head -c 2 "$f")" = PK ]; then package_seed 1 "$f"; fi
done
for f in tests/data/documents2/*.xlsx; do package_seed 2 "$f"; done
for f in tests/data/documents2/*.pptx; do package_seed 3 "$f"; done
for f in tests/data/documents2/*.odt tests/data/documents2/*.ods tests/data/documents2/*.odp; do package_seed 4 "$f"; done
for f in tests/data/documents2/*.hml; do package_seed 5 "$f"; done
unzip -p tests/data/documents2/sdt_in_footnote.docx word/footnotes.xml > "$corpus"/package/part.xml
package_seed 6 "$corpus"/package/part.xml
rm "$corpus"/package/part.xml
package_seed 7 tests/data/documents2/unicode.odt
cp tests/data/documents2/*.txt "$corpus"/text_encoding/
printf '20230415T093012Z' > "$corpus"/date/enex
printf '2023-04-15 09:30:12.5+09:00' > "$corpus"/date/iso

# Only the summary lines are shown, but a crash, leak or timeout still fails the script: the
# fuzzer's own exit status is kept per target (PIPESTATUS), not grep's.
failed=()
for target in enex kakao date hwp doc word6 xls ppt rtf hwp_preview hwp_distribution package text_encoding; do
  echo "== fuzz_$target for ${seconds}s"
  set +e
  ./build-fuzz/bench/fuzz/fuzz_$target -max_total_time="$seconds" -rss_limit_mb=1024 -timeout=10 \
    -print_final_stats=1 -artifact_prefix="build-fuzz/crash-$target-" "$corpus/$target" 2>&1 \
    | grep -E 'stat::number_of_executed_units|stat::peak_rss_mb|ERROR|SUMMARY|Test unit written'
  status=${PIPESTATUS[0]}
  set -e
  if [ "$status" -ne 0 ]; then
    echo "== fuzz_$target failed (exit status $status)"
    failed+=("fuzz_$target")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "Failed fuzz targets: ${failed[*]}" >&2
  exit 1
fi

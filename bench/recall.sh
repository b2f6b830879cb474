#!/usr/bin/env bash
# Word recall of the document helper against reference tools that share no code with ours:
# for each sample, the share of a reference's words (letters and digits, NFC, case-folded, with
# their repeats) that `quorvia-extract --text` also gives. A file's figure is its lowest over its
# references; a reference that reads nothing (a password, a scan) gives no figure.
#   bench/recall.sh [--install] [--missing N] [folder...]
# Folders default to tests/data/documents and tests/data/documents2; others (more samples) are
# read only here. --install fetches the references with apt (not needed by any test):
# poppler-utils, mupdf-tools, pandoc, docx2txt, antiword, catdoc, libreoffice-{writer,calc,impress}.
set -uo pipefail
cd "$(dirname "$0")/.."
here=$PWD
extract="${QUORVIA_EXTRACT:-$here/build/quorvia-extract}"
score=(python3 "$here/bench/recall_words.py")
shown=8
folders=()
while [ $# -gt 0 ]; do
  case "$1" in
    --install)
      sudo=(); [ "$(id -u)" -eq 0 ] || sudo=(sudo)
      "${sudo[@]}" apt-get install -y -qq --no-install-recommends poppler-utils mupdf-tools pandoc docx2txt \
        antiword catdoc libreoffice-writer libreoffice-calc libreoffice-impress unzip >/dev/null || exit 1 ;;
    --missing) shown="$2"; shift ;;
    *) folders+=("$1") ;;
  esac
  shift
done
[ ${#folders[@]} -gt 0 ] || folders=(tests/data/documents tests/data/documents2)
[ -x "$extract" ] || { echo "no helper at $extract (build the quorvia-extract target)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/unmark.lua" <<'LUA'
function Superscript(e) return e.content end
function Subscript(e) return e.content end
LUA
lo=(soffice "-env:UserInstallation=file://$work/lo" --headless)
have() { command -v "$1" >/dev/null; }

# Each reference writes UTF-8 text to $2 from the sample $1; a failure leaves the file empty.
# pdftotext cuts text set at a slant (a watermark) into a word per letter or two: it leaves such
# text out, and mutool alone judges it.
ref_pdftotext() { pdftotext -nodiag -enc UTF-8 "$1" "$2" 2>/dev/null; }
ref_mutool() { mutool draw -q -F txt -o "$2" "$1" 2>/dev/null; }
# Pandoc's plain text marks super- and subscripts (x^(2)); the filter keeps their letters joined.
ref_pandoc() { pandoc -t plain --wrap=none --lua-filter="$work/unmark.lua" "$1" -o "$2" 2>/dev/null; }
ref_docx2txt() { docx2txt < "$1" > "$2" 2>/dev/null; }
ref_antiword() { antiword -w 0 -m UTF-8.txt "$1" > "$2" 2>/dev/null; }
ref_catdoc() { catdoc -w -d utf-8 "$1" > "$2" 2>/dev/null; }
ref_xls2csv() { xls2csv -d utf-8 "$1" > "$2" 2>/dev/null; }
ref_catppt() { catppt -d utf-8 "$1" > "$2" 2>/dev/null; }
lo_convert() { # sample, filter, output folder
  rm -rf "$3"; mkdir -p "$3"
  cp "$1" "$3/in.${1##*.}"
  (cd "$3" && timeout 120 "${lo[@]}" --convert-to "$2" --outdir out "in.${1##*.}" >/dev/null 2>&1)
}
ref_lo_text() { lo_convert "$1" 'txt:Text (encoded):UTF8' "$work/conv" && cat "$work"/conv/out/*.txt > "$2" 2>/dev/null; }
# Every sheet to its own file (the last token, -1).
ref_lo_csv() {
  lo_convert "$1" 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1' "$work/conv" &&
    cat "$work"/conv/out/*.csv > "$2" 2>/dev/null
}
ref_lo_pdf() { lo_convert "$1" pdf "$work/conv" && pdftotext -enc UTF-8 "$work"/conv/out/*.pdf "$2" 2>/dev/null; }
ref_hwpx_xml() {
  rm -rf "$work/zip"; mkdir -p "$work/zip"
  unzip -qq -o "$1" 'Contents/section*.xml' -d "$work/zip" 2>/dev/null
  local sections; sections=$(ls "$work"/zip/Contents/section*.xml 2>/dev/null | sort -V)
  [ -n "$sections" ] && "${score[@]}" --xml-text $sections > "$2" 2>/dev/null
}
ref_hml_xml() { "${score[@]}" --xml-text "$1" --under BODY > "$2" 2>/dev/null; }
ref_iconv() { # the encoding named by the sample's name, else its byte-order mark, else UTF-8
  local name enc; name=$(basename "$1" | tr '[:upper:]' '[:lower:]')
  case "$name" in
    *utf16le*) enc=UTF-16LE ;; *utf16be*) enc=UTF-16BE ;; *조합*|*johab*) enc=JOHAB ;;
    *cp949*|*euckr*|*euc-kr*) enc=CP949 ;;
    *) case "$(head -c 3 "$1" | od -An -tx1 | tr -d ' \n')" in
         fffe*) enc=UTF-16 ;; feff*) enc=UTF-16 ;; *) enc=UTF-8 ;; esac ;;
  esac
  iconv -f "$enc" -t UTF-8 "$1" > "$2" 2>/dev/null
}

# The kind by the first bytes, as the helper chooses its reader, then by the name.
kind_of() {
  local f="$1" ext="${1##*.}" magic
  ext=$(echo "$ext" | tr '[:upper:]' '[:lower:]')
  magic=$(head -c 8 "$f" | od -An -tx1 | tr -d ' \n')
  case "$magic" in
    504b0304*)
      if unzip -l "$f" 2>/dev/null | grep -q 'Contents/section0.xml'; then echo hwpx; return; fi ;;
    d0cf11e0a1b11ae1)
      [ "$ext" = hwp ] && { echo hwp; return; } ;;
  esac
  echo "$ext"
}
refs_for() { # kind, sample
  case "$1" in
    pdf) echo mutool pdftotext ;;
    docx) echo pandoc docx2txt lo_text ;;
    doc) echo antiword catdoc lo_text ;;
    odt) echo pandoc lo_text ;;
    fodt) echo lo_text ;;
    # Pandoc reads RTF's 8-bit text as Windows-1252 whatever its \ansicpg says.
    rtf) if grep -q '\\ansicpg' "$2" && ! grep -q '\\ansicpg1252' "$2"; then echo lo_text; else echo pandoc lo_text; fi ;;
    xls) echo xls2csv lo_csv ;;
    xlsx|ods|fods) echo lo_csv ;;
    ppt) echo catppt lo_pdf ;;
    pptx|odp|fodp) echo lo_pdf ;;
    hwpx) echo hwpx_xml ;;
    hml) echo hml_xml ;;
    txt|md) echo iconv ;;
  esac
}
tool_of() {
  case "$1" in lo_*) echo soffice ;; hwpx_xml|hml_xml) echo python3 ;; *) echo "$1" ;; esac
}

declare -A kind_min kind_files
printf '%-52s %-5s %-7s %s\n' file kind recall 'by reference (recall/words; missed words of the lowest)'
for folder in "${folders[@]}"; do
  while IFS= read -r -d '' f; do
    case "$f" in */SOURCES.md) continue ;; esac
    name="${f#"$folder"/}"
    kind=$(kind_of "$f")
    case "$kind" in
      fodt|fods|fodp)
        printf '%-52s %-5s %-7s %s\n' "$name" "$kind" - 'flat OpenDocument: not a kind we read (the source of other samples)'
        continue ;;
    esac
    refs=$(refs_for "$kind" "$f")
    if [ -z "$refs" ]; then
      printf '%-52s %-5s %-7s %s\n' "$name" "$kind" - 'no reference tool'
      continue
    fi
    ours="$work/ours.txt"
    if ! "$extract" --text "$f" > "$ours" 2> "$work/ours.err"; then
      reason=$(head -c 120 "$work/ours.err" | tr '\n' ' ')
      : > "$ours"
    else
      reason=""
    fi
    low="" detail="" missed=""
    for r in $refs; do
      if ! have "$(tool_of "$r")"; then detail+="$r: not installed; "; continue; fi
      : > "$work/ref.txt"
      "ref_$r" "$f" "$work/ref.txt"
      read -r recall words miss < <("${score[@]}" "$ours" "$work/ref.txt" --missing "$shown")
      if [ "${words:-0}" -eq 0 ]; then detail+="$r: read nothing; "; continue; fi
      detail+="$r $recall/$words; "
      if [ -z "$low" ] || awk "BEGIN{exit !($recall < $low)}"; then low=$recall; missed="$miss"; fi
    done
    [ -n "$reason" ] && detail+="ours: $reason; "
    [ -n "$missed" ] && detail+="missed: $missed"
    printf '%-52s %-5s %-7s %s\n' "$name" "$kind" "${low:--}" "$detail"
    if [ -n "$low" ]; then
      kind_files[$kind]=$(( ${kind_files[$kind]:-0} + 1 ))
      if [ -z "${kind_min[$kind]:-}" ] || awk "BEGIN{exit !($low < ${kind_min[$kind]})}"; then kind_min[$kind]=$low; fi
    fi
  done < <(find "$folder" -type f -print0 | sort -z)
done
echo
printf '%-6s %-6s %s\n' kind files 'lowest recall'
for k in $(printf '%s\n' "${!kind_min[@]}" | sort); do
  printf '%-6s %-6s %s\n' "$k" "${kind_files[$k]}" "${kind_min[$k]}"
done

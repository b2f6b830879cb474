#!/usr/bin/env python3
"""Word recall of one extraction against a reference's: the share of the reference's words
(runs of letters and digits, NFC, case-folded, counted with their repeats) found in ours.
  recall_words.py OURS REFERENCE [--missing N]
prints the recall, the reference's word count and up to N missing words (most missed first);
  recall_words.py --xml-text FILE... [--under TAG]
prints the text of XML files (entities decoded, a line after each paragraph), from the
element TAG on if given, pictures' comments left out: the reference for HWPX sections and HWPML."""
import collections, re, sys, unicodedata
import xml.etree.ElementTree as ET

def local(tag):
    return tag.rsplit("}", 1)[-1] if isinstance(tag, str) else ""

def xml_text(paths, under):
    out = []
    def walk(e):
        # Hangul's comment beneath a picture (its file's name and size) is not shown.
        if local(e.tag) == "shapeComment":
            return
        if e.text:
            out.append(e.text)
        for c in e:
            walk(c)
            if c.tail:
                out.append(c.tail)
        if local(e.tag) in ("p", "P"):
            out.append("\n")
    for path in paths:
        root = ET.parse(path).getroot()
        starts = [e for e in root.iter() if local(e.tag) == under] if under else [root]
        for e in starts:
            walk(e)
    sys.stdout.write("".join(out))

def words(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        text = unicodedata.normalize("NFC", f.read()).casefold()
    return collections.Counter(re.findall(r"[^\W_]+", text))

def main():
    if sys.argv[1] == "--xml-text":
        args = sys.argv[2:]
        under = None
        if "--under" in args:
            i = args.index("--under")
            under = args[i + 1]
            del args[i:i + 2]
        return xml_text(args, under)
    ours, ref = words(sys.argv[1]), words(sys.argv[2])
    shown = int(sys.argv[4]) if len(sys.argv) > 4 and sys.argv[3] == "--missing" else 8
    total = sum(ref.values())
    found = sum(min(n, ours[w]) for w, n in ref.items())
    missing = sorted(((n - ours[w], w) for w, n in ref.items() if ours[w] < n), reverse=True)
    recall = found / total if total else 1.0
    print(f"{recall:.3f}\t{total}\t" + " ".join(f"{w}×{n}" if n > 1 else w for n, w in missing[:shown]))

main()

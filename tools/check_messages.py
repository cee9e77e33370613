#!/usr/bin/env python3
"""Checks the installation's message catalogue against the sources.

  check_messages.py SRC_DIR CATALOGUE

Fails (exit status 1) when
  - a catalogue message number that the code writes with wrtmsg(N, ...) is
    not defined in the catalogue, or
  - the catalogue itself is malformed: anything but NUMBER TYPE "TEXT"
    entries, a number outside 1..1000, an unknown type word, numbers not in
    increasing order (so also a number given twice), or more than 128,000
    characters of text.

Sources are read as C++: comments, string and character literals (raw
strings too) are skipped, and a call may be split over several lines.
Calls whose number is not an integer literal cannot be checked; they are
listed as notes.
"""
import os
import re
import sys

MAXMSG = 1000
MAXCHR = 128000
TYPE_WORDS = {w.lower(): w for w in (
    "Output", "Note", "Warning", "ZeroDivisionError", "IOError", "MemoryError",
    "EOFError", "TypeError", "NotImplementedError", "IndexError", "ValueError",
    "FileFormatError", "OverflowError", "KorvanelError")}


# ---- sources -----------------------------------------------------------

def word_before(text, i):
    """The run of identifier and number characters that ends just before i."""
    k = i
    while k > 0 and (text[k - 1].isalnum() or text[k - 1] in "_'."):
        k -= 1
    return text[k:i]


def is_raw_string_start(text, i):
    """True when the quote at i opens a raw string (R"..., u8R"..., LR"...)."""
    return word_before(text, i) in ("R", "u8R", "uR", "UR", "LR")


def is_digit_separator(text, i):
    """True when the quote at i separates the digits of a number (1'000)."""
    w = word_before(text, i)
    return bool(w) and w[0].isdigit()


def strip_cpp(text):
    """Blanks out comments and string/character literals, keeping every line
    feed so that offsets still give the right line numbers."""
    out = []
    i, n = 0, len(text)

    def blank(s):
        return "".join(c if c == "\n" else " " for c in s)

    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(blank(text[i:j]))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(blank(text[i:j]))
            i = j
        elif c == '"' and is_raw_string_start(text, i):
            k = text.find("(", i)
            delim = text[i + 1:k] if k >= 0 else ""
            end = text.find(")" + delim + '"', k) if k >= 0 else -1
            j = n if end < 0 else end + len(delim) + 2
            out.append(blank(text[i:j]))
            i = j
        elif c == "'" and is_digit_separator(text, i):
            out.append(c)
            i += 1
        elif c == '"' or c == "'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(blank(text[i:j]))
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


CALL = re.compile(r"\bwrtmsg\s*\(")
INT_LITERAL = re.compile(r"^(0[xX][0-9A-Fa-f']+|0[0-7']*|[1-9][0-9']*)[uUlL]*$")


def first_argument(code, i):
    """The first argument of the call whose "(" ends just before i."""
    depth, j = 0, i
    while j < len(code):
        c = code[j]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            if depth == 0:
                break
            depth -= 1
        elif c == "," and depth == 0:
            break
        j += 1
    return " ".join(code[i:j].split())


def literal_value(s):
    m = INT_LITERAL.match(s)
    if not m:
        return None
    digits = m.group(1).replace("'", "")
    if digits[:2].lower() == "0x":
        return int(digits, 16)
    if len(digits) > 1 and digits[0] == "0":
        return int(digits, 8)
    return int(digits)


def scan_sources(src):
    """Returns ({number: first place}, [places of calls without a literal number])."""
    used, unresolved = {}, []
    for root, dirs, files in os.walk(src):
        dirs.sort()
        for f in sorted(files):
            if not f.endswith((".cpp", ".h", ".hpp", ".cc")):
                continue
            path = os.path.join(root, f)
            with open(path, encoding="utf-8", errors="replace") as fh:
                code = strip_cpp(fh.read())
            for m in CALL.finditer(code):
                arg = first_argument(code, m.end())
                place = f"{path}:{code.count(chr(10), 0, m.start()) + 1}"
                # The declaration and definition of the writer itself.
                if re.match(r"^(const\s+)?int\b", arg):
                    continue
                value = literal_value(arg)
                if value is None:
                    unresolved.append((place, arg))
                else:
                    used.setdefault(value, place)
    return used, unresolved


# ---- catalogue -----------------------------------------------------------

class CatalogueError(Exception):
    pass


def tokens(text):
    """The tokens of messages.lib as the library's reader sees them:
    (kind, value, line) with kind 'int', 'word', 'string' or 'other'.
    Blanks, tabs and line feeds separate tokens; '#' starts a comment to the
    end of the line; /* */ comments are skipped."""
    i, n, line = 0, len(text), 1
    escapes = {"n": "\n", "t": "\t", "r": "\r", "b": "\b", "f": "\f", "\\": "\\", '"': '"'}
    while i < n:
        c = text[i]
        if c in " \t\n":
            line += c == "\n"
            i += 1
        elif c == "#":
            while i < n and text[i] != "\n":
                i += 1
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            if j < 0:
                raise CatalogueError(f"{line}: unterminated comment")
            line += text.count("\n", i, j)
            i = j + 2
        elif c == "'":
            j = text.find("'", i + 1)
            if j < 0:
                raise CatalogueError(f"{line}: unterminated string")
            yield "string", text[i + 1:j], line
            line += text.count("\n", i, j)
            i = j + 1
        elif c == '"':
            j, s, start = i + 1, [], line
            while j < n and text[j] != '"':
                if text[j] == "\\" and j + 1 < n:
                    e = text[j + 1]
                    if e in "01234567":
                        k = j + 1
                        while k < n and k < j + 4 and text[k] in "01234567":
                            k += 1
                        s.append(chr(int(text[j + 1:k], 8) & 0xFF))
                        j = k
                        continue
                    s.append(escapes.get(e, e))
                    line += e == "\n"
                    j += 2
                else:
                    line += text[j] == "\n"
                    s.append(text[j])
                    j += 1
            if j >= n:
                raise CatalogueError(f"{start}: unterminated string")
            yield "string", "".join(s), start
            i = j + 1
        elif c.isdigit():
            m = re.match(r"0[xX][0-9A-Fa-f]+|[0-9]+(\.[0-9]*)?([eE][-+]?[0-9]+)?", text[i:])
            word = m.group(0)
            if m.group(1) is not None or m.group(2) is not None:
                yield "other", word, line
            elif word[:2].lower() == "0x":
                yield "int", int(word, 16), line
            elif len(word) > 1 and word[0] == "0":
                if not re.fullmatch(r"[0-7]+", word):
                    yield "other", word, line
                else:
                    yield "int", int(word, 8), line
            else:
                yield "int", int(word), line
            i += len(word)
        elif c.isalpha() or c == "_":
            m = re.match(r"[A-Za-z_][A-Za-z_0-9]*", text[i:])
            yield "word", m.group(0), line
            i += len(m.group(0))
        else:
            yield "other", c, line
            i += 1


def parse_catalogue(path):
    """Returns [(number, type word, text, line)] in file order, or raises
    CatalogueError with the first fault."""
    with open(path, encoding="utf-8", errors="surrogateescape", newline="") as fh:
        text = fh.read()
    entries, toks = [], tokens(text)
    for kind, value, line in toks:
        if kind != "int":
            raise CatalogueError(f"{line}: a message number was expected, not {value!r}")
        number = value
        kind, word, tline = next(toks, ("end", "end of file", line))
        if kind != "word" or word.lower() not in TYPE_WORDS:
            raise CatalogueError(f"{tline}: message {number}: a message type was expected, not {word!r}")
        kind, msg, sline = next(toks, ("end", "end of file", tline))
        if kind != "string":
            raise CatalogueError(f"{sline}: message {number}: a quoted text was expected, not {msg!r}")
        entries.append((number, TYPE_WORDS[word.lower()], msg.split("\0", 1)[0], line))
    return entries


def check_catalogue(entries):
    """The faults of a parsed catalogue, as texts."""
    faults, last, nchr = [], 0, 0
    for number, _, msg, line in entries:
        if not 1 <= number <= MAXMSG:
            faults.append(f"{line}: message number {number} is outside 1..{MAXMSG}")
        elif number <= last:
            faults.append(f"{line}: message {number} is not in increasing number order (after {last})")
        last = max(last, number)
        nchr += len(msg.encode("utf-8", errors="surrogateescape"))
    if nchr > MAXCHR:
        faults.append(f"the texts hold {nchr} characters, more than {MAXCHR}")
    return faults


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    src, catalogue = argv[1], argv[2]
    used, unresolved = scan_sources(src)
    try:
        entries = parse_catalogue(catalogue)
    except CatalogueError as e:
        print(f"{catalogue}:{e}")
        return 1
    faults = [f"{catalogue}:{f}" for f in check_catalogue(entries)]
    defined = {e[0] for e in entries}
    for n in sorted(n for n in used if n not in defined):
        faults.append(f"message {n} used at {used[n]} is not in {catalogue}")
    for place, arg in unresolved:
        print(f"note: {place}: wrtmsg with message number {arg!r} cannot be checked")
    for f in faults:
        print(f)
    print(f"{len(used)} message numbers used, {len(defined)} defined")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

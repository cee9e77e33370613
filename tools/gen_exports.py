#!/usr/bin/env python3
"""Generates the exported functions of the entry-routine layer.

Each exported function kor_X is a thin boundary function: it takes the front
end's arguments by value and calls its entry routine kor_X_f once, passing
scalars by address, handles, arrays and output locations unchanged, and the
lengths of its texts last (strlen, 0 for NULL, or a block's element length);
it returns what the entry routine returns. An exception that reaches it (a
failed allocation) goes to the handler memory_failure::caught, which sets the
error flag and writes the message; the function then returns 0 or NULL.
Before the call every object handle is checked: a NULL one is refused with a
message that names it (io_routines::handle_given) and the error flag, and
the function returns 0 or NULL without calling its entry routine; a handle
marked "handle?" may be NULL and goes to the entry routine unchecked (a
destructor's, which frees nothing then).

From one table of signatures (src/exported/exports.tbl) it writes
  src/exported/exports_gen.cpp     the exported functions
  src/api/entry_routines_gen.h     the declarations of the entry routines
  include/korvanel.h               the public prototypes, between the markers
                                   of its generated section
and from the index of every exported function (src/exported/
exported_functions.tbl, one line per function, in name order:
"NAME built TEXT", "NAME extra TEXT | WHY" or "NAME left-out WHY") the
one-line comment "/** TEXT */" above the declaration of every built or
extra function in include/korvanel.h, the generated ones and those written
by hand alike.

Usage:
  gen_exports.py [--root DIR]           rewrite the committed files
  gen_exports.py --check [--root DIR]   regenerate into a temporary directory
                                        and fail when the committed files differ
  gen_exports.py --table T --cpp C --decl D --header H [--header-out O]
                 [--public-include NAME] [--entry-include NAME] [--guard-include NAME]
                 [--handle-include NAME]
                                        generate from another table

Table format: "#" starts a comment; each function is
    RETURN NAME(KIND PARAM, KIND PARAM, ...)
and may run over several lines. RETURN is void, int, float, handle or
string. KIND is one of
    handle                   object handle (void *), passed on unchanged;
                             NULL is refused before the call
    handle?                  object handle that may be NULL (the entry
                             routine takes NULL itself), passed on unchecked
    value                    the front end's opaque value (void *) of a
                             constructor, passed by the address of its copy
    int  float  double       scalars by value, passed by the address of a copy
                             (a double through an 8-byte aligned copy)
    int[] float[] double[] uchar[]
                             arrays (pointer to the first element), passed
                             unchanged; with "const" in front, read-only
    text                     const char *, NULL allowed; trailing length
                             strlen or 0
    textblock                equal-length texts end to end (const char *),
                             followed in the exported function by the int
                             element length PARAM_len; trailing length: that
                             element length
    int* float* double* handle* string* intarray* floatarray*
                             output locations, passed unchanged (the
                             array kinds receive a new array, int ** and
                             float **, that the caller frees)
    ierr                     the error flag (int *), last where present;
                             the entry routine receives it as int &
"""
import argparse
import difflib
import os
import re
import sys
import tempfile

# Entry routines whose names are not simply the exported name with _f.
SHORT_ENTRY_NAMES = {
    "kor_alignment_check_structures": "kor_aln_check_structures_f",
    "kor_restraints_remove_unpicked": "kor_rsr_remove_unpicked_f",
    "kor_restraints_unpick_redundant": "kor_rsr_unpick_redundant_f",
    "kor_energy_data_density_set": "kor_edata_density_set_f",
    "kor_energy_data_density_unset": "kor_edata_density_unset_f",
    "kor_state_optimizer_energy_only": "kor_stateopt_energy_only_f",
}

RETURNS = {"void": "void", "int": "int", "float": "float", "handle": "void *", "string": "char *"}

ELEMENTS = {"int": "int", "float": "float", "double": "double", "uchar": "unsigned char"}
OUTPUTS = {"int": "int *", "float": "float *", "double": "double *", "handle": "void **", "string": "char **",
           "intarray": "int **", "floatarray": "float **"}

KEYWORDS = set("""alignas alignof and asm auto bool break case catch char char8_t char16_t
char32_t class const consteval constexpr constinit const_cast continue co_await co_return
co_yield decltype default delete do double dynamic_cast else enum explicit export extern
false float for friend goto if inline int long mutable namespace new noexcept not nullptr
operator or private protected public register reinterpret_cast requires return short signed
sizeof static static_assert static_cast struct switch template this thread_local throw true
try typedef typeid typename union unsigned using virtual void volatile wchar_t while""".split())

BEGIN_MARK = "/* BEGIN GENERATED EXPORTS"
END_MARK = "/* END GENERATED EXPORTS */"

IDENT = re.compile(r"[A-Za-z_][A-Za-z0-9_]*$")


class TableError(Exception):
    pass


INDEX_STATES = ("built", "extra", "left-out")
# The states of functions the library exports.
EXPORTED_STATES = ("built", "extra")


class IndexEntry(tuple):
    """One line of the index: its state, the text of the header's comment
    (built and extra functions) and the reason (extra: why a front end
    needs it; left-out: why it is left out)."""

    def __new__(cls, state, text, why):
        return super().__new__(cls, (state, text, why))

    state = property(lambda self: self[0])
    text = property(lambda self: self[1])
    why = property(lambda self: self[2])


def parse_index(text, label="exported_functions.tbl"):
    """The index of exported functions: {name: IndexEntry}, in file order.
    Lines are "NAME STATE TEXT" in name order, each name once; the TEXT of
    an extra function is "WHAT IT DOES | WHY A FRONT END NEEDS IT". "#"
    lines and blank lines are comments."""
    entries, last = {}, None
    for n, line in enumerate(text.split("\n"), 1):
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        parts = line.split(None, 2)
        if len(parts) < 3:
            raise TableError(f"{label}:{n}: expected NAME STATE TEXT: {line!r}")
        name, state, what = parts
        if not re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*", name):
            raise TableError(f"{label}:{n}: {name!r} is not a function name")
        if state not in INDEX_STATES:
            raise TableError(f"{label}:{n}: {name}: state {state!r} is not one of {', '.join(INDEX_STATES)}")
        if "*/" in what:
            raise TableError(f"{label}:{n}: {name}: the text may not hold */")
        if name in entries:
            raise TableError(f"{label}:{n}: {name} is listed twice")
        if last is not None and name < last:
            raise TableError(f"{label}:{n}: {name} is out of name order (after {last})")
        what = what.strip()
        if state == "extra":
            does, sep, why = (s.strip() for s in what.partition(" | "))
            if not sep or not does or not why:
                raise TableError(f"{label}:{n}: {name}: an extra function needs its text and, after \" | \", "
                                 "why a front end needs it")
            entries[name] = IndexEntry(state, does, why)
        elif state == "built":
            entries[name] = IndexEntry(state, what, "")
        else:
            entries[name] = IndexEntry(state, "", what)
        last = name
    return entries


def comment_line(text):
    return f"/** {text} */"


DECLARED = re.compile(r"^KOR_API\s[^;(]*?\b([A-Za-z_][A-Za-z0-9_]*)\s*\(")


def annotate_header(text, index, header_name):
    """The header with the one-line comment of the index above the
    declaration of every function it declares; a declaration of a function
    the index does not mark built or extra is an error."""
    lines = text.split("\n")
    out = []
    for line in lines:
        m = DECLARED.match(line)
        if m:
            name = m.group(1)
            entry = index.get(name)
            if entry is None:
                raise TableError(f"{header_name} declares {name}, which exported_functions.tbl does not list: "
                                 "add its line (NAME built TEXT)")
            if entry.state not in EXPORTED_STATES:
                raise TableError(f"{header_name} declares {name}, which exported_functions.tbl marks "
                                 f"{entry.state}: mark it built, with its one-line description")
            if out and out[-1].startswith("/** ") and out[-1].endswith(" */"):
                out.pop()
            out.append(comment_line(entry.text))
        out.append(line)
    return "\n".join(out)


class Param:
    """One parameter of the table: its kind and how it crosses."""

    def __init__(self, kind, name, line):
        self.kind, self.name = kind, name
        self.nullable = kind == "handle?"
        if self.nullable:
            kind = "handle"
        self.const = kind.startswith("const ")
        base = kind[6:].strip() if self.const else kind
        if base.endswith("[]") and base[:-2] in ELEMENTS:
            self.role, elem = "array", ELEMENTS[base[:-2]]
            self.ctype = ("const " if self.const else "") + elem + " *"
        elif self.const:
            raise TableError(f"line {line}: 'const' is only for arrays: {kind!r}")
        elif base.endswith("*") and base[:-1] in OUTPUTS:
            self.role, self.ctype = "out", OUTPUTS[base[:-1]]
        elif base in ("handle", "value"):
            self.role, self.ctype = base, "void *"
        elif base in ("int", "float", "double"):
            self.role, self.ctype = "scalar", base
        elif base == "text":
            self.role, self.ctype = "text", "const char *"
        elif base == "textblock":
            self.role, self.ctype = "block", "const char *"
        elif base == "ierr":
            self.role, self.ctype = "ierr", "int *"
        else:
            raise TableError(f"line {line}: unknown kind {kind!r} of parameter {name!r}")

    def public(self):
        """The parameters of the exported function (a block brings its length)."""
        out = [decl(self.ctype, self.name)]
        if self.role == "block":
            out.append(decl("int", self.length_name()))
        return out

    def entry_type(self):
        """The parameter's type in the entry routine."""
        if self.role == "scalar":
            return f"const {self.ctype}&"
        if self.role == "value":
            return "void* const&"
        if self.role == "ierr":
            return "int&"
        return self.ctype.replace(" *", "*")

    def argument(self):
        """The leading argument that the exported function passes."""
        if self.role == "ierr":
            return f"{self.name} ? *{self.name} : {self.name}_unused"
        if self.role == "scalar" and self.ctype == "double":
            return self.copy_name()
        return self.name

    def trailing(self):
        """The trailing length, for texts and blocks."""
        if self.role == "text":
            return f"{self.name} ? static_cast<int>(std::strlen({self.name})) : 0"
        if self.role == "block":
            return self.length_name()
        return None

    def length_name(self):
        return self.name + "_len"

    def copy_name(self):
        return self.name + "_copy"


class Function:
    def __init__(self, ret, name, params, line):
        self.ret, self.name, self.params, self.line = ret, name, params, line
        self.entry = SHORT_ENTRY_NAMES.get(name, name + "_f")


def decl(ctype, name):
    return ctype + name if ctype.endswith("*") else f"{ctype} {name}"


def parse_table(text):
    """The functions of a table, in table order."""
    lines = text.split("\n")
    code = "\n".join(l.split("#", 1)[0] for l in lines)
    functions, names, pos = [], set(), 0
    pattern = re.compile(r"\s*(\w+)\s+(\w+)\s*\(([^()]*)\)", re.S)
    while True:
        rest = code[pos:]
        if not rest.strip():
            break
        m = pattern.match(code, pos)
        line = code.count("\n", 0, pos + len(rest) - len(rest.lstrip())) + 1
        if not m:
            raise TableError(f"line {line}: expected RETURN NAME(PARAMS): {rest.strip().splitlines()[0]!r}")
        ret, name, body = m.group(1), m.group(2), m.group(3)
        pos = m.end()
        if ret not in RETURNS:
            raise TableError(f"line {line}: unknown return kind {ret!r} of {name}")
        if not name.startswith("kor_") or not IDENT.match(name):
            raise TableError(f"line {line}: {name!r} is not a kor_ name")
        if name in names:
            raise TableError(f"line {line}: {name} is listed twice")
        names.add(name)
        params, seen = [], set()
        items = [p.strip() for p in body.split(",")] if body.strip() else []
        for item in items:
            pm = re.fullmatch(r"(const\s+)?(\w+)(?:\s*(\[\]|\*|\?)\s*|\s+)(\w+)", item)
            if not pm:
                raise TableError(f"line {line}: {name}: cannot read parameter {item!r}")
            kind = ("const " if pm.group(1) else "") + pm.group(2) + (pm.group(3) or "")
            pname = pm.group(4)
            if pname in KEYWORDS or not IDENT.match(pname):
                raise TableError(f"line {line}: {name}: {pname!r} cannot name a parameter")
            p = Param(kind, pname, line)
            for n in [pname] + ([p.length_name()] if p.role == "block" else []) + \
                     ([p.copy_name()] if p.role == "scalar" and p.ctype == "double" else []):
                if n in seen:
                    raise TableError(f"line {line}: {name}: parameter name {n!r} is used twice")
                seen.add(n)
            params.append(p)
        ierrs = [i for i, p in enumerate(params) if p.role == "ierr"]
        if len(ierrs) > 1 or (ierrs and ierrs[0] != len(params) - 1):
            raise TableError(f"line {line}: {name}: the error flag must be the one last parameter")
        functions.append(Function(ret, name, params, line))
    entries = {}
    for f in functions:
        if f.entry in entries:
            raise TableError(f"line {f.line}: {f.name} and {entries[f.entry]} share the entry routine {f.entry}")
        entries[f.entry] = f.name
    return functions


def wrap(head, items, tail, width=100):
    """head + items joined by ", " + tail, broken into lines of at most
    width columns, continuation lines indented under the first item."""
    indent = " " * len(head)
    lines, cur = [], head
    for i, item in enumerate(items):
        piece = item + ("," if i < len(items) - 1 else tail)
        if cur != head and len(cur) + 1 + len(piece) > width:
            lines.append(cur.rstrip())
            cur = indent + piece
        else:
            cur += ("" if cur == head else " ") + piece
    if not items:
        cur += tail
    lines.append(cur)
    return "\n".join(lines)


def public_prototype(f):
    params = [d for p in f.params for d in p.public()] or ["void"]
    return wrap(f"KOR_API {decl(RETURNS[f.ret], f.name)}(", params, ");")


def entry_declaration(f):
    ret = RETURNS[f.ret].replace(" *", "*")
    params = [f"{p.entry_type()} {p.name}" for p in f.params]
    params += [f"int {p.name}_len" for p in f.params if p.role in ("text", "block")]
    return wrap(f"{ret} {f.entry}(", params, ");")


def definition(f):
    params = [d for p in f.params for d in p.public()] or ["void"]
    out = [wrap(f"{decl(RETURNS[f.ret], f.name)}(", params, ") {")]
    for p in f.params:
        if p.role == "scalar" and p.ctype == "double":
            out.append(f"  alignas(8) const double {p.copy_name()} = {p.name};")
        if p.role == "ierr":
            out.append(f"  int {p.name}_unused = 0;")
    args = [p.argument() for p in f.params] + [t for t in (p.trailing() for p in f.params) if t]
    call = "return " if f.ret != "void" else ""
    flag = next((p.name for p in f.params if p.role == "ierr"), "nullptr")
    out.append("  try {")
    fallback = f" {FALLBACKS[f.ret]}" if f.ret != "void" else ""
    for p in f.params:
        if p.role == "handle" and not p.nullable:
            out.append(f'    if (!{HANDLE_CHECK}({p.name}, "{f.name}", "{p.name}", {flag})) return{fallback};')
    out.append(wrap(f"    {call}{f.entry}(", args, ");"))
    out.append("  } catch (...) {")
    out.append(f'    {GUARD}("{f.name}", {flag});')
    out.append("  }")
    if f.ret != "void":
        out.append(f"  return {FALLBACKS[f.ret]};")
    out.append("}")
    return "\n".join(out)


# The handler of an exception that reaches an exported function (a failed
# allocation: the error flag and one message), and what a function then returns.
GUARD = "memory_failure::caught"
GUARD_INCLUDE = "routines/text/memory_failure.h"
# The refusal of a NULL object handle (the message and the error flag).
HANDLE_CHECK = "io_routines::handle_given"
HANDLE_CHECK_INCLUDE = "common/io_routines.h"
FALLBACKS = {"int": "0", "float": "0.0f", "handle": "nullptr", "string": "nullptr"}


GENERATED = "Generated by tools/gen_exports.py from {table}; do not edit."


def render_cpp(functions, table, public_include, entry_include, guard_include, handle_include):
    out = [f"// {GENERATED.format(table=table)}",
           "// The exported functions of the entry-routine layer: each passes its arguments",
           "// to its entry routine, scalars by address and the lengths of its texts last,",
           "// and returns what the entry routine returns. A null error flag is replaced by",
           "// a scratch one: the error then reaches the caller through the slot only.",
           "// An allocation that fails below gives the error flag and one message,",
           "// never the end of the process. A NULL object handle is refused with a",
           "// message and the error flag before the entry routine is called.",
           "#include <cstring>",
           "",
           f'#include "{public_include}"',
           f'#include "{entry_include}"',
           *([f'#include "{handle_include}"'] if handle_include != guard_include else []),
           f'#include "{guard_include}"',
           "",
           'extern "C" {',
           ""]
    for f in functions:
        out += [definition(f), ""]
    out.append('}  // extern "C"')
    return "\n".join(out) + "\n"


def render_decl(functions, table):
    out = [f"// {GENERATED.format(table=table)}",
           "// The entry routines behind the exported functions: scalars by reference, the",
           "// error flag as int&, texts as characters with their lengths after all other",
           "// arguments.",
           "#pragma once",
           ""]
    for f in functions:
        out.append(entry_declaration(f))
    return "\n".join(out) + "\n"


def render_header(text, functions, table, header_name):
    b, e = text.find(BEGIN_MARK), text.find(END_MARK)
    if b < 0 or e < b:
        raise TableError(f"{header_name}: the markers of the generated section are missing")
    b_end = text.index("\n", b) + 1
    body = "".join(public_prototype(f) + "\n" for f in functions)
    return text[:b_end] + body + text[e:]


def generate(table_path, table_label, header_in, public_include, entry_include, index_path=None,
             guard_include=GUARD_INCLUDE, handle_include=HANDLE_CHECK_INCLUDE):
    with open(table_path, encoding="utf-8") as fh:
        functions = parse_table(fh.read())
    with open(header_in, encoding="utf-8") as fh:
        header = fh.read()
    header = render_header(header, functions, table_label, header_in)
    if index_path:
        with open(index_path, encoding="utf-8") as fh:
            index = parse_index(fh.read())
        header = annotate_header(header, index, header_in)
    return (render_cpp(functions, table_label, public_include, entry_include, guard_include, handle_include),
            render_decl(functions, table_label), header)


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as fh:
            if fh.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(path, "w", encoding="utf-8") as fh:
        fh.write(text)


COMMITTED = ("src/exported/exports_gen.cpp", "src/api/entry_routines_gen.h", "include/korvanel.h")
INDEX = "src/exported/exported_functions.tbl"


def main(argv):
    ap = argparse.ArgumentParser(description="Generates the exported functions of the entry-routine layer.")
    ap.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    ap.add_argument("--check", action="store_true")
    ap.add_argument("--table")
    ap.add_argument("--cpp")
    ap.add_argument("--decl")
    ap.add_argument("--header")
    ap.add_argument("--header-out")
    ap.add_argument("--public-include", default="korvanel.h")
    ap.add_argument("--entry-include", default="api/entry_routines_gen.h")
    ap.add_argument("--guard-include", default=GUARD_INCLUDE)
    ap.add_argument("--handle-include", default=HANDLE_CHECK_INCLUDE)
    a = ap.parse_args(argv[1:])
    try:
        if a.table:
            if a.check or not (a.cpp and a.decl and a.header):
                ap.error("--table needs --cpp, --decl and --header, and no --check")
            outs = generate(a.table, os.path.basename(a.table), a.header, a.public_include, a.entry_include,
                            guard_include=a.guard_include, handle_include=a.handle_include)
            for path, text in zip((a.cpp, a.decl, a.header_out or a.header), outs):
                write_if_changed(path, text)
            return 0
        root = os.path.abspath(a.root)
        outs = generate(os.path.join(root, "src/exported/exports.tbl"), "src/exported/exports.tbl",
                        os.path.join(root, "include/korvanel.h"), a.public_include, a.entry_include,
                        os.path.join(root, INDEX), a.guard_include, a.handle_include)
    except (TableError, OSError) as e:
        print(f"gen_exports.py: {e}", file=sys.stderr)
        return 1
    if not a.check:
        for rel, text in zip(COMMITTED, outs):
            write_if_changed(os.path.join(root, rel), text)
        return 0
    stale = 0
    with tempfile.TemporaryDirectory() as tmp:
        for rel, text in zip(COMMITTED, outs):
            fresh = os.path.join(tmp, os.path.basename(rel))
            with open(fresh, "w", encoding="utf-8") as fh:
                fh.write(text)
            try:
                with open(os.path.join(root, rel), encoding="utf-8") as fh:
                    committed = fh.read()
            except FileNotFoundError:
                committed = ""
            if committed != text:
                stale += 1
                sys.stdout.writelines(difflib.unified_diff(
                    committed.splitlines(True), text.splitlines(True), rel + " (committed)", rel + " (generated)"))
    if stale:
        print(f"{stale} generated file(s) out of date: run tools/gen_exports.py and commit the result")
        return 1
    print("generated exports are up to date")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

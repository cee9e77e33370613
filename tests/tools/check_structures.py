#!/usr/bin/env python3
"""Checks the structure-file reader and writers against independent readers.

gemmi reads every file; the reader's rules (first model, the io switches for
hetero atoms, waters and hydrogens, the first alternate location of each
residue, MSE/MEX/ABU renamed, pseudo atoms Q* and UNK dropped, a new residue
at every change of number, name or chain, a new chain at every change of
chain identifier and at a TER record before an ATOM record) are applied to
gemmi's atoms here, and the atom, residue and chain counts that result must
equal those that kor_model_read reports (structure_tool counts). Then, for a
sample of the files, the model is written as PDB and mmCIF and read back by
gemmi (the same atoms, names, residues, chains and coordinates as the
original under the same rules), a written PDB file read and written again
gives the same file, and a written CHARMM card file is read by MDAnalysis
(same atoms and coordinates).

Usage: check_structures.py TOOL ROOT [--every K] [FOLDER...]
  TOOL    the structure_tool executable
  ROOT    the project root (its tests/data, and the shared data when present:
          <root>/../shared/data, or one level higher for a worktree)
  K       only every K-th file of each large folder (the ctest takes 4)
  FOLDER  folders to check in place of the defaults
Exit status 0 when every check passes (checks whose data or reader is
missing are skipped with a note), 77 (skipped) without gemmi, 1 otherwise.
"""
import glob
import re
import gzip
import os
import shutil
import subprocess
import sys
import tempfile

try:
    import gemmi
except ImportError:
    # gemmi comes with the system's own interpreter.
    if os.path.exists("/usr/bin/python3") and os.path.realpath(sys.executable) != "/usr/bin/python3" \
            and not os.environ.get("KOR_CHECK_REEXEC"):
        os.environ["KOR_CHECK_REEXEC"] = "1"
        os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
    print("check_structures: gemmi is not installed; skipped")
    sys.exit(77)

WATER = {"HOH", "WAT", "H2O", "DOD", "SOL"}
# Residue names as the writers give them back (the first PDB name of each
# residue type of the installation's table).
WRITTEN_NAME = {"WAT": "HOH", "H2O": "HOH", "DOD": "HOH", "SOL": "HOH", "HSD": "HIS", "HSE": "HIS", "HSP": "HIS"}
SWITCHES = [(1, 1, 1), (0, 0, 0), (1, 0, 0), (0, 1, 1)]


def written_when(line):
    """A line of a written PDB file that holds the time of writing: the
    method record and the remark with the library's version and the date."""
    return line.startswith("EXPDTA") or re.match(r"REMARK   6 KORVANEL \S+ \d{4}/\d\d/\d\d", line) is not None


def raw_lines(path):
    opener = gzip.open if path.endswith(".gz") else open
    with opener(path, "rt", errors="replace") as f:
        return f.read().splitlines()


def ter_serials(path):
    """Serials of the atom records of the first model that a TER record follows."""
    after, last = set(), None
    for line in raw_lines(path):
        rec = line[:6]
        if rec in ("ATOM  ", "HETATM"):
            try:
                last = int(line[6:11])
            except ValueError:
                last = None
        elif rec == "TER   " and last is not None:
            after.add(last)
        elif rec == "ENDMDL":
            break
    return after


def gemmi_atoms(st):
    """The atoms of the first model in file order (by serial when gemmi merged
    chains that the file interleaves)."""
    out = []
    for ch in st[0]:
        for res in ch:
            for a in res:
                out.append((a.serial, res.het_flag, res.name, a.name, a.altloc, ch.name,
                            "%4d%s" % (res.seqid.num, res.seqid.icode if res.seqid.icode.strip() else " "),
                            a.pos.x, a.pos.y, a.pos.z, a.element.name.upper()))
    serials = [a[0] for a in out]
    if serials != sorted(serials) and len(set(serials)) == len(serials):
        out.sort(key=lambda a: a[0])
    return out


def name_field(name):
    """The name in columns 13-16 as a PDB file lays it out."""
    if len(name) >= 4 or (name and name[0].isdigit()):
        return name[:4].ljust(4)
    return (" " + name).ljust(4)


def is_hydrogen(name):
    return bool(name) and (name[0] == "H" or (name[0].isdigit() and len(name) > 1 and name[1] == "H"))


_cache = {}


def expected(path, st, het, water, hydrogen):
    """The atoms, residue count and chain count that the reader's rules keep."""
    if path not in _cache:
        _cache.clear()
        _cache[path] = (ter_serials(path), gemmi_atoms(st))
    ters, atoms = _cache[path]
    kept = []
    nres = 0
    nseg = 1
    prev = ("%%%%%", "%%%", "%")
    res_alt = "%"
    ter = False
    for serial, flag, resname, name, alt, chain, resnum, x, y, z, element in atoms:
        rec = "HETATM" if flag == "H" else "ATOM  "
        if resname in ("MSE", "MET"):
            rec, resname = "ATOM  ", "MET"
            if name == "SE":
                # Read as methionine, its selenium is the sulfur.
                name, element = "SD", "S"
        elif resname in ("MEX", "ABU"):
            rec, resname = "ATOM  ", "CYS"
        if resname == "GLU" and name == "OE":
            name = "OE1"
        ch = chain[:1] if chain else " "
        is_water = resname in WATER
        if rec == "ATOM  ":
            ok = water or not is_water
        else:
            ok = water if is_water else het
        if ok and not hydrogen and is_hydrogen(name):
            ok = False
        field = name_field(name)
        if ok and (field[1] == "Q" or field == " UNK"):
            ok = False
        if resnum != prev[0] or ch != prev[2]:
            res_alt = " "
        a = alt if alt and alt != "\0" else " "
        if a != " ":
            if res_alt == " ":
                res_alt = a
            elif a != res_alt:
                ok = False
        if ok:
            if (resnum, resname, ch) != prev:
                nres += 1
                if nres >= 2 and ((ter and rec.startswith("ATOM")) or ch != prev[2]):
                    nseg += 1
                prev = (resnum, resname, ch)
            kept.append((name, WRITTEN_NAME.get(resname, resname), resnum, ch, x, y, z, element))
            ter = False
        if serial in ters:
            ter = True
    return kept, nres, (nseg if nres else 0)


def tool(tool_path, root, *args):
    env = dict(os.environ, KORINSTALL3v0=root)
    return subprocess.run([tool_path] + list(args), env=env, capture_output=True, text=True)


def read_counts(tool_path, root, files, switches):
    het, water, hydrogen = switches
    r = tool(tool_path, root, "counts", str(het), str(water), str(hydrogen), "FIRST:@", "LAST:", *files)
    counts = {}
    for line in r.stdout.splitlines():
        if not line.startswith("COUNTS "):
            continue
        f, natm, nres, nseg, ierr = line[7:].rsplit(" ", 4)
        counts[f] = (int(natm), int(nres), int(nseg), int(ierr))
    return counts


def same_atoms(label, want, st, elements, labelled_chains=False):
    """The written file's atoms against the original's: names, residues,
    chains, coordinates, and the elements where the original gave them in
    columns 77-78 (elements). labelled_chains: a chain without identifier
    may come back under its mmCIF label."""
    got = []
    for ch in st[0]:
        for res in ch:
            for a in res:
                got.append((a.name, res.name,
                            "%4d%s" % (res.seqid.num, res.seqid.icode if res.seqid.icode.strip() else " "),
                            ch.name[:1] if ch.name else " ", a.pos.x, a.pos.y, a.pos.z, a.element.name.upper()))
    if len(got) != len(want):
        return "%s: %d atoms, expected %d" % (label, len(got), len(want))
    for k, (g, w) in enumerate(zip(got, want)):
        chain_ok = g[3] == w[3] or (labelled_chains and w[3] == " ")
        if g[:3] != w[:3] or not chain_ok or any("%.3f" % p != "%.3f" % q for p, q in zip(g[4:7], w[4:7])):
            return "%s: atom %s, expected %s" % (label, g, w)
        if elements[k] and g[7] != w[7]:
            return "%s: element %s of atom %s, expected %s" % (label, g[7], g[:4], w[7])
    return None


def original_elements(path, kept):
    """Per kept atom: whether the original file gave its element (columns
    77-78 of its atom record hold letters). The reader keeps that element;
    without it the writers choose one from the atom type or the name, which
    need not be gemmi's guess."""
    given = set()
    for line in raw_lines(path):
        if line[:6] == "ENDMDL":
            break
        if line[:6] in ("ATOM  ", "HETATM") and line[76:78].strip().isalpha():
            name = line[12:16].strip()
            given.add(("SD" if name == "SE" and line[17:20] in ("MSE", "MET") else name, line[22:27], line[21]))
    return [(w[0], w[2], w[3]) in given for w in kept]


PDBX_DICTIONARIES = ("/usr/share/libcifpp/mmcif_pdbx.dic", "/var/cache/libcifpp/mmcif_pdbx.dic")


def check_mmcif(label, path, kept, problems):
    """What other readers of PDBx need: every mandatory item of the
    dictionary (gemmi validate), Biopython's parser, and DSSP's chains."""
    dic = next((d for d in PDBX_DICTIONARIES if os.path.exists(d)), None)
    if dic and shutil.which("gemmi"):
        r = subprocess.run(["gemmi", "validate", "-d", dic, path], capture_output=True, text=True)
        if r.returncode != 0 or r.stdout.strip() or r.stderr.strip():
            problems.append("%s: gemmi validate: %s" % (label, (r.stdout + r.stderr).strip()[:300]))
    try:
        from Bio.PDB import MMCIFParser
    except ImportError:
        MMCIFParser = None
    # A file whose residues name two atoms alike (1BDA_A has two "1HH" in
    # each arginine) is refused by Biopython whoever wrote it.
    named = [(w[0], w[2], w[3]) for w in kept]
    if MMCIFParser is not None and len(set(named)) == len(named):
        try:
            n = len(list(MMCIFParser(QUIET=True).get_structure("m", path).get_atoms()))
            if n != len(kept):
                problems.append("%s: Biopython reads %d atoms, expected %d" % (label, n, len(kept)))
        except Exception as e:
            problems.append("%s: Biopython cannot read it: %s" % (label, str(e)[:200]))
    has_backbone = any(w[0] == "CA" and w[7] == "C" for w in kept)
    if has_backbone and shutil.which("mkdssp"):
        out = path + ".dssp"
        r = subprocess.run(["mkdssp", "--output-format", "dssp", path, out], capture_output=True, text=True)
        residues = 0
        if r.returncode == 0 and os.path.exists(out):
            lines = open(out).read().splitlines()
            head = [i for i, l in enumerate(lines) if l.startswith("  #  RESIDUE")]
            residues = len(lines) - head[0] - 1 if head else 0
        if residues == 0:
            problems.append("%s: mkdssp reads no residue (%s)" % (label, r.stderr.strip()[:200]))


def check_files(tool_path, root, files, write_sample, problems):
    readable = {}
    for f in files:
        try:
            readable[f] = gemmi.read_structure(f)
        except Exception as e:
            # gemmi stops on columns 79-80 that do not hold a charge; the
            # reader does not read them: gemmi reads a copy without them.
            if "charge" not in str(e):
                print("  gemmi cannot read %s (%s); counts not compared" % (os.path.basename(f), str(e)[:60]))
                continue
            lines = [l[:78] if l[:6] in ("ATOM  ", "HETATM") else l for l in raw_lines(f)]
            readable[f] = gemmi.read_pdb_string("\n".join(lines) + "\n")
            print("  gemmi reads %s with its columns 79-80 blanked (%s)" % (os.path.basename(f), str(e)[:40]))
    counts_by_switch = {sw: read_counts(tool_path, root, files, sw) for sw in SWITCHES}
    for f in files:
        for sw in SWITCHES:
            counts = counts_by_switch[sw]
            if f not in counts:
                problems.append("%s %s: no result" % (f, sw))
                continue
            natm, nres, nseg, ierr = counts[f]
            if f not in readable:
                if ierr != 0 and raw_lines(f):
                    problems.append("%s %s: refused (ierr %d)" % (f, sw, ierr))
                continue
            kept, enres, enseg = expected(f, readable[f], *sw)
            want = (len(kept), enres, enseg)
            if not kept:
                if ierr != 4:
                    problems.append("%s %s: no atoms, but ierr %d" % (f, sw, ierr))
            elif (natm, nres, nseg) != want or ierr != 0:
                problems.append("%s %s: read %s (ierr %d), expected %s" % (f, sw, (natm, nres, nseg), ierr, want))
    print("  %d files compared under the switches (het, water, hydrogen) %s" % (len(files), SWITCHES))

    try:
        import MDAnalysis
    except ImportError:
        MDAnalysis = None
        print("  MDAnalysis is not installed; CHARMM files not checked")
    skipped_charmm = 0
    with tempfile.TemporaryDirectory() as tmp:
        for f in write_sample:
            if f not in readable:
                continue
            kept, _, _ = expected(f, readable[f], 1, 1, 1)
            if not kept:
                continue
            elements = original_elements(f, kept)
            base = os.path.join(tmp, "m")
            for fmt, ext in (("PDB", ".pdb"), ("MMCIF", ".cif"), ("CHARMM", ".crd")):
                r = tool(tool_path, root, "write", "1", "1", "1", fmt, f, base + ext)
                if r.returncode != 0:
                    problems.append("%s: writing %s failed: %s" % (f, fmt, r.stdout[-200:]))
            for ext in (".pdb", ".cif"):
                try:
                    st = gemmi.read_structure(base + ext)
                except Exception as e:
                    problems.append("%s: gemmi cannot read the written %s file: %s" % (f, ext, e))
                    continue
                label = "%s written as %s" % (os.path.basename(f), ext)
                bad = same_atoms(label, kept, st, elements, labelled_chains=ext == ".cif")
                if bad:
                    problems.append(bad)
                if ext == ".cif":
                    check_mmcif(label, base + ext, kept, problems)
            r = tool(tool_path, root, "write", "1", "1", "1", "PDB", base + ".pdb", base + "2.pdb")
            a = [l for l in raw_lines(base + ".pdb") if not written_when(l)]
            b = [l for l in raw_lines(base + "2.pdb") if not written_when(l)] if r.returncode == 0 else []
            if a != b:
                problems.append("%s: the written PDB file read and written again differs" % f)
            # CHARMM residue identifiers with insertion codes (12A) are valid
            # CHARMM text, but MDAnalysis reads only numbers there.
            if MDAnalysis is not None and any(w[2][4] != " " for w in kept):
                skipped_charmm += 1
            elif MDAnalysis is not None:
                try:
                    u = MDAnalysis.Universe(base + ".crd", format="CRD")
                    names = [a[0] for a in kept]
                    if u.atoms.n_atoms != len(kept) or list(u.atoms.names) != names:
                        problems.append("%s: MDAnalysis reads %d atoms from the CHARMM file, expected %d"
                                        % (f, u.atoms.n_atoms, len(kept)))
                    else:
                        for p, w in zip(u.atoms.positions, kept):
                            if any(abs(float(c) - q) > 1.5e-3 for c, q in zip(p, w[4:7])):
                                problems.append("%s: CHARMM coordinates %s, expected %s" % (f, p, w[4:]))
                                break
                except Exception as e:
                    problems.append("%s: MDAnalysis cannot read the CHARMM file: %s" % (f, e))
        print("  %d files written as PDB, mmCIF and CHARMM and read back (%d CHARMM files with insertion codes "
              "not given to MDAnalysis)" % (len(write_sample), skipped_charmm))


def main(argv):
    if len(argv) < 3:
        print(__doc__)
        return 2
    tool_path, root = argv[1], os.path.abspath(argv[2])
    rest = argv[3:]
    every = 1
    if "--every" in rest:
        i = rest.index("--every")
        every = max(1, int(rest[i + 1]))
        rest = rest[:i] + rest[i + 2:]
    folders = rest
    if not folders:
        folders = [os.path.join(root, "tests", "data")]
        shared = None
        for up in (os.path.join(root, os.pardir), os.path.join(root, os.pardir, os.pardir)):
            d = os.path.normpath(os.path.join(up, "shared", "data"))
            if os.path.isdir(os.path.join(d, "pdb-nr70")):
                shared = d
                break
        if shared:
            folders += [os.path.join(shared, "structures"), os.path.join(shared, "pdb-nr70")]
        else:
            print("check_structures: the shared data are not there; only the project's test data are checked")
    problems = []
    for folder in folders:
        files = sorted(f for f in glob.glob(os.path.join(folder, "**", "*"), recursive=True)
                       if os.path.isfile(f) and (".pdb" in os.path.basename(f) or ".ent" in os.path.basename(f)))
        if not files:
            continue
        if every > 1 and len(files) > 100:
            files = files[::every]
        print("%s: %d files" % (folder, len(files)))
        check_files(tool_path, root, files, files[::max(1, len(files) // 40)], problems)
    for p in problems[:50]:
        print("PROBLEM " + p)
    if len(problems) > 50:
        print("... and %d more" % (len(problems) - 50))
    print("%d problems" % len(problems))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

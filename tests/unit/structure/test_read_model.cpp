// The structure-file readers: the PDB reader (ranges, models, chains, the
// line filter, alternate locations, residue types, header records, BLK
// residues, its messages), the reading command (formats, defaults,
// repeated identifiers) and the CHARMM and UHBD readers, on small files
// made here and on real structures of the test data.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "commands/structure/read_model_module.h"
#include "commands/structure/write_model_module.h"
#include "exported/format_routines.h"
#include "memory/memory_libraries.h"
#include "memory/memory_model.h"
#include "memory_fixtures.h"
#include "memory/alloc_routines.h"
#include "routines/text/file_routines.h"
#include "routines/residues/residue_type_routines.h"
#include "test_support.h"
#include "installed_libraries.h"

namespace {

using memory_libraries::libraries;
using memory_model::model;
namespace rm = read_model_module;

// One ATOM or HETATM record in PDB columns.
std::string atom(int serial, const std::string& name4, const std::string& res, char chain, const std::string& resnum,
                 float x = 1.0f, float y = 2.0f, float z = 3.0f, const std::string& rec = "ATOM  ", char alt = ' ',
                 float occ = 1.0f, float b = 20.0f) {
  // The widths fix the columns: name in 13-16, alternate location in 17, residue name in 18-20,
  // chain in 22, residue number with its insertion code in 23-27, coordinates in 31-54. Callers
  // therefore pass names of four characters and residue numbers of five: "   1 " puts the digit in
  // column 26 and leaves 27 for the insertion code.
  std::string r = format_routines::fformat("(a6,i5,1x,a4,a1,a3,1x,a1,a5,3x,3f8.3,2f6.2)",
                                           {std::string_view(rec), serial, std::string_view(name4),
                                            std::string_view(&alt, 1), std::string_view(res),
                                            std::string_view(&chain, 1), std::string_view(resnum), x, y, z, occ, b});
  return r + "\n";
}

std::string ter() { return "TER\n"; }

// Each test gets a fresh model, library set and log, but several reads within one test share them.
// Message counts therefore add up over a test, and what one read leaves in the model or the
// libraries can be seen by the next.
struct Reader : ::testing::Test {
  kortest::ResidueTypes types;
  // Taken from the member above, so types has to be declared before libs. The same order holds for
  // owned and mdl below, since members are initialized in the order of their declaration.
  libraries* libs = types.libs;
  kortest::OwnedModel owned;
  model* mdl = owned.mdl;
  io_data io{};
  kortest::LogCapture log;
  int counted[3] = {0, 0, 0};  // natm, nres, nseg after the counting pass

  void SetUp() override {
    ASSERT_EQ(types.ierr, 0);
    // With all three switches on, the reader accepts HETATM, water and hydrogen lines. Tests of
    // the filters turn single ones off before they read.
    io.hetatm_io = io.water_io = io.hydrogen_io = 1;
  }

  // Both passes of the reading command on a file, as the entry routine runs
  // them; the counting pass's counts are kept.
  int read_file(const std::string& path, const std::string& format = "PDB", const std::string& first = "FIRST",
                char c1 = '@', const std::string& last = "LAST", char c2 = ' ') {
    // The reading command takes no range arguments. It finds the range in the model's sequence, so
    // the range must be set before the counting pass.
    mdl->seq.resrng[0] = first;
    mdl->seq.resrng[1] = last;
    mdl->seq.chnrng[0] = std::string(1, c1);
    mdl->seq.chnrng[1] = std::string(1, c2);
    int ierr = 0;
    rm::read_model(path.c_str(), *mdl, format, io, true, *libs, ierr);
    // A failed counting pass returns before the counts are copied, so counted still holds the
    // values of the last file that passed it.
    if (ierr != 0) return ierr;
    counted[0] = mdl->cd.natm;
    counted[1] = mdl->seq.nres;
    counted[2] = mdl->seq.nseg;
    // The atom limit grows when the count exceeds it, with 20 to spare, and never shrinks here.
    // The allocation has to come between the passes: the count is known after the first, and the
    // second stores the atoms.
    if (mdl->cd.natm > mdl->cd.maxatm) mdl->cd.maxatm = mdl->cd.natm + 20;
    alloc_routines::amaxmodel(*mdl);
    rm::read_model(path.c_str(), *mdl, format, io, false, *libs, ierr);
    return ierr;
  }
  int read(const std::string& text, const std::string& first = "FIRST", char c1 = '@', const std::string& last = "LAST",
           char c2 = ' ') {
    kortest::TempFile f(text);
    // The temporary file is a local of this method, so it exists for both passes, and its path is
    // of no use to the caller afterwards.
    return read_file(f.path(), "PDB", first, c1, last, c2);
  }
  // The five-character field comes back untrimmed, so expected values need their blanks: "   1 "
  // for residue 1, " 131A" with an insertion code.
  std::string resnum(int r) const { return std::string(mdl->cd.resnum(r)); }
  std::string name(int a) const { return std::string(kor::trim_right(mdl->cd.atmnam(a))); }
  // Gives each segment as identifier, colon and its first and last residue index, then a blank:
  // "A:1-3 B:4-5 ". The indices are positions in the model, not residue numbers from the file. A
  // blank identifier leaves nothing before the colon.
  std::string chains() const {
    std::string s;
    for (int k = 1; k <= mdl->seq.nseg; ++k)
      s += std::string(kor::trim_right(mdl->seq.segid(k))) + ":" + std::to_string(mdl->seq.iress1(k)) + "-" +
           std::to_string(mdl->seq.iress2(k)) + " ";
    return s;
  }
  // Counts log lines that contain the text, over all reads of the test so far. A line counts once
  // even if the text occurs in it twice.
  int count(const std::string& text) const {
    int n = 0;
    for (const auto& l : log.lines())
      if (l.find(text) != std::string::npos) ++n;
    return n;
  }
};

// Three residues in chain A, two in chain B.
std::string two_chains() {
  // Residue 1 of chain A has two atoms, so the atom and residue counts differ (6 and 5). The
  // numbers 1 and 2 occur in both chains, so a range has to look at the chain too.
  return atom(1, " N  ", "ALA", 'A', "   1 ") + atom(2, " CA ", "ALA", 'A', "   1 ") +
         atom(3, " CA ", "GLY", 'A', "   2 ") + atom(4, " CA ", "SER", 'A', "   3 ") + ter() +
         atom(5, " CA ", "LYS", 'B', "   1 ") + atom(6, " CA ", "LEU", 'B', "   2 ") + ter();
}

}  // namespace

TEST_F(Reader, WholeFileInTwoPassesWithEqualCounts) {
  ASSERT_EQ(read(two_chains()), 0);
  EXPECT_EQ(mdl->cd.natm, 6);
  EXPECT_EQ(mdl->seq.nres, 5);
  EXPECT_EQ(mdl->seq.nseg, 2);
  // The first pass must predict exactly what the second one stores, since the storage is prepared
  // from its counts.
  EXPECT_EQ((std::vector<int>{counted[0], counted[1], counted[2]}), (std::vector<int>{6, 5, 2}));
  EXPECT_EQ(chains(), "A:1-3 B:4-5 ");
  EXPECT_EQ(mdl->seq.irestyp(1), 1);  // ALA
  EXPECT_EQ(mdl->seq.irestyp(5), 10);  // LEU
  EXPECT_EQ(name(2), "CA");
  // Atoms 1 and 2 share residue 1, so atom 3 is the first of residue 2. Residue 4, the first of
  // chain B, starts at atom 5.
  EXPECT_EQ(mdl->cd.iresatm(3), 2);
  EXPECT_EQ(mdl->cd.iatmr1(4), 5);
  EXPECT_FLOAT_EQ(mdl->cd.biso(1), 20.0f);
  EXPECT_EQ(count("read_mo_297"), 0);  // a note, off by default
  // The file has no EXPDTA record, so this is the type given by default.
  EXPECT_STREQ(mdl->seq.prottyp, "structureX");
}

TEST_F(Reader, ResidueRanges) {
  struct Case {
    const char* label;
    std::string first;
    char c1;
    std::string last;
    char c2;
    int nres;
    std::string first_res;
  } cases[] = {
      {"FIRST @ to the end", "FIRST", '@', "LAST", ' ', 5, "   1 "},
      {"FIRST B reads on from chain B", "FIRST", 'B', "LAST", ' ', 2, "   1 "},
      {"LAST A stops after chain A", "FIRST", '@', "LAST", 'A', 3, "   1 "},
      {"LAST @ stops after the first chain read", "FIRST", 'B', "LAST", '@', 2, "   1 "},
      {"END reads to the end", "FIRST", '@', "END", 'A', 5, "   1 "},
      {"+3 reads three residues", "2", 'A', "+3", ' ', 3, "   2 "},
      {"an explicit range, the end residue whole", "2", 'A', "1", 'B', 3, "   2 "},
      {"an end that never occurs", "2", '@', "99", 'A', 4, "   2 "},
  };
  // Every case reads the same text into the same model, so each read must also replace the counts
  // of the one before. The "+3" case from residue 2 of chain A takes 2 and 3 of A and then 1 of B:
  // a count runs on across the chain end.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_EQ(read(two_chains(), c.first, c.c1, c.last, c.c2), 0);
    EXPECT_EQ(mdl->seq.nres, c.nres);
    EXPECT_EQ(resnum(1), c.first_res);
  }
  // A range of no residues gives status 4 and message 303. The message is counted before the next
  // read, which returns 4 as well because no residue 7 exists to start at.
  EXPECT_EQ(read(two_chains(), "FIRST", '@', "+0", ' '), 4);
  EXPECT_EQ(count("rdpdb___303E>"), 1);
  EXPECT_EQ(read(two_chains(), "7", 'A', "LAST", ' '), 4);
}

TEST_F(Reader, ModelsEndRecordsAndTerRecords) {
  // Only the first model; END does not stop; TER before ATOM starts a chain,
  // before an accepted HETATM it does not (and is cleared).
  std::string text = "MODEL        1\n" + atom(1, " CA ", "ALA", 'A', "   1 ") + "END\n" +
                     atom(2, " CA ", "GLY", 'A', "   2 ") + ter() + atom(3, " CA ", "SER", 'A', "   3 ") + ter() +
                     atom(4, " O  ", "HOH", 'A', " 101 ", 0, 0, 0, "HETATM") + atom(5, " CA ", "LYS", 'A', "   4 ") +
                     "ENDMDL\nMODEL        2\n" + atom(6, " CA ", "LEU", 'A', "   5 ") + "ENDMDL\n";
  // ALA, GLY, SER, the water and LYS are read; LEU belongs to the second model. The first TER
  // starts a segment at SER. The second is used up by the water, so LYS stays in the segment of
  // SER.
  ASSERT_EQ(read(text), 0);
  EXPECT_EQ(mdl->cd.natm, 5);
  EXPECT_EQ(chains(), "A:1-2 A:3-5 ");
  EXPECT_EQ(count("relabel_387W>"), 1);
  // With the waters filtered out the TER flag stays for the next ATOM line.
  io.water_io = 0;
  ASSERT_EQ(read(text), 0);
  // The dropped water no longer clears the flag set after SER, so LYS now opens a third segment,
  // and four residues are left.
  EXPECT_EQ(chains(), "A:1-2 A:3-3 A:4-4 ");
}

TEST_F(Reader, LineFilter) {
  // Waters stay switched on. MSE and ABU are HETATM lines too, yet they pass this switch because
  // they are read as standard residues; NAG does not.
  io.hetatm_io = 0;
  io.hydrogen_io = 0;
  std::string text = atom(1, "SE  ", "MSE", 'A', "   1 ", 0, 0, 0, "HETATM") +
                     atom(2, " CA ", "MSE", 'A', "   1 ", 0, 0, 0, "HETATM") +
                     atom(3, " HA ", "ALA", 'A', "   2 ") + atom(4, "1HB ", "ALA", 'A', "   2 ") +
                     atom(5, " CA ", "ALA", 'A', "   2 ") + atom(6, " QB ", "ALA", 'A', "   2 ") +
                     atom(7, " UNK", "ALA", 'A', "   2 ") + atom(8, " SG ", "ABU", 'A', "   3 ", 0, 0, 0, "HETATM") +
                     atom(9, " OE ", "GLU", 'A', "   4 ") + atom(10, " C1 ", "NAG", 'A', " 201 ", 0, 0, 0, "HETATM");
  ASSERT_EQ(read(text), 0);
  // Kept are SE and CA of MSE, CA of ALA, SG of ABU and OE of GLU. HA, 1HB, QB, UNK and the NAG
  // atom go. The assertion is fatal because the checks below index up to atom 5.
  ASSERT_EQ(mdl->cd.natm, 5);
  // Atom names are mapped along with the residue: SE of MSE becomes SD of MET, and the bare OE of
  // GLU becomes OE1 further down.
  EXPECT_EQ(name(1), "SD");
  EXPECT_EQ(mdl->seq.irestyp(1), 11);  // MET
  EXPECT_EQ(name(3), "CA");
  // The type is indexed by residue and the name by atom: residue 3 is ABU, read as CYS, while atom
  // 3 is CA of ALA in residue 2.
  EXPECT_EQ(mdl->seq.irestyp(3), 2);  // CYS
  EXPECT_EQ(name(5), "OE1");
  EXPECT_EQ(mdl->seq.nres, 4);
}

TEST_F(Reader, AlternateLocations) {
  // Residue 1 takes B, its first indicator; atoms without one stay; residue
  // 2 takes its own first indicator.
  std::string text = atom(1, " N  ", "SER", 'A', "   1 ", 0, 0, 0, "ATOM  ", 'B') +
                     atom(2, " N  ", "SER", 'A', "   1 ", 0, 0, 0, "ATOM  ", 'A') +
                     atom(3, " CA ", "SER", 'A', "   1 ") +
                     atom(4, " CB ", "SER", 'A', "   1 ", 0, 0, 0, "ATOM  ", 'A') +
                     atom(5, " CB ", "SER", 'A', "   1 ", 0, 0, 0, "ATOM  ", 'B') +
                     atom(6, " CA ", "GLY", 'A', "   2 ", 0, 0, 0, "ATOM  ", 'A') +
                     atom(7, " CA ", "GLY", 'A', "   2 ", 0, 0, 0, "ATOM  ", 'B');
  ASSERT_EQ(read(text), 0);
  // Four of the seven lines stay: N with B, CA without an indicator, CB with B, and CA of GLY with
  // A. The choice of B in residue 1 does not carry over to residue 2.
  ASSERT_EQ(mdl->cd.natm, 4);
  EXPECT_EQ(name(1), "N");
  EXPECT_EQ(name(2), "CA");
  EXPECT_EQ(name(3), "CB");
  EXPECT_EQ(mdl->cd.iresatm(4), 2);
}

TEST_F(Reader, ResiduesAndNewResidueTypes) {
  // This local hides the fixture member of the same name. It holds the number of residue types
  // before anything is read.
  const int types = libs->nrestyp;
  std::string text = atom(1, " CA ", "ALA", 'A', "   1 ") + atom(2, " CA ", "GLY", 'A', "   1 ") +
                     atom(3, " C1 ", "XYZ", 'A', "   2 ", 0, 0, 0, "HETATM") +
                     atom(4, " C1 ", "XYZ", 'A', "   3 ", 0, 0, 0, "HETATM");
  // The counting pass adds no type.
  kortest::TempFile f(text);
  // The range is set by hand because read_file would go on to the second pass, and the check below
  // needs the state after counting alone.
  mdl->seq.resrng[0] = "FIRST";
  mdl->seq.resrng[1] = "LAST";
  mdl->seq.chnrng[0] = "@";
  mdl->seq.chnrng[1] = " ";
  int ierr = 0;
  rm::read_model(f.path().c_str(), *mdl, "PDB", io, true, *libs, ierr);
  EXPECT_EQ(libs->nrestyp, types);
  ASSERT_EQ(read(text), 0);
  EXPECT_EQ(mdl->seq.nres, 4);  // same number, other name: two residues
  // XYZ occurs in two residues but adds one type. The second residue finds the type added for the
  // first, so there is also just one message.
  EXPECT_EQ(libs->nrestyp, types + 1);
  EXPECT_EQ(mdl->seq.irestyp(3), types + 1);
  EXPECT_EQ(mdl->seq.irestyp(4), types + 1);
  EXPECT_EQ(count("rdpdb___459W>"), 1);
  // An unknown residue name becomes a HETATM type with the one-letter code '.'.
  EXPECT_TRUE(libs->hetatm(types + 1));
  EXPECT_EQ(libs->modres(types + 1).s[0], '.');
  // On a second read the name is already in the libraries: the number of types stays, and the
  // message count, which runs over the whole test, is still 1.
  ASSERT_EQ(read(text), 0);
  EXPECT_EQ(libs->nrestyp, types + 1);
  EXPECT_EQ(count("rdpdb___459W>"), 1);
}

TEST_F(Reader, FixedColumnNumbers) {
  // Columns 31-66 under F8.3 and F6.2: implied decimals, exponents, blanks
  // between digits, blank fields.
  auto line = [](const std::string& xyz, const std::string& occb) {
    // The prefix is exactly 30 characters long, so the tested text starts in column 31.
    std::string l = "ATOM      1  CA  ALA A   1    " + xyz + occb;
    return l + "\n";
  };
  struct Case {
    std::string xyz, occb;
    float x, y, z, occ, b;
  } cases[] = {
      {"  -1.500   2.250  12.125", "  1.00 20.00", -1.5f, 2.25f, 12.125f, 1.0f, 20.0f},
      {"   -1500    2250   12125", "   100  2000", -1.5f, 2.25f, 12.125f, 1.0f, 20.0f},
      {" 1.0E+01 1.5e-01   1 2.5", "      ", 10.0f, 0.15f, 12.5f, 0.0f, 0.0f},
      {"       0-999.000   0.001", "  0.50", 0.0f, -999.0f, 0.001f, 0.5f, 0.0f},
      {"  9999.9 123.456-123.456", " 99.99999.99", 9999.9f, 123.456f, -123.456f, 99.99f, 999.99f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xyz + "|" + c.occb);
    ASSERT_EQ(read(line(c.xyz, c.occb)), 0);
    // Compared for equality, without a tolerance. In the second case "   -1500" has no point, so
    // F8.3 puts three digits behind it and gives -1.5; in the third, "1 2.5" reads as 12.5 because
    // the blank inside is skipped.
    EXPECT_EQ(mdl->cd.x(1), c.x);
    EXPECT_EQ(mdl->cd.y(1), c.y);
    EXPECT_EQ(mdl->cd.z(1), c.z);
    EXPECT_EQ(mdl->cd.occ(1), c.occ);
    EXPECT_EQ(mdl->cd.biso(1), c.b);
  }
  EXPECT_EQ(count("read_pd_301W>"), 2);  // -999.0 and 9999.9: undefined, kept
  // A field that does not read: message 702 in the counting pass already.
  EXPECT_EQ(read(line("   1.0ab   2.000   3.000", "")), 1);
  EXPECT_EQ(count("read_pd_702E>"), 1);
  EXPECT_EQ(counted[0], 1);  // the earlier file's counts: the reading pass never ran
}

// An atom line that ends inside its coordinates (columns 31-54), or leaves
// one of them blank, holds no position: refused in the counting pass
// already (message 36), never read as zeros. A line that ends at column 54
// or later reads.
TEST_F(Reader, AtomLinesCutInsideTheirCoordinates) {
  const std::string whole = atom(1, " N  ", "LEU", 'A', "   4 ", -3.883f, 41.78f, 40.0f);  // ends at column 66
  // A complete atom comes first in every file, so a refusal cannot come from a file without atoms,
  // which would give status 4 instead of 1.
  const std::string first = atom(1, " CA ", "ALA", 'A', "   1 ");
  for (size_t cut : {4u, 20u, 26u, 30u, 31u, 38u, 46u, 50u, 53u}) {
    SCOPED_TRACE(cut);
    // The count runs on over the loop, so each pass checks that exactly one message was added.
    const int before = count("read_pd__36E>");
    EXPECT_EQ(read(first + whole.substr(0, cut) + "\n"), 1);
    EXPECT_EQ(count("read_pd__36E>"), before + 1);
  }
  // Column 54 is the last one of z. Cut there, the line lacks occupancy and B-factor; at 60 it
  // lacks the B-factor; 66 is the whole line.
  for (size_t cut : {54u, 60u, 66u}) {
    SCOPED_TRACE(cut);
    ASSERT_EQ(read(first + whole.substr(0, cut) + "\n"), 0);
    EXPECT_EQ(mdl->cd.natm, 2);
    EXPECT_EQ(mdl->cd.z(2), 40.0f);
  }
  // A blank coordinate field among present ones.
  std::string blank = whole;
  // Offsets 38 to 45 are columns 39-46, the y field. The line keeps its full length, so its length
  // alone does not show that a coordinate is absent.
  blank.replace(38, 8, 8, ' ');
  EXPECT_EQ(read(first + blank), 1);
}

TEST_F(Reader, StructureWarnings) {
  ASSERT_EQ(read(atom(1, " CA ", "ALA", 'A', "   1 ") + atom(2, " CA ", "GLY", 'A', "   2 ")), 0);
  EXPECT_EQ(count("read_pd_302W>"), 1);
  ASSERT_EQ(read(atom(1, " CA ", "ALA", 'A', "   1 ") + atom(2, " CA ", "GLY", 'A', "   1 ") +
                 atom(3, " CA ", "SER", 'A', "   1 ")),
            0);
  // The three residues share number and chain and differ in name alone, which is enough to
  // separate them. The repeated number is reported once, not once per residue.
  EXPECT_EQ(mdl->seq.nres, 3);
  EXPECT_EQ(count("relabel_469W>"), 1);
}

TEST_F(Reader, EmptyAndMissingFiles) {
  // A file that opens but yields no atoms gives 4, whether it is empty or its lines are filtered
  // out, as with the water below. A file that cannot be opened gives 1.
  EXPECT_EQ(read(""), 4);
  EXPECT_EQ(count("rdpdb___303E>"), 1);
  io.hetatm_io = io.water_io = 0;
  EXPECT_EQ(read(atom(1, " O  ", "HOH", 'A', "   1 ", 0, 0, 0, "HETATM")), 4);
  EXPECT_EQ(read_file(kortest::data_dir() + "/no_such_file.pdb"), 1);
}

TEST_F(Reader, HeaderRecords) {
  std::string text =
      "HEADER    HYDROLASE                               01-JAN-00   1ABC\n"
      "COMPND    MOL_ID: 1;\n"
      "COMPND   2 MOLECULE: LYSOZYME;\n"
      "COMPND   3 CHAIN: A;\n"
      "SOURCE    ORGANISM: GALLUS\n"
      "REMARK   2 RESOLUTION.  2.10 ANGSTROMS.\n"
      "EXPDTA    X-RAY DIFFRACTION\n"
      "REMARK   6 KORVANEL BEST TEMPLATE % SEQ ID:  45.500\n"
      "REMARK   6 KORVANEL OBJECTIVE FUNCTION:      1234.5000\n" +
      atom(1, " CA ", "ALA", 'A', "   1 ");
  ASSERT_EQ(read(text), 0);
  EXPECT_STREQ(mdl->header->str, "HEADER    HYDROLASE                               01-JAN-00   1ABC");
  // The COMPND lines are joined into one text: the continuation numbers are dropped and each colon
  // becomes a blank.
  EXPECT_STREQ(mdl->seq.name, "MOL_ID  1;  MOLECULE  LYSOZYME;  CHAIN  A;");
  EXPECT_STREQ(mdl->seq.source, "ORGANISM  GALLUS");
  EXPECT_FLOAT_EQ(mdl->seq.resol, 2.1f);
  EXPECT_STREQ(mdl->seq.prottyp, "structureX");
  // The reading command resets the two values before every read; the
  // reader fills them from the remarks.
  EXPECT_FLOAT_EQ(mdl->seq_id, 45.5f);
  EXPECT_FLOAT_EQ(mdl->obj_value, 1234.5f);

  // The resolution remark stands before EXPDTA in each file. For NMR and theoretical models the
  // value is still -1 at the end; the other methods keep 2.1.
  struct Case {
    const char* expdta;
    const char* type;
    float resol;
  } cases[] = {{"EXPDTA    SOLUTION NMR", "structureN", -1.0f},
               {"EXPDTA    ELECTRON MICROSCOPY", "structureE", 2.1f},
               {"EXPDTA    FIBER DIFFRACTION", "structureF", 2.1f},
               {"EXPDTA    NEUTRON DIFFRACTION", "structureU", 2.1f},
               {"EXPDTA    THEORETICAL MODEL, KORVANEL 3v0", "structureM", -1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expdta);
    ASSERT_EQ(read(std::string("REMARK   2 RESOLUTION.  2.10 ANGSTROMS.\n") + c.expdta + "\n" +
                   atom(1, " CA ", "ALA", 'A', "   1 ")),
              0);
    EXPECT_STREQ(mdl->seq.prottyp, c.type);
    EXPECT_FLOAT_EQ(mdl->seq.resol, c.resol);
  }
  // Without header records: defaults, and the earlier HEADER line stays.
  ASSERT_EQ(read("REMARK   2 RESOLUTION. NOT APPLICABLE.\n" + atom(1, " CA ", "ALA", 'A', "   1 ")), 0);
  // Without COMPND the name is a null pointer, not an empty string, so users of the field have to
  // test for it.
  EXPECT_EQ(mdl->seq.name, nullptr);
  EXPECT_FLOAT_EQ(mdl->seq.resol, -1.0f);
  EXPECT_FLOAT_EQ(mdl->seq_id, -999.0f);
  EXPECT_STREQ(mdl->header->str, "HEADER    HYDROLASE                               01-JAN-00   1ABC");
}

TEST_F(Reader, BlkResiduesReadBackAsBlk) {
  // Adds a second type named ALA, with code "." and the HETATM flag, beside the standard ALA,
  // which is type 1. The returned index is what the remark has to select.
  const int blk = residue_type_routines::add_residue_type(*libs, ".", "ALA", "ALA", true, libs->idefatm);
  // The remark names residue 2 of chain A. Residue 1 of A and residue 2 of B are controls: number
  // and chain must both match.
  std::string text = "REMARK   6 KORVANEL BLK RESIDUE 2:A\n" + atom(1, " CA ", "ALA", 'A', "   1 ") +
                     atom(2, " CA ", "ALA", 'A', "   2 ") + atom(3, " CA ", "ALA", 'B', "   2 ");
  ASSERT_EQ(read(text), 0);
  EXPECT_EQ(mdl->seq.irestyp(1), 1);
  EXPECT_EQ(mdl->seq.irestyp(2), blk);
  EXPECT_EQ(mdl->seq.irestyp(3), 1);
  // A template read (no model) ignores the remark.
  kortest::TempFile f(text);
  memory_coordinates::coordinates& cd = mdl->cd;
  int ierr = 0;
  // The reading pass is run without a counting pass. That works because the arrays still have the
  // size and the counts of the same text, read just above. The null pointer stands in the place of
  // the model.
  rm::rdpdb(f.path().c_str(), io, cd, mdl->seq, true, "FIRST", "LAST", '@', ' ', false, *libs, nullptr, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(mdl->seq.irestyp(2), 1);
}

TEST_F(Reader, RealFilesWithInsertionCodesAndBlankChains) {
  ASSERT_EQ(read_file(kortest::data_dir() + "/1KIG_H.pdb.gz", "PDB", "FIRST", '@', "LAST", ' '), 0);
  const int all = mdl->seq.nres;
  EXPECT_GT(all, 200);
  // Insertion codes are kept whole in the residue numbers; a range can start
  // and end at them.
  ASSERT_EQ(read_file(kortest::data_dir() + "/1KIG_H.pdb.gz", "PDB", "131A", 'H', "185B", 'H'), 0);
  EXPECT_EQ(resnum(1), " 131A");
  EXPECT_EQ(resnum(mdl->seq.nres), " 185B");
  // A blank as the first chain selects the chain without an identifier. Numbering starts at -5, so
  // the sign has to survive in the residue number.
  ASSERT_EQ(read_file(kortest::data_dir() + "/d1yeb__.pdb.gz", "PDB", "FIRST", ' ', "+5", ' '), 0);
  EXPECT_EQ(mdl->seq.nres, 5);
  EXPECT_EQ(resnum(1), "  -5 ");
  EXPECT_EQ(chains(), ":1-5 ");
}

// A compressed file read through its copy in memory gives the model that
// reading the file itself gives, bit for bit.
TEST_F(Reader, TheCopyInMemoryReadsAsTheFile) {
  for (const char* file : {"/1KIG_H.pdb.gz", "/d1yeb__.pdb.gz"}) {
    const std::string path = kortest::data_dir() + file;
    // Appends the raw bytes of the floats instead of printed values, so a difference in the last
    // bit shows. The length is passed explicitly because the bytes may contain zeros.
    auto snapshot = [&] {
      const auto& cd = mdl->cd;
      std::string s;
      for (int a = 1; a <= cd.natm; ++a) {
        const float v[5] = {cd.x(a), cd.y(a), cd.z(a), cd.occ(a), cd.biso(a)};
        s.append(reinterpret_cast<const char*>(v), sizeof v);
        s += std::string(cd.atmnam(a)) + std::string(cd.element(a)) + std::to_string(cd.iresatm(a));
      }
      for (int r = 1; r <= mdl->seq.nres; ++r) s += resnum(r) + std::to_string(mdl->seq.irestyp(r));
      return s + chains();
    };
    ASSERT_EQ(read_file(path), 0);
    const std::string direct = snapshot();
    int ierr = 0;
    // The copy is not passed on: read_file gets the same path as before. It has to stay in scope
    // until the second read is done.
    rm::uncompressed_copy copy(path.c_str(), ierr);
    ASSERT_EQ(ierr, 0);
    ASSERT_EQ(read_file(path), 0);
    EXPECT_EQ(snapshot(), direct) << file;
    // Guards against two equal but nearly empty snapshots.
    EXPECT_GT(mdl->cd.natm, 100);
  }
}

TEST_F(Reader, FormatsOfTheReadingCommand) {
  kortest::TempFile f(two_chains());
  // The format name is taken in lower case too, and ALL reads a PDB file. Two names in one string,
  // an unknown name and an empty one are refused.
  EXPECT_EQ(read_file(f.path(), "pdb"), 0);
  EXPECT_EQ(read_file(f.path(), "ALL"), 0);
  EXPECT_EQ(mdl->cd.natm, 6);
  EXPECT_NE(read_file(f.path(), "PDB CHARMM"), 0);
  EXPECT_NE(read_file(f.path(), "XYZ"), 0);
  EXPECT_NE(read_file(f.path(), ""), 0);
}

TEST_F(Reader, CharmmFiles) {
  // Written by the CHARMM writer's format: residue identifiers 12, 12A, 1234,
  // two segment changes and a segment that comes back.
  auto line = [](int i, int r, const char* res, const char* name, float x, const char* seg, const char* resid,
                 float q) {
    return format_routines::fformat("(I5,I5,1X,A4,1X,A4,3F10.5,1X,A4,1X,A4,F10.5)",
                                    {i, r, std::string_view(res), std::string_view(name), x, 2.0f, 3.0f,
                                     std::string_view(seg), std::string_view(resid), q}) +
           "\n";
  };
  // A CHARMM file has title lines that start with an asterisk, then the number of atoms, then one
  // line per atom.
  std::string text = "* title\n*\n    6\n" + line(1, 1, "ALA ", "N   ", 1.5f, "A   ", "12  ", -0.3f) +
                     line(2, 1, "ALA ", "HN  ", 1.5f, "A   ", "12  ", 0.3f) +
                     line(3, 2, "GLY ", "CA  ", 1.5f, "A   ", "12A ", 0.1f) +
                     line(4, 3, "SER ", "CA  ", 1.5f, "B   ", "1234", 0.0f) +
                     line(5, 4, "TIP3", "OH2 ", 1.5f, "W   ", "1   ", 0.0f) +
                     line(6, 5, "LYS ", "CA  ", 1.5f, "A   ", "13  ", 1.0f);
  kortest::TempFile f(text);
  ASSERT_EQ(read_file(f.path(), "CHARMM"), 0);
  EXPECT_EQ(mdl->cd.natm, 6);
  EXPECT_EQ(mdl->seq.nres, 5);
  // The last segment is named A again but is not merged with the first: a segment ends wherever
  // the identifier changes.
  EXPECT_EQ(chains(), "A:1-2 B:3-3 W:4-4 A:5-5 ");
  // The left-justified identifiers are moved into the PDB layout, four columns for the number and
  // one for the insertion code: "12  " becomes "  12 ", "12A " becomes "  12A", and "1234" becomes
  // "1234 ".
  EXPECT_EQ(resnum(1), "  12 ");
  EXPECT_EQ(resnum(2), "  12A");
  EXPECT_EQ(resnum(3), "1234 ");
  EXPECT_FLOAT_EQ(mdl->charge(1), -0.3f);
  EXPECT_FLOAT_EQ(mdl->cd.biso(3), 0.0f);
  EXPECT_FLOAT_EQ(mdl->cd.occ(3), 1.0f);
  EXPECT_EQ(mdl->seq.irestyp(4), libs->iwattyp);
  // Hydrogens and waters by the switches; atoms keep the residue they were
  // counted in.
  io.hydrogen_io = 0;
  io.water_io = 0;
  ASSERT_EQ(read_file(f.path(), "CHARMM"), 0);
  EXPECT_EQ(mdl->cd.natm, 4);
  // HN and the water are gone. LYS is residue 5 in the file but 4 here, because the skipped water
  // takes no residue index.
  EXPECT_EQ(mdl->cd.iresatm(4), 4);
  // No title, a count that is no number, an unknown residue name.
  kortest::TempFile no_title("    1\n" + line(1, 1, "ALA ", "CA  ", 1.5f, "A   ", "1   ", 0.0f));
  ASSERT_EQ(read_file(no_title.path(), "CHARMM"), 0);
  EXPECT_EQ(mdl->cd.natm, 1);
  kortest::TempFile no_count("* title\nabc\n" + line(1, 1, "ALA ", "CA  ", 1.5f, "A   ", "1   ", 0.0f));
  // A count line that does not read as a number is no error: it counts as zero and no atom is
  // read.
  EXPECT_EQ(read_file(no_count.path(), "CHARMM"), 0);
  EXPECT_EQ(mdl->cd.natm, 0);
  kortest::TempFile unknown("    1\n" + line(1, 1, "XYZ ", "CA  ", 1.5f, "A   ", "1   ", 0.0f));
  // Unlike the PDB reader, which adds a type for an unknown residue name, this one stops with an
  // error.
  EXPECT_EQ(read_file(unknown.path(), "CHARMM"), 1);
  EXPECT_EQ(count("rdchrm__260E>"), 1);
}

TEST_F(Reader, UhbdFiles) {
  std::string text = "REMARK uhbd\n"
                     "ATOM     7 ALA CA      1.000   2.000   3.000   0.500\n"
                     "ATOM     7 ALA  CB     1.000   2.000   3.000   0.500\n"
                     "TER\n"
                     "ATOM     9 XYZ C1      1.000   2.000   3.000   0.500\n"
                     "END\n";
  kortest::TempFile f(text);
  // The format carries no segment name. The single segment keeps the identifier the model had
  // before the read, as the check for "Q:1-2 " shows.
  mdl->seq.segid(1).assign("Q");
  // All three switches are off, yet all three atoms are read, the one of the unknown residue XYZ
  // included.
  io.hydrogen_io = io.water_io = io.hetatm_io = 0;
  ASSERT_EQ(read_file(f.path(), "UHBD"), 0);
  EXPECT_EQ(mdl->cd.natm, 3);
  EXPECT_EQ(mdl->seq.nres, 2);
  // Residues are numbered from 1 in the order they appear, so 7 and 9 in the file become 1 and 2.
  EXPECT_EQ(resnum(1), "   1 ");
  EXPECT_EQ(resnum(2), "   2 ");
  EXPECT_EQ(name(2), "CB");
  // An unknown name becomes the BLK type with a warning; no type is added for it and the read goes
  // on.
  EXPECT_EQ(mdl->seq.irestyp(2), libs->iblktyp);
  EXPECT_EQ(count("rduhbd__459W>"), 1);
  EXPECT_EQ(chains(), "Q:1-2 ");
  EXPECT_FLOAT_EQ(mdl->cd.occ(1), 1.0f);
}

TEST_F(Reader, CharmmAndUhbdRoundTrips) {
  ASSERT_EQ(read(atom(1, " CA ", "ALA", 'A', "   5 ") + atom(2, " CA ", "GLY", 'A', "1234 ") + ter() +
                 atom(3, " CA ", "SER", 'B', "  12A")),
            0);
  // A PDB file has no charges, so they are set here to see which format brings them back.
  mdl->charge(1) = 0.25f;
  mdl->charge(3) = -1.0f;
  for (const char* fmt : {"CHARMM", "UHBD"}) {
    SCOPED_TRACE(fmt);
    kortest::TempFile out("");
    kor_file* fh = nullptr;
    int ierr = 0;
    file_routines::openf(fh, out.path(), "w", ierr);
    ASSERT_EQ(ierr, 0);
    write_model_module::write_model(fh, *mdl, nullptr, 0, fmt, false, true, *libs, ierr);
    ASSERT_EQ(ierr, 0);
    // Closed before the file is read again, so that buffered output has reached it.
    file_routines::closef(fh, ierr);
    model* back = memory_model::new_model();
    // read_file works on mdl, so the new model takes its place for the read. After the second swap
    // mdl is the source again and back holds what was read.
    std::swap(back, mdl);
    ASSERT_EQ(read_file(out.path(), fmt), 0);
    std::swap(back, mdl);
    EXPECT_EQ(back->cd.natm, 3);
    EXPECT_EQ(back->seq.irestyp(3), mdl->seq.irestyp(3));
    EXPECT_EQ(back->cd.x(2), mdl->cd.x(2));
    if (std::string(fmt) == "CHARMM") {
      // Segment names and long numbers do not survive the CHARMM trip: segment B returns as "2SG"
      // and residue 1234 as 234, while 12A comes back whole.
      EXPECT_EQ(std::string(kor::trim_right(back->seq.segid(2))), "2SG");
      EXPECT_EQ(std::string(back->cd.resnum(2)), " 234 ");
      EXPECT_EQ(std::string(back->cd.resnum(3)), "  12A");
      EXPECT_FLOAT_EQ(back->charge(3), -1.0f);
    } else {
      // UHBD keeps neither residue numbers nor segments: 1234 returns as 2, and the two segments
      // become one.
      EXPECT_EQ(std::string(back->cd.resnum(2)), "   2 ");
      EXPECT_EQ(back->seq.nseg, 1);
      EXPECT_FLOAT_EQ(back->charge(1), 0.0f);  // the charge column is not read
    }
    memory_model::free_model(back);
  }
}

TEST_F(Reader, NumbersAsTheGeneralRecordReaderReadsThem) {
  // Random fields of every common form (points at every place, implied
  // decimals, signs, leading blanks, wide values): the reader's values equal
  // those of the general fixed-column reader, bit for bit.
  std::mt19937 rng(12345);
  auto field = [&](int w) {
    std::string f;
    const int kind = static_cast<int>(rng() % 4);
    const int digits = 1 + static_cast<int>(rng() % static_cast<unsigned>(w - 1));
    std::string d;
    for (int k = 0; k < digits; ++k) d += static_cast<char>('0' + rng() % 10);
    // Point and sign are added only where they fit, so the text is at most w - 1 long and a blank
    // always leads. At width 8 a point or a sign needs six digits or fewer, both together five or
    // fewer; otherwise the digits stay bare and the format implies the decimals, "12345" giving
    // 12.345.
    if (kind == 1 && d.size() < static_cast<size_t>(w) - 1) d.insert(rng() % (d.size() + 1), ".");
    if (kind == 2 && d.size() < static_cast<size_t>(w) - 1) d.insert(0, "-");
    if (kind == 3 && d.size() < static_cast<size_t>(w) - 2) d = "-" + d.insert(rng() % (d.size() + 1), ".");
    f = std::string(static_cast<size_t>(w) - std::min(d.size(), static_cast<size_t>(w)), ' ') + d.substr(0, w);
    return f;
  };
  std::string text;
  std::vector<std::string> lines;
  for (int i = 0; i < 3000; ++i) {
    // The remainders keep serial and residue number within five and four columns. With 3000 lines
    // no number repeats, so each line is a residue of its own.
    std::string l = "ATOM  " + format_routines::fformat("(i5)", {i % 99999 + 1}) + "  CA  ALA A" +
                    format_routines::fformat("(i4)", {i % 9999 + 1}) + "    " + field(8) + field(8) + field(8) +
                    field(6) + field(6);
    lines.push_back(l);
    text += l + "\n";
  }
  ASSERT_EQ(read(text), 0);
  ASSERT_EQ(mdl->cd.natm, 3000);
  for (int a = 1; a <= 3000; ++a) {
    float v[5];
    char a4[4], a3[3], a1[1], a5[5];
    int ierr = 0;
    // The same line is read through the general format, which skips the record name and serial.
    // Atoms count from 1 and the vector from 0, hence a - 1. The text fields are read but not
    // compared.
    format_routines::fread_record("(6x,5x,1x,a4,1x,a3,1x,a1,a5,3x,3f8.3,2f6.2)", lines[a - 1],
                                  {kor::ftext(a4, 4), kor::ftext(a3, 3), kor::ftext(a1, 1), kor::ftext(a5, 5), &v[0],
                                   &v[1], &v[2], &v[3], &v[4]},
                                  ierr);
    ASSERT_EQ(ierr, 0) << lines[a - 1];
    // Fatal, with the line printed, so the first mismatch ends the test instead of flooding the
    // output.
    ASSERT_EQ(mdl->cd.x(a), v[0]) << lines[a - 1];
    ASSERT_EQ(mdl->cd.y(a), v[1]) << lines[a - 1];
    ASSERT_EQ(mdl->cd.z(a), v[2]) << lines[a - 1];
    ASSERT_EQ(mdl->cd.occ(a), v[3]) << lines[a - 1];
    ASSERT_EQ(mdl->cd.biso(a), v[4]) << lines[a - 1];
  }
}

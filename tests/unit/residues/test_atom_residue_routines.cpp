// Residue-type codes and kinds, atom names, types and classes, atom and
// residue specifiers, look-ups in a model and the duplicate checks: on the
// installation's residue-type library and on a model of two real
// structures (a trypsin chain H with insertion codes, and a cytochrome c
// with a blank chain identifier and negative residue numbers).
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "common/residues_common.h"
#include "common/special_common.h"
#include "common/garray.h"
#include "memory/memory_array.h"
#include "memory/memory_atom_classes.h"
#include "memory/memory_libraries.h"
#include "memory/memory_model.h"
#include "memory/memory_sequence.h"
#include "memory_fixtures.h"
#include "pdb_loader.h"
#include "routines/residues/atom_residue_routines.h"
#include "routines/residues/residue_type_routines.h"
#include "test_support.h"
#include "installed_libraries.h"

using atom_residue_routines::resparse2;

namespace {

// Builds just the sequence part that resparse2 reads: residue numbers, chain identifiers and the
// first and last residue of each chain. Residues are indexed from 1 straight through the chains.
// With chains A (1 2 3 4) and B (1 2 10A), nres is 7, chain A spans residues 1 to 4 and chain B
// spans 5 to 7, so "2:B" means residue index 6.
struct test_model {
  memory_sequence::sequence seq;
  kor::garray<kor::chr, 1> resnum{5};
  // chains: (identifier, residue numbers)
  explicit test_model(const std::vector<std::pair<std::string, std::vector<std::string>>>& chains) {
    int n = 0;
    // The residue count has to be known before alloc_sequence runs, because the maxima derived
    // from it are set before the allocation; the names are filled in afterwards, in a second walk
    // over the chains.
    for (auto& c : chains) n += static_cast<int>(c.second.size());
    memory_sequence::init_sequence(seq);
    seq.nres = n;
    seq.nseg = static_cast<int>(chains.size());
    // At least one slot is asked for even when there are no chains. The counts nres and nseg stay
    // 0, so the empty model is told apart by its counts and not by missing arrays.
    seq.maxres = std::max(n, 1);
    seq.maxseg = std::max(seq.nseg, 1);
    memory_sequence::alloc_sequence(seq);
    memory_array::alloc1chr(resnum, 1, seq.maxres, false, "test", "resnum");
    // r is not reset between chains, which keeps the residue index continuous. A chain without
    // residues would get iress2 = iress1 - 1, an empty range.
    int r = 0, k = 0;
    for (auto& c : chains) {
      ++k;
      seq.segid(k).assign(c.first);
      seq.iress1(k) = r + 1;
      for (auto& num : c.second) resnum(++r).assign(num);
      seq.iress2(k) = r;
    }
  }
};

// Both texts keep their full field width, trailing blanks included, so the tests can check the
// padding as well as the value.
struct Resolved {
  std::string number, chain;
};

Resolved resolve(const std::string& spec, const test_model& m, int number_len = 20, int chain_len = 1) {
  // The fields start as question marks, so a character that resparse2 leaves unwritten shows up in
  // the comparison. Their lengths are part of the test: the caller's field width limits how much
  // of a number or chain can be held.
  std::string num(number_len, '?'), chn(chain_len, '?');
  resparse2(spec, kor::ftext(num.data(), number_len), kor::ftext(chn.data(), chain_len), m.resnum, m.seq);
  return {num, chn};
}

// Blanks are appended first and the result is then cut to n, so the same expression pads short
// text and truncates long text; pad("", 1) is one blank, the form a blank chain takes.
std::string pad(const std::string& s, size_t n) { return (s + std::string(n, ' ')).substr(0, n); }

}  // namespace

// Residues 1 to 4 are chain A and 5 to 7 are chain B. "3$3:A" starts at index 3 and reaches 6,
// which is number 2 of chain B. "2$-5:B" starts at 6 and would reach 1 exactly, and "10A$9:B"
// would go from 7 to 16 and is held at 7.
TEST(Resparse2, ResolvesNumberChainAndOffset) {
  test_model m({{"A", {"1", "2", "3", "4"}}, {"B", {"1", "2", "10A"}}});
  struct Case {
    std::string spec, number, chain;
  } cases[] = {
      {"2:A", "2", "A"},
      {"2:B", "2", "B"},
      {"1$2:A", "3", "A"},        // offset within the chain
      {"3$3:A", "2", "B"},        // offset across the chain end: chain of the residue reached
      {"2$-5:B", "1", "A"},       // clamped to the first residue
      {"10A$9:B", "10A", "B"},    // clamped to the last residue
      {"  3 :A", "3", "A"},       // the number stands as a word among blanks
      {"1$1.6:A", "3", "A"},      // the offset is rounded
      {"1$x:A", "1", "A"},        // an unreadable offset is 0
      {"5:A", "5", "A"},          // no match: the split parts
      {"2:C", "2", "C"},
      {"2", "2", " "},            // no ":" gives a blank chain, which no chain has
      {":A", "", "A"},
      {"$1:A", "", "A"},
      {"12:A", "12", "A"},        // "1" and "2" are not whole words of "12"
  };
  for (const Case& c : cases) {
    Resolved r = resolve(c.spec, m);
    EXPECT_EQ(r.number, pad(c.number, 20)) << c.spec;
    EXPECT_EQ(r.chain, pad(c.chain, 1)) << c.spec;
  }
}

TEST(Resparse2, ChainComparisonIsOverTheWholeText) {
  test_model m({{"AB", {"1", "2"}}, {"A", {"7", "8"}}});
  // A chain out of one character never equals "AB".
  EXPECT_EQ(resolve("1:AB", m).number, pad("1", 20));
  // With four characters for the chain, "AB" fits whole and matches. The two trailing blanks in
  // the expected text come from the field width, not from the model.
  Resolved wide = resolve("2:AB", m, 20, 4);
  EXPECT_EQ(wide.number, pad("2", 20));
  EXPECT_EQ(wide.chain, "AB  ");
  Resolved a = resolve("8:A", m, 5, 3);
  EXPECT_EQ(a.number, "8    ");
  EXPECT_EQ(a.chain, "A  ");
  // A blank chain identifier matches a specifier without a chain.
  test_model blank({{"", {"5", "6"}}});
  // "6" is residue index 2 of the blank chain; the offset -1 leads to index 1, whose number is 5.
  // The minus sign after "$" belongs to the offset.
  Resolved b = resolve("6$-1", blank, 5);
  EXPECT_EQ(b.number, "5    ");
  EXPECT_EQ(b.chain, " ");
}

TEST(Resparse2, EmptyModelKeepsTheSplitParts) {
  test_model m({});
  // With nres at 0 there is no residue to match, so the outcome is the specifier's own text. The
  // number is cut to the five characters of the field: "1234567" becomes "12345".
  Resolved r = resolve("1234567:B", m, 5);
  EXPECT_EQ(r.number, "12345");
  EXPECT_EQ(r.chain, "B");
}

// ---- on the installation's residue-type library and real structures --------

namespace {

using memory_libraries::libraries;
using memory_model::model;
using namespace atom_residue_routines;

// Rebuilds the prefix of a log line: the routine name cut or filled with underscores to 7
// characters, the number right-aligned in 4, the level letter and "> ". So ("iup2crm", 280, 'W')
// gives "iup2crm_280W> ", and a long name such as relabel_duplicate_chain_ids appears as
// "relabel". The number may have at most four digits, since the unsigned subtraction would wrap
// round for a longer one.
std::string tag(std::string routine, int n, char level) {
  routine.resize(7, '_');
  std::string num = std::to_string(n);
  return routine + std::string(4 - num.size(), '_') + num + level + "> ";
}

// A libraries object with the installation's residue types.
using Installed = kortest::ResidueTypes;

// The model of chain H of a trypsin followed by a cytochrome c with a blank
// chain identifier: residues 1..241 (numbers 16..251 with insertion codes)
// and 242..349 (numbers -5..-1 and 1..103).
struct TwoChains : ::testing::Test {
  // googletest makes a new fixture object for each test, so a test may change the model without
  // affecting the next. The library is a member because loading the model needs it, and it
  // outlives the model, which TearDown frees before the members are destroyed.
  Installed lib;
  model* mdl = memory_model::new_model();
  void SetUp() override {
    // The file order fixes the residue indices used throughout these tests: trypsin first,
    // cytochrome c second. A fatal failure here or in the two counts below keeps the test body
    // from running, so the tests need not check their indices again.
    ASSERT_TRUE(kortest::load_pdb(*mdl, *lib.libs,
                                  {kortest::data_dir() + "/1KIG_H.pdb.gz", kortest::data_dir() + "/d1yeb__.pdb.gz"}));
    ASSERT_EQ(mdl->seq.nres, 349);
    ASSERT_EQ(mdl->seq.nseg, 2);
  }
  void TearDown() override { memory_model::free_model(mdl); }
  int res(const std::string& spec) const { return iresind(spec, mdl->cd.resnum, mdl->seq, mdl->seq.nres); }
  // Goes from a text specifier to an atom index, 0 if there is no such atom. The residue found on
  // the way is dropped; tests that need it take it from iresatm of the atom.
  int atom(const std::string& spec, int& ierr) const {
    int ires = 0;
    return indxatm2(spec, ires, mdl->cd.resnum, mdl->seq, mdl->seq.nres, mdl->cd.atmnam, mdl->cd.iatmr1,
                    mdl->cd.natm, ierr);
  }
  // Turns an atom index back into "name:number" through iresatm, so the expectations can be read
  // without knowing atom indices. The number is trimmed on both sides because it is stored with
  // blanks around it, as in " 196 ". An index below 1 becomes "none" before any array is touched.
  std::string atom_label(int a) const {
    return a < 1 ? "none" : std::string(kor::trim_right(mdl->cd.atmnam(a))) + ":" +
                                std::string(kor::trim_both(mdl->cd.resnum(mdl->cd.iresatm(a))));
  }
};

}  // namespace

TEST(ResidueCodes, Conversions) {
  Installed l;
  const libraries& b = *l;
  EXPECT_EQ(istr2int("WAT", b), b.iwattyp);
  EXPECT_EQ(istr2int("HO", b), 0);
  EXPECT_EQ(istr2int("   ", b), 0);
  EXPECT_EQ(istr2int("  TRP ", b), 19);
  // One type below the range, one just past its end and 0 must give the same fallback in the three
  // forms: one letter, three letters and four letters.
  for (int t : {0, b.nrestyp + 1, -3}) {
    EXPECT_EQ(int2chr(t, b), '.');
    EXPECT_EQ(int2str(t, b), "BLK");
    EXPECT_EQ(int2crm(t, b), "BLK ");
  }
  EXPECT_EQ(int2str(24, b), "HOH");
  EXPECT_EQ(int2crm(24, b), "TIP3");
  EXPECT_EQ(int2crm(6, b), "GLY ");
  EXPECT_EQ(icrm2int("TIP3", b), 24);
  EXPECT_EQ(icrm2int("GLY", b), 6);
  EXPECT_EQ(icrm2int("GLY   ", b), 6);
  // The look-up is case-sensitive: trailing blanks are ignored in the line before, but lower case
  // finds no type.
  EXPECT_EQ(icrm2int("gly", b), 0);
  EXPECT_EQ(ichr2int('\0', b), 0);
  EXPECT_EQ(ichr2int('J', b), 0);
  EXPECT_EQ(chr2str('W', b), "TRP");
  EXPECT_EQ(chr2str('J', b), "BLK");
  EXPECT_EQ(str2chr("MET", b), 'M');
  EXPECT_EQ(str2chr("QQQ", b), '.');
  EXPECT_EQ(iedsm2int("ALA"), 0);
  // Kinds.
  EXPECT_TRUE(notiaa(b.igaptyp, b));
  EXPECT_TRUE(notaa1('/', b));
  EXPECT_FALSE(notaa1('J', b));
  EXPECT_FALSE(notaa3("ALA", b));
  EXPECT_TRUE(notaa4("GAP", b));
  EXPECT_TRUE(is_hetatm(b.iwattyp, b));
  EXPECT_FALSE(is_hetatm(1, b));
  EXPECT_FALSE(is_hetatm(0, b));
  EXPECT_TRUE(is_unknown_res(0, b));
  EXPECT_TRUE(is_unknown_res(b.iblktyp, b));
  EXPECT_FALSE(is_unknown_res(1, b));
  EXPECT_TRUE(is_water(24, b));
  // Arrays of codes.
  const int32_t types[] = {1, 19, 0, 21};
  kor::fchar<2> texts[4];
  int2chrn(types, kor::ftext_array(texts, 4), 4, b);
  EXPECT_EQ(texts[0].str() + texts[1].str() + texts[2].str() + texts[3].str(), "AW.-");
  // The start value -1 would reveal an element that chr2intn skipped. The round trip is not exact:
  // type 0 is written as '.', and '.' reads back as 23, while 21 goes to '-' and returns as 21.
  int32_t back[4] = {-1, -1, -1, -1};
  chr2intn(kor::ftext_list(texts, 4), back, 4, b);
  EXPECT_EQ(std::vector<int32_t>(back, back + 4), (std::vector<int32_t>{1, 19, 23, 21}));
}

TEST(ResidueCodes, TypesOfNamesMetInAFile) {
  Installed l;
  libraries& b = *l;
  residue_type_cache cache(b);
  struct Case {
    std::string_view name;
    int type;
  } cases[] = {
      {"CYS", 2},    {"GLN", 14},  // the two names share a slot of the table
      {"ALA", 1},    {"ALA      ", 1},  {"HSD", 7},
      {"TIP3", 24},  {"TIP", 0},  // the first three characters of a longer name are no name
      {"  TRP ", 19}, {"HO", 0},   {"", 0},
  };
  // Each name twice, in both orders, so that a name met again is found as it
  // was first looked up.
  for (int pass = 0; pass < 2; ++pass)
    for (size_t i = 0; i < std::size(cases); ++i) {
      // The second pass walks the list backwards: i = 0 takes the last of the ten names, i = 9 the
      // first. CYS and GLN, which compete for one slot, are therefore met in both orders.
      const Case& c = cases[pass == 0 ? i : std::size(cases) - 1 - i];
      EXPECT_EQ(cache.type_of(c.name), c.type) << "[" << c.name << "], pass " << pass;
    }
  // A type added while the file is read is found from then on.
  EXPECT_EQ(cache.type_of("QQQ"), 0);
  // "QQQ" was looked up just before and gave 0. That earlier miss must not be remembered as an
  // answer, or the type added here would stay invisible to the cache.
  const int added = residue_type_routines::add_residue_type(b, ".", "QQQ", "QQQ", true, b.idefatm);
  EXPECT_EQ(cache.type_of("QQQ"), added);
  // More names than the table holds: every one still gets its type.
  for (int k = 0; k < 200; ++k) {
    // k % 90 yields the names Q10 to Q99, and k from 90 on repeats them, so unknown names are met
    // both for the first time and again. QQQ and GLN are asked for between them, so a known type
    // has to survive the crowding or be looked up anew.
    const std::string name = "Q" + std::to_string(10 + k % 90);
    EXPECT_EQ(cache.type_of(name), 0) << name;
    EXPECT_EQ(cache.type_of("QQQ"), added);
    EXPECT_EQ(cache.type_of("GLN"), 14);
  }
}

TEST(ResidueCodes, IdentifiersAndSequenceFix) {
  EXPECT_TRUE(reseqv2("  10 ", "A", "10", "A                   "));
  EXPECT_FALSE(reseqv2("  10 ", "A", "10A", "A"));
  EXPECT_FALSE(reseqv2("10A", "A", "10", "A"));
  EXPECT_FALSE(reseqv2("10", "A", "  ", "A"));
  EXPECT_FALSE(reseqv2("10", "A", "10", "B"));
  // In reseqv3 the chain "@" stands for any chain, on either side of the comparison; the residue
  // numbers must still agree. Without it, A and B differ as usual.
  EXPECT_TRUE(reseqv3("10", "@", "10", "B"));
  EXPECT_TRUE(reseqv3("10", "B", "10", "@"));
  EXPECT_FALSE(reseqv3("10", "A", "10", "B"));
  Installed l;
  const libraries& b = *l;
  // B Z X and a chain break in an alignment row "AB-Z/X".
  std::string row = "AB-Z/X";
  const int ib = ichr2int('B', b), iz = ichr2int('Z', b), ix = ichr2int('X', b);
  // types has one entry per residue, while the row has one per alignment column. positions gives
  // the 1-based column of each residue: residue 3 (Z) is in column 4 and residue 4 (X) in column
  // 6.
  std::vector<int32_t> types = {1, ib, iz, ix};
  std::vector<int32_t> positions = {1, 2, 4, 6};
  // The reverse map, from column to residue, with 0 in the gap column 3. Column 5 holds the chain
  // break and starts with the arbitrary value 9, so that the change to 0 can be seen.
  std::vector<int32_t> posres = {1, 2, 0, 3, 9, 4};
  // Changes three things together: the letters of the row, the types and the column map. B becomes
  // N (12), Z becomes Q (14) and X becomes G (6); the break becomes a gap with residue 0.
  // positions is passed in to find the column of a changed residue.
  fixseq(types, 4, posres, 6, kor::ftext(row.data(), 6), positions, b);
  EXPECT_EQ(row, "AN-Q-G");
  EXPECT_EQ(types, (std::vector<int32_t>{1, 12, 14, 6}));
  EXPECT_EQ(posres, (std::vector<int32_t>{1, 2, 0, 3, 0, 4}));
}

TEST(AtomNames, Tests) {
  // The position of a digit matters: "1HB" is a hydrogen, but " 1HB" with a leading blank is not,
  // although " HB" is. OT1 counts as main chain while OXT does not, so code that treats terminal
  // oxygens cannot rely on mnch_atom for both.
  struct Case {
    const char* name;
    bool hydrogen, alpha, mainchain;
  } cases[] = {
      {"H", true, false, false},      {"HB2", true, false, false}, {"1HB", true, false, false},
      {" HB", true, false, false},    {" 1HB", false, false, false}, {"CH", false, false, false},
      {" CA ", false, true, true},    {"CA1", false, false, false}, {"OT1", false, false, true},
      {"O", false, false, true},      {"OXT", false, false, false}, {"    ", false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_hydrogen(c.name), c.hydrogen) << c.name;
    EXPECT_EQ(is_alphacarbon(c.name), c.alpha) << c.name;
    EXPECT_EQ(mnch_atom(c.name), c.mainchain) << c.name;
  }
  // "X" as the first argument of atmxeqv matches any type; atmeqvf below makes no such exception.
  EXPECT_TRUE(atmxeqv("X", "CT1"));
  EXPECT_TRUE(atmxeqv("CT1 ", "CT1"));
  EXPECT_FALSE(atmxeqv("CT2", "CT1"));
  EXPECT_FALSE(atmeqvf("X", "CT1"));
  const std::pair<const char*, const char*> defaults[] = {
      {" CB", "CT2"}, {"NZ", "N"}, {"OG", "O"}, {"HA", "H"}, {"SG", "S"}, {"FE", "C"}, {"", "C"}};
  for (auto [in, out] : defaults) {
    // The default type is worked out from the atom name alone, with no residue involved. Names
    // outside the known patterns, such as "FE" or an empty one, end at plain "C".
    kor::fchar<4> t;
    diup2crm(in, t);
    EXPECT_EQ(t.trimmed(), out) << in;
  }
}

namespace {
// Atom types: the defaults of diup2crm and the types of an ALA entry.
void set_atom_types(libraries& b, const std::vector<std::string>& names) {
  // The count and the maximum are set before alloc_libraries, which must have them to make room
  // for the names. A type's number is its place in the list, counted from 1.
  b.natmtyp = static_cast<int>(names.size());
  b.maxatmtyp = b.natmtyp;
  memory_libraries::alloc_libraries(b);
  for (int i = 1; i <= b.natmtyp; ++i) b.chmatm(i).assign(names[i - 1]);
}
}  // namespace

TEST(AtomTypes, FromTopologyOrDefaults) {
  Installed l;
  libraries& b = *l.libs;
  // The order gives the numbers used below: CT2 is 1, O is 3, CT3 is 9 and UNDF is 10. The
  // defaults that diup2crm can return come first, so a fallback and a topology type are easy to
  // tell apart.
  set_atom_types(b, {"CT2", "N", "O", "H", "S", "C", "NH1", "CT1", "CT3", "UNDF"});
  EXPECT_EQ(iacrmtyp("CT3", b), 9);
  EXPECT_EQ(iacrmtyp("CT", b), 0);
  int itype = -1, ierr = -1;
  // warned is passed in and changed by the call. The first fallback for lack of topology writes
  // message 280 and sets it; the second call, for OG, sees it set and stays silent, which is why
  // one line is expected in the log for two calls.
  bool warned = false;
  {
    kortest::LogCapture cap;
    iup2crm("CB", itype, 1, warned, b, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(itype, 1);
    EXPECT_TRUE(warned);
    iup2crm("OG", itype, 16, warned, b, ierr);
    EXPECT_EQ(itype, 3);
    const std::string log = cap.joined();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_NE(log.find(tag("iup2crm", 280, 'W')), std::string::npos) << log;
  }
  {
    kortest::LogCapture cap;
    // A residue type of 0 is an error of its own (237) even though warned is already true; the
    // flag silences the warning and not the error.
    iup2crm("CB", itype, 0, warned, b, ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_NE(cap.joined().find(tag("iup2crm", 237, 'E')), std::string::npos);
  }
  // With the topology entry of ALA.
  b.tpl.nsubmodel = 1;
  auto& ala = b.tpl.restyp(1);
  ala.natm = 3;
  const char* an[] = {"N", "CA", "CB"};
  const char* at[] = {"NH1", "CT1", "CT3"};
  for (int a = 0; a < 3; ++a) {
    // The topology entry holds bare character arrays of fixed width, 6 for atom names and 4 for
    // types. They are wrapped as ftext for the assignment, so the rest of the field is taken care
    // of and no terminating zero is needed.
    kor::ftext(ala.atmnam[a], 6).assign(an[a]);
    kor::ftext(ala.atmtyp[a], 4).assign(at[a]);
  }
  kortest::LogCapture cap;
  warned = false;
  // With an entry for ALA, CB takes the type written there, CT3 (9), instead of the default CT2
  // (1) that the same call returned earlier.
  iup2crm("CB", itype, 1, warned, b, ierr);
  EXPECT_EQ(itype, 9);
  iup2crm("OXT", itype, 1, warned, b, ierr);  // a terminal oxygen: no message
  EXPECT_EQ(itype, 3);
  EXPECT_EQ(cap.joined(), "");
  // CG is not in the ALA entry, so the default CT2 (1) is used and message 279 is written. warned
  // stays false: it belongs to the case without topology, message 280, and does not limit this
  // one.
  iup2crm("CG", itype, 1, warned, b, ierr);
  EXPECT_EQ(itype, 1);
  EXPECT_NE(cap.joined().find(tag("iup2crm", 279, 'W')), std::string::npos) << cap.joined();
  EXPECT_FALSE(warned);
  // Type names of model atoms.
  memory_model::model* m = memory_model::new_model();
  m->cd.natm = 2;
  m->cd.maxatm = 2;
  memory_model::alloc_model(*m);
  m->iatttyp(1) = 9;
  m->iatttyp(2) = 10;
  // iatund is shared global state: it names the type number that counts as undefined. With 10,
  // atom 2 is undefined while atom 1 (type 9) is defined. Atom 3 lies past natm = 2 and is given
  // the name UNDF as well.
  special_common.iatund = 10;
  EXPECT_EQ(atmchm(1, 2, m->iatttyp, b), "CT3 ");
  EXPECT_EQ(atmchm(3, 2, m->iatttyp, b), "UNDF");
  EXPECT_TRUE(atdefined(1, m->iatttyp, 2));
  EXPECT_FALSE(atdefined(2, m->iatttyp, 2));
  // The global outlives this test, so it is set to 0 before the next test in the same process
  // runs.
  special_common.iatund = 0;
  memory_model::free_model(m);
}

TEST(AtomClasses, FirstMatchAndDisulfides) {
  Installed l;
  const libraries& b = *l;
  memory_atom_classes::atom_classes atc;
  memory_atom_classes::init_atom_classes(atc);
  const std::pair<const char*, const char*> entries[] = {{"ALA", "CB"}, {"*", "CA"}, {"CSS", "SG"}, {"CYS", "SG"},
                                                          {"*", "N"},   {"GLY", "N"}};
  atc.nattmod = 6;
  atc.maxattmod = 6;
  memory_atom_classes::alloc_atom_classes(atc);
  for (int k = 1; k <= 6; ++k) {
    atc.attmod(1, k).assign(entries[k - 1].first);
    atc.attmod(2, k).assign(entries[k - 1].second);
    // The class number equals the entry number, so a result says directly which entry matched.
    atc.iatmgrp(k) = k;
  }
  kortest::LogCapture cap;
  EXPECT_EQ(iatmcls(1, "CB", atc, b), 1);
  EXPECT_EQ(iatmcls(1, "CA", atc, b), 2);
  EXPECT_EQ(iatmcls(6, "N", atc, b), 5);  // "*" before GLY shadows it
  EXPECT_EQ(iatmcls(1, "*", atc, b), 1);
  // Residue type 0 together with SG reaches entry 3, the CSS one for bridged cysteines, ahead of
  // the plain CYS entry after it.
  EXPECT_EQ(iatmcls(0, "SG", atc, b), 3);
  EXPECT_EQ(cap.joined(), "");
  EXPECT_EQ(iatmcls(1, "HB1", atc, b), 0);           // hydrogen: silent
  EXPECT_EQ(iatmcls(b.iwattyp, "OH2", atc, b), 0);   // HETATM type: silent
  EXPECT_EQ(cap.joined(), "");
  EXPECT_EQ(iatmcls(1, "OXT", atc, b), 0);
  EXPECT_NE(cap.joined().find("ALA:OXT"), std::string::npos) << cap.joined();
  EXPECT_NE(cap.joined().find(tag("iatmcls", 286, 'W')), std::string::npos) << cap.joined();
}

TEST_F(TwoChains, ResidueSpecifiers) {
  struct Case {
    const char* spec;
    int ires;
  } cases[] = {
      {"16:H", 1},      {"61:H", 46},     {"61A:H", 47},   {"62:H", 48},      {"131B:H", 120},
      {"195:H", 185},   {"195$1:H", 186}, {"195$-1:H", 184}, {"195$0.6:H", 186}, {"251:H", 241},
      {"251$1:H", 242}, {"16$-5:H", 1},   {"103$9", 349},  {"-5", 242},       {"-5:", 242},
      {"1", 247},       {"16", 262},      {"1:H", 0},      {"16:HX", 1},      {"999:H", 0},
      {"61 61A:H", 46}, {"", 0},          {":H", 0},       {"$3:H", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(res(c.spec), c.ires) << c.spec;
  const auto& cd = mdl->cd;
  const auto& seq = mdl->seq;
  // "!" followed by a number is taken as the residue index itself and is not checked against the
  // number of residues, as "!500" shows. It has to be the first character: with a blank before it
  // the result is 0. resind does check, and turns "!500" into "UNDEFD".
  EXPECT_EQ(iresind2("!7", cd.resnum, seq, 349), 7);
  EXPECT_EQ(iresind2("!500", cd.resnum, seq, 349), 500);
  EXPECT_EQ(iresind2(" !7", cd.resnum, seq, 349), 0);
  EXPECT_EQ(iresind2("!x", cd.resnum, seq, 349), 0);
  EXPECT_EQ(iresind2("61A:H", cd.resnum, seq, 349), 47);
  // The text has 7 characters: the number with its leading blanks, a colon, the chain and blanks
  // to fill. A blank insertion code is dropped before the colon, which is why "-5" ends in two
  // blanks: one for the blank chain and one as filling.
  EXPECT_EQ(resind("61A:H", cd.resnum, seq, 349).view(), "  61A:H");
  EXPECT_EQ(resind("-5", cd.resnum, seq, 349).view(), "  -5:  ");
  EXPECT_EQ(resind("999:H", cd.resnum, seq, 349).view(), "UNDEFD ");
  EXPECT_EQ(resind("!500", cd.resnum, seq, 349).view(), "UNDEFD ");
  EXPECT_EQ(atmreschn("CA", cd.resnum, 47, seq).view(), "CA:  61A:H  ");
  kor::fchar<5> number;
  kor::fchar<20> chain;
  // Here the offset is applied, so 195 becomes 196. The number comes back in its stored form, with
  // a blank in the place of the insertion code.
  resparse2("195$1:H", number, chain, cd.resnum, seq);
  EXPECT_EQ(number.view(), " 196 ");
  EXPECT_EQ(chain.trimmed(), "H");
  int offset = 0;
  // resparse just splits the text and gets no model, so the number stays 61A and the offset is
  // handed back for the caller to apply.
  resparse("61A$-2:H", number, chain, offset);
  EXPECT_EQ(number.trimmed(), "61A");
  EXPECT_EQ(offset, -2);
  // Lists of residue specifiers.
  kor::fchar<10> specs[3] = {kor::fchar<10>("16:H"), kor::fchar<10>("61A:H"), kor::fchar<10>("77:Q")};
  int32_t found[3] = {};
  int ierr = 0;
  kortest::LogCapture cap;
  // The count passed in limits the work: with 2 the unknown "77:Q" in the third place is not
  // looked at. With 3 the same list fails, and the message names the specifier.
  iresinda(kor::ftext_list(specs, 2), 2, found, cd.resnum, seq, 349, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(found[1], 47);
  iresinda(kor::ftext_list(specs, 3), 3, found, cd.resnum, seq, 349, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(cap.joined().find(tag("iresinda", 277, 'E')), std::string::npos) << cap.joined();
  EXPECT_NE(cap.joined().find("77:Q"), std::string::npos);
}

TEST_F(TwoChains, AtomSpecifiers) {
  struct Case {
    const char* spec;
    std::string atom;  // name:number of the atom found, "none"
    int ierr;
  } cases[] = {
      {"CA:16:H", "CA:16", 0},  {"CA:61A:H", "CA:61A", 0}, {"OG:195:H", "OG:195", 0},
      {"CA:195$1:H", "CA:196", 0}, {"N:-5", "N:-5", 0},     {"XX:16:H", "none", 0},
      {"CA:999:H", "none", 0},  {"CA:16", "CA:16", 0},      {":16:H", "none", 1},
      {"CA", "none", 1},
  };
  // Two outcomes are kept apart. A specifier that can be read but names no atom, such as "XX:16:H"
  // or "CA:999:H", gives atom 0 with ierr 0 and so must be tested through the index; one that
  // lacks the atom name or the residue sets ierr and writes message 278.
  for (const Case& c : cases) {
    kortest::LogCapture cap;
    int ierr = -1;
    const int a = atom(c.spec, ierr);
    EXPECT_EQ(atom_label(a), c.atom) << c.spec;
    EXPECT_EQ(ierr, c.ierr) << c.spec;
    if (c.ierr) {
      EXPECT_NE(cap.joined().find(tag("indxatm2", 278, 'E')), std::string::npos) << c.spec;
    }
  }
  // "CA:16" without a chain is residue 16 of the blank chain.
  int ierr = 0;
  EXPECT_EQ(mdl->cd.iresatm(atom("CA:16", ierr)), 262);
  kor::fchar<12> specs[3] = {kor::fchar<12>("CA:16:H"), kor::fchar<12>("CB:18:H"), kor::fchar<12>("N:17:H")};
  int32_t iatm[3] = {};
  bool all = false;
  // A missing atom does not stop the list: its element becomes 0, all becomes false, ierr stays 0
  // and the following specifiers are still resolved. Here CB of residue 18 is missing, yet N of
  // residue 17 after it is found.
  indxatm2n(kor::ftext_list(specs, 3), iatm, 3, all, mdl->cd.resnum, mdl->seq, 349, mdl->cd.atmnam, mdl->cd.iatmr1,
            mdl->cd.natm, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_FALSE(all);  // glycine 18 has no CB
  EXPECT_EQ(iatm[0], 2);
  EXPECT_EQ(iatm[1], 0);
  EXPECT_EQ(atom_label(iatm[2]), "N:17");
}

TEST_F(TwoChains, RelativeAtomSpecifiers) {
  const auto& cd = mdl->cd;
  // The number before the colon counts in this list from 1, and without a number the first entry
  // is meant. A sign before the atom name moves along the chain: "1:-C" is residue 184, "1:+N" is
  // 186 and "2:#N" goes two on from 47 to 49; "2:*CB" stays in 47.
  const int32_t irs[] = {185, 47};  // SER 195 and ALA 61A
  struct Case {
    const char* spec;
    std::string atom;
    int ires, ierr;
  } cases[] = {
      {"1:CA", "CA:195", 185, 0}, {"1:-C", "C:194", 184, 0},  {"1:+N", "N:196", 186, 0},
      {"2:*CB", "CB:61A", 47, 0}, {"2:#N", "N:63", 49, 0},    {"01:OG", "OG:195", 185, 0},
      {"CA", "CA:195", 185, 0},   {"-O", "O:194", 184, 0},    {"0:CA", "none", 185, 0},
      {"3:CA", "none", -7, 1},    {"12:CA", "none", -7, 1},
  };
  for (bool by_residue_index : {false, true}) {
    for (const Case& c : cases) {
      kortest::LogCapture cap;
      kor::fchar<4> name;
      const kor::fchar<8> spec(c.spec);
      // -7 is no valid residue, so the expected -7 in the two error cases shows that a failed
      // parse leaves ires as it was. Both routines are held to the same table; one finds atoms
      // through iresatm, the other through iatmr1.
      int ires = -7, iatm = -7, ierr = -1;
      if (by_residue_index)
        i2atint(spec, cd.atmnam, cd.natm, cd.iresatm, irs, 2, mdl->seq.nres, ires, name, iatm, ierr);
      else
        iatint(spec, cd.atmnam, cd.natm, cd.iatmr1, irs, 2, mdl->seq.nres, ires, name, iatm, ierr);
      EXPECT_EQ(ierr, c.ierr) << c.spec;
      EXPECT_EQ(ires, c.ires) << c.spec;
      if (c.ierr == 0)
        EXPECT_EQ(atom_label(iatm), c.atom) << c.spec;
      else
        EXPECT_NE(cap.joined().find(tag("atmparse", 283, 'E')), std::string::npos) << c.spec;
    }
  }
  // A field narrower than 4 characters; a blank specifier in a list.
  kortest::LogCapture cap;
  kor::fchar<4> name;
  int n = 0, offset = 0, ierr = 0;
  atmparse2("CA", name, n, offset, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(cap.joined().find(tag("atmparse2", 247, 'E')), std::string::npos);
  kor::fchar<8> specs[3] = {kor::fchar<8>("1:CA"), kor::fchar<8>("2:CB"), kor::fchar<8>(" CA")};
  int32_t iatm[3] = {};
  bool all = true;
  fndatms(cd.atmnam, cd.iresatm, cd.iatmr1, cd.natm, mdl->seq.nres, kor::ftext_list(specs, 2), 2, iatm, irs, 2, all,
          true, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_TRUE(all);
  EXPECT_EQ(atom_label(iatm[1]), "CB:61A");
  // The third specifier starts with a blank and the list is refused with message 247, whereas the
  // call over the first two succeeded.
  fndatms(cd.atmnam, cd.iresatm, cd.iatmr1, cd.natm, mdl->seq.nres, kor::ftext_list(specs, 3), 3, iatm, irs, 2, all,
          false, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(cap.joined().find(tag("fndatms", 247, 'E')), std::string::npos);
  // An empty residue list resolves to no residue.
  int ires = -1;
  atmparse("CA  ", name, {}, 0, ires, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(ires, 0);
}

TEST_F(TwoChains, LookUps) {
  const auto& cd = mdl->cd;
  const auto& seq = mdl->seq;
  const int natm = cd.natm, nres = seq.nres;
  EXPECT_EQ(iatmr2(cd.iatmr1, nres, natm, nres), natm);
  // Residue 1 starts at atom 1 and ends at atom 8. The end of a residue follows from the start of
  // the next one; the last residue has no next, so its end must come from natm, which the line
  // before checks.
  EXPECT_EQ(iatmr2(cd.iatmr1, nres, natm, 1), 8);
  EXPECT_EQ(natmres(cd.iatmr1, 1, nres, natm), 8);
  EXPECT_EQ(natmres(cd.iatmr1, nres, nres, natm), natm - cd.iatmr1(nres) + 1);
  EXPECT_EQ(indxatm(" CA ", 47, cd.atmnam, cd.iatmr1, nres, natm), 351);
  EXPECT_EQ(find_atom_name(cd, nres, 185, "OG"), 1449);
  EXPECT_EQ(find_atom_name(cd, nres, 0, "OG"), 0);
  EXPECT_EQ(find_atom_name(cd, nres, nres + 1, "OG"), 0);
  // The array is 0-based while residues count from 1: element 46 belongs to residue 47 (61A) and
  // element 2 to residue 3, glycine 18.
  std::vector<int32_t> iatm(static_cast<size_t>(nres));
  int ierr = -1;
  {
    kortest::LogCapture cap;
    fndatmi(nres, natm, cd.atmnam, cd.iatmr1, "CA", iatm, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(iatm[46], 351);
    EXPECT_EQ(std::count(iatm.begin(), iatm.end(), 0), 0);
    fndatmi(nres, natm, cd.atmnam, cd.iatmr1, "CB", iatm, ierr);  // glycines lack CB: silent
    EXPECT_EQ(iatm[2], 0);
    EXPECT_EQ(cap.joined(), "");
    // OT1 is found in none of the 349 residues and is reported, while the missing CB of the
    // glycines above passed without a message. In both cases the elements of residues without the
    // atom are 0.
    fndatmi(nres, natm, cd.atmnam, cd.iatmr1, "OT1", iatm, ierr);
    EXPECT_NE(cap.joined().find(tag("fndatmi", 285, 'W')), std::string::npos) << cap.joined();
    EXPECT_NE(cap.joined().find("OT1 found in only        0 of      349"), std::string::npos) << cap.joined();
  }
  EXPECT_EQ(chain_for_residue(seq, 241), 1);
  EXPECT_EQ(chain_for_residue(seq, 242), 2);
  EXPECT_EQ(chain_for_residue(seq, 0), 0);
  const int32_t across[] = {cd.iatmr1(241), cd.iatmr1(242)};
  const int32_t within[] = {cd.iatmr1(242), natm};
  EXPECT_FALSE(atoms_in_same_chain(across, 2, cd.iresatm, natm, seq));
  EXPECT_TRUE(atoms_in_same_chain(within, 2, cd.iresatm, natm, seq));
  EXPECT_TRUE(atoms_in_same_chain({}, 0, cd.iresatm, natm, seq));
  const libraries& b = *lib;
  // The search includes its starting residue, as "*" from 180 returns 180, and goes forward: from
  // 180 the next SER is 185. A start of 0 or a name not met up to the end gives 0.
  EXPECT_EQ(find_residue_name(*mdl, 180, "SER", b), 185);
  EXPECT_EQ(find_residue_name(*mdl, 180, "*", b), 180);
  EXPECT_EQ(find_residue_name(*mdl, 0, "*", b), 0);
  EXPECT_EQ(find_residue_name(*mdl, 300, "TRP", b), 305);
  EXPECT_EQ(find_residue_name(*mdl, 300, "TIP3", b), 0);
  EXPECT_EQ(rnumchn(cd.resnum, 185, seq).view(), " 195:H ");
  // Checks of model state.
  EXPECT_FALSE(model_has_topology(*mdl));
  EXPECT_FALSE(topology_read(b.tpl));
  EXPECT_FALSE(parameters_read(b.prm));
  require_model(*mdl, "some_command", ierr);
  EXPECT_EQ(ierr, 0);
  model* empty = memory_model::new_model();
  kortest::LogCapture cap;
  // ierr is written on success as well as on failure, so the caller can test it without clearing
  // it first. The message carries the name passed in, cut to 7 characters like a routine name.
  require_model(*empty, "some_command", ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(cap.joined().find(tag("some_command", 582, 'E')), std::string::npos) << cap.joined();
  memory_model::free_model(empty);
  // Atom names of two models.
  kortest::LogCapture cmp;
  compatm(cd.atmnam, cd.atmnam, natm, natm);
  EXPECT_EQ(cmp.joined(), "");
  compatm(cd.atmnam, cd.atmnam, natm, natm - 1);
  EXPECT_NE(cmp.joined().find(tag("compatm", 245, 'W')), std::string::npos);
}

TEST_F(TwoChains, ClassesOfAModel) {
  memory_atom_classes::atom_classes atc;
  memory_atom_classes::init_atom_classes(atc);
  atc.nattmod = 2;
  atc.maxattmod = 2;
  memory_atom_classes::alloc_atom_classes(atc);
  // The CSS entry stands before the general one because the first match wins; the other way round,
  // class 1 would cover the bridged residues too.
  atc.attmod(1, 1).assign("CSS");
  atc.attmod(2, 1).assign("*");
  atc.iatmgrp(1) = 7;
  atc.attmod(1, 2).assign("*");
  atc.attmod(2, 2).assign("*");
  atc.iatmgrp(2) = 1;
  auto& m = *mdl;
  m.ndisu = 1;
  m.iss(1, 1) = 7;    // CYS 22
  m.iss(2, 1) = 241;  // the last residue of chain H
  const libraries& b = *lib;
  atmcls(m.seq.irestyp, m.cd.atmnam, m.cd.natm, m.seq.nres, m.cd.iresatm, m.iatta, m.ndisu, m.cd.iatmr1, m.iss, &atc, b);
  EXPECT_EQ(m.iatta(m.cd.iatmr1(7)), 7);
  // The atom just before the start of residue 8 is the last of residue 7, so the class reaches the
  // whole bridged residue and stops at its end.
  EXPECT_EQ(m.iatta(m.cd.iatmr1(8) - 1), 7);
  EXPECT_EQ(m.iatta(m.cd.iatmr1(8)), 1);
  EXPECT_EQ(m.iatta(m.cd.iatmr1(241)), 7);
  EXPECT_EQ(m.iatta(m.cd.iatmr1(242)), 1);
  // A null table is accepted and sets the classes to 0, overwriting the 7 left by the call before.
  atmcls(m.seq.irestyp, m.cd.atmnam, m.cd.natm, m.seq.nres, m.cd.iresatm, m.iatta, m.ndisu, m.cd.iatmr1, m.iss,
         nullptr, b);
  EXPECT_EQ(m.iatta(m.cd.iatmr1(7)), 0);
}

TEST(DuplicateLabels, ChainsAndResidueNumbers) {
  Installed lib;
  const std::string trypsin = kortest::data_dir() + "/1KIG_H.pdb.gz";
  {
    model* m = memory_model::new_model();
    ASSERT_TRUE(kortest::load_pdb(*m, *lib.libs, {trypsin, kortest::data_dir() + "/d1yeb__.pdb.gz"}));
    kortest::LogCapture cap;
    relabel_duplicate_chain_ids(m->seq);
    relabel_duplicate_resnums(*m);
    EXPECT_EQ(cap.joined(), "");
    memory_model::free_model(m);
  }
  model* m = memory_model::new_model();
  // Loading the same file twice gives two chains named H with equal residue numbers. One line is
  // then expected from the chain check and one from the residue check, not one per repeated
  // residue.
  ASSERT_TRUE(kortest::load_pdb(*m, *lib.libs, {trypsin, trypsin}));
  kortest::LogCapture cap;
  relabel_duplicate_chain_ids(m->seq);
  relabel_duplicate_resnums(*m);
  const std::string log = cap.joined();
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
  EXPECT_NE(log.find(tag("relabel_duplicate_chain_ids", 387, 'W')), std::string::npos) << log;
  EXPECT_NE(log.find("Residue    16 of chain  H occurs more than once"), std::string::npos) << log;
  // 61 and 61A are different residues.
  memory_sequence::sequence& seq = m->seq;
  // Shortens the model to the first 47 residues by changing the counts and the chain's end
  // together; the arrays stay as they are. Residues 46 and 47 are 61 and 61A, so the last pair
  // left differs by the insertion code alone.
  seq.nres = 47;
  seq.nseg = 1;
  seq.iress2(1) = 47;
  cap.clear();
  relabel_duplicate_resnums(*m);
  EXPECT_EQ(cap.joined(), "");
  // New segment identifiers.
  assign_segids(seq.segid, 1);
  // A single segment gets a blank identifier; letters starting at A are given out once there are
  // two.
  EXPECT_EQ(seq.segid(1).view(), std::string(20, ' '));
  seq.nseg = 2;
  assign_segids(seq.segid, 2);
  EXPECT_EQ(kor::trim_right(seq.segid(1)), "A");
  EXPECT_EQ(kor::trim_right(seq.segid(2)), "B");
  memory_model::free_model(m);
}

// Residue-type codes, atom names, atom types and classes, atom and residue
// specifiers, look-ups of atoms and residues in a model, and the duplicate
// checks of chain identifiers and residue numbers.
//
// Conventions:
// - Residue types are indices 1..nrestyp of the residue-type table of a
//   libraries object (residue_type_routines); 0 means none or unknown.
// - Names of atoms, residues and chains are fixed-width texts compared with
//   trailing blanks not counting, case-sensitively; a text "matched as a
//   word" stands between blanks or at the ends of the text
//   (string_routines::indexw).
// - Look-ups return 0 for "not found" without a message.
// - Arrays of coordinates and sequence records are passed as their garrays
//   (1-based): atom names atmnam (4 characters) and residues iresatm per
//   atom; first atoms iatmr1 and residue numbers resnum (5 characters) per
//   residue; the segments of a sequence record (identifiers segid of 20
//   characters, first and last residues iress1 and iress2).
// - Texts returned as std::string_view point into the libraries' tables (or
//   to a constant) and stay valid until the table next grows.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "exported/include/ftext.h"
#include "common/garray.h"

namespace memory_libraries {
struct libraries;
}
namespace memory_sequence {
struct sequence;
}
namespace memory_coordinates {
struct coordinates;
}
namespace memory_model {
struct model;
}
namespace memory_topology {
struct topology;
}
namespace memory_parameters {
struct parameters;
}
namespace memory_atom_classes {
struct atom_classes;
}

namespace atom_residue_routines {

using memory_libraries::libraries;
using text1 = kor::garray<kor::chr, 1>;
using int1 = kor::garray<int32_t, 1>;

// ---- residue-type codes -----------------------------------------------------

// The first type whose PDB-name field holds the name (its blanks ignored) as
// a word; 0 for a blank name or none.
int istr2int(std::string_view name, const libraries& libs);
// istr2int of the names met in one file, each looked up in the table once:
// a small open-addressed table of names of up to three characters (a name's
// blanks after the third character do not count), emptied when it is three
// quarters full; a longer name is looked up every time. Types are only ever
// appended to the table while a file is read, so the entries are dropped
// whenever the table's size changes.
class residue_type_cache {
 public:
  explicit residue_type_cache(const libraries& libs);
  int type_of(std::string_view name) {
    if (seen_ != nrestyp_) clear();
    uint32_t key = 0x01000000u;
    for (size_t k = 0; k < 3; ++k)
      key |= static_cast<uint32_t>(static_cast<unsigned char>(k < name.size() ? name[k] : ' ')) << (16 - 8 * k);
    for (size_t k = 3; k < name.size(); ++k)
      if (name[k] != ' ') return istr2int(name, libs_);
    uint32_t i = (key * 2654435761u) >> 26;
    while (slots_[i].key != key) {
      if (slots_[i].key == 0) {
        if (used_ == kSlots * 3 / 4) clear();
        ++used_;
        slots_[i] = {key, istr2int(name, libs_)};
        break;
      }
      i = (i + 1) % kSlots;
    }
    return slots_[i].type;
  }

 private:
  static constexpr uint32_t kSlots = 64;
  struct slot {
    uint32_t key;  // 0: empty
    int type;
  };
  void clear() {
    for (slot& s : slots_) s = {};
    used_ = 0;
    seen_ = nrestyp_;
  }
  const libraries& libs_;
  const int& nrestyp_;
  int seen_ = -1;
  uint32_t used_ = 0;
  slot slots_[kSlots] = {};
};
// The lowest type with the one-letter code c; 0 for none or code 0.
int ichr2int(char c, const libraries& libs);
// The first type whose CHARMM name equals the name; 0 for none.
int icrm2int(std::string_view name, const libraries& libs);
// The first EDSM code (residues_common.edsm_res) equal to the code; 0 for none.
int iedsm2int(std::string_view code);
// First 3 characters of the type's PDB-name field; "BLK" outside 1..nrestyp.
std::string_view int2str(int i, const libraries& libs);
// The type's one-letter code; "." outside 1..nrestyp.
char int2chr(int i, const libraries& libs);
// The type's CHARMM name (4 characters); "BLK " outside 1..nrestyp.
std::string_view int2crm(int i, const libraries& libs);
std::string_view chr2str(char c, const libraries& libs);
char str2chr(std::string_view name, const libraries& libs);
// texts(k) := the one-letter code of types[k-1], blank-padded (k = 1..n).
void int2chrn(std::span<const int32_t> types, kor::ftext_array texts, int n, const libraries& libs);
// types[k-1] := ichr2int of the first character of texts(k) (k = 1..n).
void chr2intn(kor::ftext_list texts, std::span<int32_t> types, int n, const libraries& libs);

// ---- residue kinds ----------------------------------------------------------

// The gap type or the chain-break type.
bool notiaa(int i, const libraries& libs);
bool notaa1(char c, const libraries& libs);
bool notaa3(std::string_view name, const libraries& libs);
bool notaa4(std::string_view charmm, const libraries& libs);
// The HETATM flag of type i (1..nrestyp; false outside).
bool is_hetatm(int i, const libraries& libs);
// Type 0, the BLK type, or a type whose one-letter code is ".".
bool is_unknown_res(int i, const libraries& libs);
bool is_water(int i, const libraries& libs);

// ---- residue identifiers ----------------------------------------------------

// number2 stands as a word in number1 and the chains are equal (trailing
// blanks not counting, so "A" equals a 20-character "A" segment identifier).
bool reseqv2(std::string_view number1, std::string_view chain1, std::string_view number2, std::string_view chain2);
// As reseqv2, but a chain "@" on either side matches every chain.
bool reseqv3(std::string_view number1, std::string_view chain1, std::string_view number2, std::string_view chain2);

// Sequence normalisation of an alignment row: types[0..n) of the residues,
// positions[k-1] the place (1..m) of residue k in the row text (m
// characters) and posres[p-1] the residue at place p. B becomes N and Z
// becomes Q, every type above 20 becomes GLY (text "G"), then every "/" of
// the text becomes "-" with residue 0 at its place.
void fixseq(std::span<int32_t> types, int n, std::span<int32_t> posres, int m, kor::ftext text,
            std::span<const int32_t> positions, const libraries& libs);

// ---- atom names, types and classes -----------------------------------------

// First non-blank character "H"; or a digit first and "H" second non-blank.
bool is_hydrogen(std::string_view name);
bool is_alphacarbon(std::string_view name);
// One of the main-chain names O OT1 OT2 C CA N.
bool mnch_atom(std::string_view name);
// a is the wildcard type "X" or equals b.
bool atmxeqv(std::string_view a, std::string_view b);
bool atmeqvf(std::string_view a, std::string_view b);

// The first atom type of libs.chmatm holding the name as a word; 0 for none.
int iacrmtyp(std::string_view name, const libraries& libs);
// The CHARMM type name of atom iatm (1..natm) of a model whose per-atom
// types are iatttyp; "UNDF" for an atom or type out of range.
std::string_view atmchm(int iatm, int natm, const int1& iatttyp, const libraries& libs);
// Atom iatm (1..natm) has a type other than special_common.iatund.
bool atdefined(int iatm, const int1& iatttyp, int natm);
// The default CHARMM type of an IUPAC atom name by its first non-blank
// character: C CT2, N N, O O, H H, S S, anything else C.
void diup2crm(std::string_view name, kor::ftext out);
// The CHARMM atom-type index of atom name in residue type irestyp, from the
// topology when it has the residue, else from the default type (messages
// 279 and 280 as warnings, 280 once while the caller keeps warned set);
// ierr 1 after message 237, 247 or 281.
void iup2crm(std::string_view name, int& itype, int irestyp, bool& warned, const libraries& libs, int& ierr);
// Writes message 245 (counts differ) or 246 (first position whose names2
// entry is not a word of the names1 entry); no flag.
void compatm(const text1& names1, const text1& names2, int count1, int count2);

// The class of one atom (atom name "*" matches every entry's atom side,
// residue type 0 every residue side): the class of the first matching entry
// of atc, else 0 (message 286 unless a HETATM type or a hydrogen).
int iatmcls(int irestyp, std::string_view name, const memory_atom_classes::atom_classes& atc,
            const libraries& libs);
// The classes iatta of every atom of a model; all 0 when atc is null.
// Atoms of disulfide-bonded residues take the classes of residue type CSS.
void atmcls(const int1& irestyp, const text1& atmnam, int natm, int nres, const int1& iresatm, int1& iatta,
            int nss, const int1& iatmr1, const kor::garray<int32_t, 2>& iss,
            const memory_atom_classes::atom_classes* atc, const libraries& libs);
void atmclass_disulfide(const kor::garray<int32_t, 2>& iss, int nss, const int1& iatmr1, int nres, int natm,
                        const text1& atmnam, const memory_atom_classes::atom_classes& atc, int1& iatta,
                        const libraries& libs);

// ---- relative atom specifiers ([n:][-+#*]NAME) ------------------------------

// Parses: n the residue-list entry (0: none), offset -1, +1, +2 or 0, name
// the rest (cut or padded to name's width). A specifier field narrower than
// 4 characters: message 247, ierr 1.
void atmparse2(std::string_view spec, kor::ftext name, int& n, int& offset, int& ierr);
// ires := entry max(1, n) of irs plus the offset; message 283 when n > nirs.
// An empty list gives ires 0.
void atmparse(std::string_view spec, kor::ftext name, std::span<const int32_t> irs, int nirs, int& ires,
              int& ierr);
// atmparse, then the first atom of residue ires (by iresatm) whose name
// holds name as a word; 0 when none or ires is out of 1..nres.
void i2atint(std::string_view spec, const text1& atmnam, int natm, const int1& iresatm,
             std::span<const int32_t> irs, int nirs, int nres, int& ires, kor::ftext name, int& iatm, int& ierr);
// The same through the first atoms of the residues (indxatm).
void iatint(std::string_view spec, const text1& atmnam, int natm, const int1& iatmr1, std::span<const int32_t> irs,
            int nirs, int nres, int& ires, kor::ftext name, int& iatm, int& ierr);
// iatm[k-1] := the atom of specs(k), k = 1..n (i2atint when by_atom_residue,
// else iatint); a specifier starting with a blank is message 247, ierr 1.
// allfound is false when an atom was not found.
void fndatms(const text1& atmnam, const int1& iresatm, const int1& iatmr1, int natm, int nres,
             kor::ftext_list specs, int n, std::span<int32_t> iatm, std::span<const int32_t> irs, int nirs,
             bool& allfound, bool by_atom_residue, int& ierr);

// ---- residue and atom specifiers (NUMBER[$OFFSET][:CHAIN]) ------------------

// The parts of a residue specifier: the number part (before the first ":",
// without a "$offset"), the chain part (after the first ":") and the offset
// (the number after the first "$" of the number part, rounded to the
// nearest integer; 0 when there is none or it cannot be read).
struct residue_spec {
  std::string_view number;
  std::string_view chain;
  int offset = 0;
};
residue_spec split_residue_spec(std::string_view spec);
// The same into the caller's texts (cut or blank-padded).
void resparse(std::string_view spec, kor::ftext number, kor::ftext chain, int& offset);
// The index of the residue the specifier names: the first residue (chains
// in order, residues in order) whose number stands as a word in the number
// part and whose chain is the first character of the chain part, plus the
// offset, held within 1..nres; 0 when none.
int iresind(std::string_view spec, const text1& resnum, const memory_sequence::sequence& seq, int nres);
// "!n" (first non-blank character "!"): n itself, unchecked (0 when it cannot
// be read); otherwise iresind.
int iresind2(std::string_view spec, const text1& resnum, const memory_sequence::sequence& seq, int nres);
// The label (rnumchn) of the residue iresind2 finds; "UNDEFD " when none.
kor::fchar<7> resind(std::string_view spec, const text1& resnum, const memory_sequence::sequence& seq, int nres);
// Parses into the caller's texts and searches as iresind, comparing the
// whole chain text; when found the reached residue's number and its chain's
// identifier replace the outputs (cut to their widths), else they stay as
// parsed.
void resparse2(std::string_view spec, kor::ftext number, kor::ftext chain, const text1& resnum,
               const memory_sequence::sequence& seq);
// ires[k-1] := iresind of specs(k); message 277 and ierr 1 at the first 0.
void iresinda(kor::ftext_list specs, int n, std::span<int32_t> ires, const text1& resnum,
              const memory_sequence::sequence& seq, int nres, int& ierr);
// "NAME:NUMBER:CHAIN": the atom NAME of the residue iresind finds (ires), 0
// when none; a specifier whose first ":" is missing or first is message 278,
// ierr 1, result 0.
int indxatm2(std::string_view spec, int& ires, const text1& resnum, const memory_sequence::sequence& seq, int nres,
             const text1& atmnam, const int1& iatmr1, int natm, int& ierr);
void indxatm2n(kor::ftext_list specs, std::span<int32_t> iatm, int n, bool& allfound, const text1& resnum,
               const memory_sequence::sequence& seq, int nres, const text1& atmnam, const int1& iatmr1, int natm,
               int& ierr);
// "NUMBER:CHAIN" of residue ires (number without trailing blanks), cut to 7.
kor::fchar<7> rnumchn(const text1& resnum, int ires, const memory_sequence::sequence& seq);
// "NAME:" and the rnumchn label, cut or padded to 12.
kor::fchar<12> atmreschn(std::string_view atmname, const text1& resnum, int ires,
                         const memory_sequence::sequence& seq);

// ---- look-ups in a model ----------------------------------------------------

// ierr 0 when the model has atoms, else message 582 under routine, ierr 1.
void require_model(const memory_model::model& mdl, std::string_view routine, int& ierr);
// The model topology holds bonds, angles, dihedrals or impropers.
bool model_has_topology(const memory_model::model& mdl);
// A topology library (with its sub-models) has been read.
bool topology_read(const memory_topology::topology& tpl);
// Any bond, angle, dihedral or improper parameters are held.
bool parameters_read(const memory_parameters::parameters& prm);

// Last atom of residue ires (natm for the last residue).
int iatmr2(const int1& iatmr1, int nres, int natm, int ires);
// Atoms of residue ires.
int natmres(const int1& iatmr1, int ires, int nres, int natm);
// The first atom of residue ires whose name holds name as a word; 0 if none.
int indxatm(std::string_view name, int ires, const text1& atmnam, const int1& iatmr1, int nres, int natm);
// indxatm's answers for many look-ups in one set of atoms, faster: the
// names are compared as 4-character words, except in a residue where a
// name holds a blank before its last character, or for a word of more than
// four characters or with a blank inside, which indxatm searches. The
// arrays must stay as they are while it is used.
class atom_name_lookup {
 public:
  atom_name_lookup(const text1& atmnam, const int1& iatmr1, int nres, int natm);
  int find(std::string_view name, int ires) const { return find(word(name), name, ires); }
  // The same with the word of the name made once for many look-ups.
  static uint32_t word(std::string_view name);
  int find(uint32_t word, std::string_view name, int ires) const;

 private:
  const text1& atmnam_;
  const int1& iatmr1_;
  int nres_, natm_;
  bool words_ = false;             // the names are 4 characters wide
  std::vector<uint32_t> code_;     // atom a's name at a - 1
  std::vector<char> irregular_;    // residue r at r - 1
};
// iatm[r-1] := the atom named name of residue r (0 if none), r = 1..nres;
// message 284 and ierr 1 for a first atom outside 1..natm; message 285 (no
// flag) when a main-chain atom is missing somewhere.
void fndatmi(int nres, int natm, const text1& atmnam, const int1& iatmr1, std::string_view name,
             std::span<int32_t> iatm, int& ierr);
// indxatm in residue ires of the coordinates, 0 outside 1..nres.
int find_atom_name(const memory_coordinates::coordinates& cd, int nres, int ires, std::string_view name);
// The last chain whose first residue is at or before ires; 0 when none.
int chain_for_residue(const memory_sequence::sequence& seq, int ires);
// The residues of all n atoms lie in the chain of the first atom's residue.
bool atoms_in_same_chain(std::span<const int32_t> iatm, int n, const int1& iresatm, int natm,
                         const memory_sequence::sequence& seq);
// From residue ires on, the first residue whose type's CHARMM name is name;
// ires itself for "*"; 0 when none or ires is outside 1..nres.
int find_residue_name(const memory_model::model& mdl, int ires, std::string_view name, const libraries& libs);

// ---- duplicate identifiers and new segment identifiers ----------------------

// Message 387 once when two segments share an identifier; nothing changes.
void relabel_duplicate_chain_ids(const memory_sequence::sequence& seq);
// Message 469 for the first residue whose number and chain recur; nothing
// changes.
void relabel_duplicate_resnums(const memory_model::model& mdl);
// One segment: blank; otherwise "A", "B", ... (character 64 + i).
void assign_segids(text1& segid, int nseg);

}  // namespace atom_residue_routines

// Readers of the installation's library files.
// - Start-up (every kor_start): the restraint-width models (KORPRM_LIB), the
//   list of feature-table files (MDT_LIB), the atom equivalences
//   (ATMEQV_LIB) and the feature list (FEATS_LIB).
// - Per-environment libraries (read into a libraries object by
//   top_kor_routines::read_all_libs): residue groups, secondary-structure
//   patterns, dihedral classes, radii, main-chain class definitions,
//   distributions and weights, residue-residue matrices; and the solvation,
//   donor/acceptor and background-frequency files that commands read.
// Lines starting with "#" are comments; every other line, a blank one
// included, is a data line (unless a reader says otherwise). Each reader
// clears its flag, returns with the file layer's flag when the file cannot
// be opened, closes the file on every path after opening it, and reports
// every failure with a catalogue message and the flag 1; counts and indices
// read from a file are checked before they are used (message 223 for a
// fixed limit, 736 naming the file and line for a count or field that
// cannot be read or is negative).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "common/equiv_common.h"
#include "common/mdt_mdt_common.h"
#include "common/sigma_common.h"
#include "exported/include/ftext.h"
#include "common/garray.h"

namespace memory_libraries {
struct libraries;
}

namespace rdlib_routines {

// One model per data line: nx, na and the na coefficients. Limits: 8
// models, 10 variables, 50 coefficients (catalogue message 223); the second
// number must be the count of the numbers after the first two and nx must
// not be negative (message 259). nmod counts the models stored.
void rdamod(std::string_view file, int (&nx)[kor_maxamod], int (&na)[kor_maxamod],
            float (&a)[kor_maxamod][kor_maxna], int& nmod, int& ierr);

// One entry per data line, at most 10 (message 223): the third and fourth
// words are the table and the bin-library file; missing words give blank
// names.
void rdmdtfil(std::string_view file, kor::fchar<600> (&mdtfiles)[kor_max_mdtfiles][2], int& n_mdtfiles,
              int& ierr);

// Three data lines per pair i < j of the 20 standard residue types: the
// count (columns 11-14), the atoms of i and the atoms of j (name k in
// columns 5k-2 .. 5k+1). Positions where either name is "-" are dropped.
// Arrays in the layout of equiv_common (natmeqv_[j-1][i-1] is natmeqv(i, j)).
void rdatmeqv(std::string_view file, int (&natmeqv)[kor_neqvtyp][kor_neqvtyp],
              kor::fchar<4> (&atmeqv)[kor_neqvtyp][kor_neqvtyp][kor_maxatmeqv],
              int& ierr);

// The numbers of forms, features and restraint groups (one data line each),
// one ignored line, then one group name per line (columns 6-45), into
// restr_common.
void rdfeats(std::string_view file, int& ierr);

// ---- per-environment libraries ----------------------------------------------

// Residue groups: up to 5 groups (BEGIN_GROUP ... END_GROUP lines, from
// column 1), each of up to 22 class lines (the first 64 characters kept),
// into libs.nresgrp, nresgrpl and resgrp. Message 266 with the group count.
void rdresgrp(std::string_view file, memory_libraries::libraries& libs, int& ierr);

// Secondary-structure patterns: "ENTRY:" lines (columns 7-80 under
// (2i3,6f5.2): type code, window length m, six cut-offs), each followed by m
// lines of m reals (the reference distance matrix), into libs.nss, itypss,
// nresss, sscut and dstss; the capacities grow to at least 5, doubling.
void rdsslib(std::string_view file, memory_libraries::libraries& libs, int& ierr);

// Atom radii: the number of radius sets s (at most 11) on the first line,
// then one atom type per line: its name (4 characters) and s radii. names
// (elements of 4 characters) and radii (type, set 1..11) grow by half, to at
// least 100 types. ntypes is 0 after any failure.
void rdvdw(std::string_view file, kor::garray<kor::chr, 1>& names, kor::garray<float, 2>& radii, int& ntypes,
           int& nsets, int& ierr);
// scaled[i] := factor * radii[i] (i < n); rmax := twice the largest scaled
// radius (-2.0 when n is 0).
void scalvdw(const float* radii, int n, float factor, float* scaled, float& rmax);

// Solvation parameters: the number of parameter sets t on the first line,
// then per atom type its name, a first value (values1) and t values, of
// which set iset goes to values2. n (at most maxn, the room of the three
// arrays) is 0 after any failure.
void rdsolv(std::string_view file, kor::ftext_array names, std::span<float> values1, std::span<float> values2,
            int& n, int maxn, int iset, int& ierr);

// Donors and acceptors of a model from the donor/acceptor library (lines
// "RES CL KIND     AT1 AT2", format (a3,1x,a2,1x,a8,1x,a3,1x,a3); kinds
// DONOR and ACCEPTOR; blank lines skipped): for every atom of the model in
// order, every library line whose residue and first atom names are the
// atom's adds a donor (the atom) or an acceptor (the atom and, as its
// antecedent, the atom named second in its residue, 0 when missing), with
// the line's two-character class. The arrays have room for natm entries
// each; more is message 223. resnam holds the residue names, one per residue.
void rd_dnr_accpt(std::string_view file, kor::ftext_array dclass, kor::ftext_array aclass, std::span<int32_t> idonor,
                  std::span<int32_t> iacc, std::span<int32_t> iaccb, int natm, int nres,
                  const kor::garray<int32_t, 1>& iatmr1, const kor::garray<int32_t, 1>& iresatm,
                  const kor::garray<kor::chr, 1>& atmnam, kor::ftext_list resnam, int& ndonor, int& nacc, int& ierr);

// Dihedral classes into the dihedral tables of libs (dihnam, ndihtyp,
// ndihcls, ndihlib, ndihopt, dihlib, wdihlib, adihlib, sdihlib, dihcls);
// angles converted to radians (not wrapped) unless keep_degrees. Residue
// names are CHARMM names; each class weight row is normalised (wghnorm);
// the class slots past the last class of each dihedral type get weight 0.0
// and centre and spread -999.0. Message 263 at the end.
void rdrdih(std::string_view file, bool keep_degrees, memory_libraries::libraries& libs, int& ierr);

// Normalises weights[0..n) to sum 1. A sum whose magnitude is below 0.01
// (message 264) or that differs from 1 by more than 0.01 (message 265) is an
// error, reported with the two tags and where (the file and line).
void wghnorm(float* weights, int n, int tag1, int tag2, std::string_view where, int& ierr);

// Residue-residue matrix (n by n, column-major, entry (r, c) at
// matrix[(r - 1) + n * (c - 1)]) from a one-letter matrix file: header
// "#SIMILARITY" (kind -1.0) or "#DISTANCE" (kind +1.0), a code line, one
// value line per code. Without the gap code on the code line the gap row and
// column get the least alike value of the file and the gap-gap entry the
// most alike one.
void rdrrwght(std::string_view file, float* matrix, int n, float& kind, const memory_libraries::libraries& libs,
              int& ierr);
// The same, value lines holding exactly one value per code, and also the
// generalized form (headers "#GENERALIZED RESIDUE SIMILARITY" and
// "... DISTANCE"), whose rows and columns are named by EDSM codes
// (residues_common.edsm_res). The installation has no EDSM code table, so a
// generalized file is refused (message 737) while that table is empty; a
// code that it does not hold, or whose index lies outside the matrix, is
// message 269.
void rdrrwght_gx(std::string_view file, float* matrix, int n, float& kind, const memory_libraries::libraries& libs,
                 int& ierr);
// Background frequencies: a line of one-letter codes (every character, at
// most 20) and a line of as many reals, stored at the codes' residue types
// (the array's element t - 1 for type t).
void rdbkgrnd(std::string_view file, std::span<float> freq, const memory_libraries::libraries& libs, int& ierr);

// Main-chain class distributions into amnch and smnch (class, angle 1 phi
// 2 psi, residue type) and rmnch (class, residue type): a line "r c", then
// per residue entry its name (3 characters) and five lines of c values (mean
// phi, mean psi, sd phi, sd psi, correlation). amnch and smnch start as
// -999.0. Unless keep_angles, angles become radians in -pi..pi and a
// correlation outside (-1, 1) is message 256. More than maxclass classes is
// message 223. Message 257 with the class count.
void rdclass(std::string_view file, kor::garray<float, 3>& amnch, kor::garray<float, 3>& smnch,
             kor::garray<float, 2>& rmnch, int& nclass, int maxclass, bool keep_angles,
             const memory_libraries::libraries& libs, int& ierr);

// Main-chain class definitions: the class letters (first data line, into
// mnchcode; nclass its length without trailing blanks; message 274), then 20
// blocks "RESIDUE name", one skipped line and 36 map lines (letters in
// columns 3-38), into mnchgrid (element (j, i, t) is mnchgrid[t-1][i-1][j-1]).
// A block for a residue type above 21 is message 223.
void rdwilmot(std::string_view file, int32_t (&mnchgrid)[21][36][36], int& nclass, char (&mnchcode)[64],
              const memory_libraries::libraries& libs, int& ierr);

// Class weights of residue types: the class count c (at most 6) on the first
// line, then lines "NAME w1 .. wc" for types 1..21, into wmnch(class, type),
// each row normalised.
void rdrwgh1(kor::garray<float, 2>& wmnch, int& nclass, std::string_view file, const memory_libraries::libraries& libs,
             int& ierr);
// The same for pairs of residue types, lines "NAME1 NAME2 w1 .. wc", into
// w (element (k, r1, r2) is w[r2-1][r1-1][k-1]).
void rdrwgh2(float (&w)[21][21][6], int& nclass, std::string_view file, const memory_libraries::libraries& libs,
             int& ierr);
// The same for triples of residue types, lines "NAME PREVIOUS NEXT w1 ..
// wc", into w (element (k, r, r_prev, r_next) is
// w[r_next-1][r_prev-1][r-1][k-1]).
void rdrwgh3(float (&w)[21][21][21][6], int& nclass, std::string_view file, const memory_libraries::libraries& libs,
             int& ierr);

// ierr 0 when the n names (4 characters each, read from file) are the
// atom-type list of libs, in order; message 628 (another count) or 630 (the
// first name that differs) and ierr 1 otherwise.
void check_atom_types_names(int n, const kor::garray<kor::chr, 1>& names, const memory_libraries::libraries& libs,
                            std::string_view file, int& ierr);

}  // namespace rdlib_routines

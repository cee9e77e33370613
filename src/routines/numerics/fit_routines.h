// Least-squares superposition of point sets and structures, the line fit
// and inertia tensor, the superposition of two structures through an
// alignment with distance cut-offs and its refinement on locally conserved
// stretches.
//
// Conventions (docs/ARCHITECTURE.md, "Geometry conventions"): a rotation R
// is a 3x3 float matrix stored column by column (R[(i-1) + 3*(j-1)] is row
// i, column j) and is applied with a translation t as p' = R*p + t. Every
// superposition here returns the R and t that move set 2 (structure 2) onto
// set 1 (structure 1): R*(p2 - c2) + c1 ~ p1, t = c1 - R*c2. No weights:
// every pair counts alike. All arithmetic is single precision.
//
// Arrays are pointers; index i (1-based in atom maps, position lists and
// first-atom arrays) is element i-1. Atom names are blocks of 4-character
// texts laid end to end (the name of atom a at [4*(a-1), 4*a)), as the
// coordinates record holds them.
#pragma once

#include <string_view>

#include "exported/include/ftext.h"

namespace fit_routines {

// Width of the atom-name texts.
inline constexpr int atom_name_len = 4;

// Rotation that maps the centred set 2 onto the centred set 1 (quaternion
// method); the identity for n < 3.
void getrot(const float* x1, const float* y1, const float* z1, const float* x2, const float* y2, const float* z2,
            int n, float* r);

// Superposes set 2 on set 1: R, t and the moved copy of set 2 (set 2 itself
// is not changed).
void lsqfit(int n, const float* x1, const float* y1, const float* z1, const float* x2, const float* y2,
            const float* z2, float* xm, float* ym, float* zm, float* r, float* t);

// lsqfit with the RMS deviations before and after and the two centroids;
// with fit false R is the identity, t zero and the moved set a copy.
void fitr(bool fit, const float* x1, const float* y1, const float* z1, const float* x2, const float* y2,
          const float* z2, float* xm, float* ym, float* zm, int n, float& rms_before, float& rms_after, float* r,
          float* t, float* c1, float* c2);

// Superposes structure 2 on structure 1 through an alignment: the pairs are
// the representative atoms (atom maps) of residues aligned at one position,
// both with a defined x. Fewer than 3 pairs: message 296, ierr 1, nothing
// written. A pair holding a value that is not a finite number: message
// 206, ierr 1, nothing written. With fit, every atom of structure 2 whose x
// is defined is moved.
void fit2xyz(bool fit, const float* x1, const float* y1, const float* z1, float* x2, float* y2, float* z2,
             const int* map1, const int* map2, int natm1, int natm2, int nres1, int nres2, float& rms_before,
             float& rms_after, float* r, float* t, float* c1, float* c2, float& drms, const int* pos1,
             const int* pos2, int npos, float& cut_rms, float& cut_drms, int& ncut, int& ncut_dist, float cutoff,
             int& ierr);

// Inertia tensor (unit masses, about the origin) of n points.
void inertia(const float* x, const float* y, const float* z, int n, float* tensor);

// Least-squares line: centres the points in place, returns the centroid,
// the projections of point 1 and point n (ends: x, y, z of each) and the
// unit direction from the first towards the last. When the two projections
// coincide the direction is the principal axis itself.
void lsqlin(float* x, float* y, float* z, int n, float* direction, float* ends, float* centroid);

// The test that admits atom a of structure 1 and atom b of structure 2 as
// an equivalent pair (direct distance test, or the distance of the check
// atoms of their residues r1 and r2).
bool good_position(bool direct, const float* x1, const float* y1, const float* z1, int natm1, const float* x2,
                   const float* y2, const float* z2, int natm2, float cutoff, int a, int b,
                   const char* atmnam1, const char* atmnam2, const int* iatmr1_1, int r1,
                   const int* iatmr1_2, int r2, std::string_view check_atom, int nres1, int nres2,
                   float check_cutoff);

// Superposition of structure 2 on structure 1 through an alignment with
// distance cut-offs, optional local refinement and per-position profiles.
// Structure 2 is moved at the end (atoms whose x is undefined stay put).
// An equivalent pair holding a value that is not a finite number: message
// 206 with the alignment position, ierr 1, npairs 0 and nothing else written.
void fitxyz(bool fit, const float* x1, const float* y1, const float* z1, float* x2, float* y2, float* z2,
            const char* atmnam1, int natm1, const char* atmnam2, int natm2, int nres1, int nres2,
            float& rms_before, float& rms_after, float* r, float* t, float* c1, float* c2, float& drms,
            const int* pos1, const int* pos2, int npos, const int* iatmr1_1, const int* iatmr1_2,
            float* dist_profile, float* drms_profile, int& npairs, float pos_cutoff, float dist_cutoff,
            float neighbour_limit, float& cut_rms, float& cut_drms, int& ncut, int& ncut_dist,
            const int* select1, bool direct, std::string_view check_atom, float check_cutoff, bool refine,
            int& ierr);

// Distance RMS deviation of every window of 2w+1 consecutive pairs, centred
// on pairs w+1..n-w. m (the window scratch length of the interface) is not
// needed here.
void get_drms_profile(int n, const float* x1, const float* y1, const float* z1, const float* x2, const float* y2,
                      const float* z2, int w, int m, int& nwindows, float* values, int* centres);

// Superposition fitted on the longest-conserved stretches of the pair list
// (segments of more than 30 windows with a distance RMS of at most 1.2),
// then refitted on the pairs within the cut-off. ncut is always written
// (0 when no segment is used); the other results only when one is used.
void refine_local_fit(bool fit, int n, const float* x1, const float* y1, const float* z1, const float* x2,
                      const float* y2, const float* z2, float pos_cutoff, float dist_cutoff, float& rms,
                      float& cut_rms, float& cut_drms, int& ncut, int& ncut_dist, float& drms, float* r, float* c1,
                      float* c2, float* t);

// Refits on the pairs within the position cut-off of the current (r, t)
// while that puts more pairs within it than ncut, at most 20 times.
void maximize_eqvpos(int n, const float* x1, const float* y1, const float* z1, const float* x2, const float* y2,
                     const float* z2, float pos_cutoff, float dist_cutoff, float* r, float* c1, float* c2, float* t,
                     float& rms, float& cut_rms, float& cut_drms, float& drms, int& ncut, int& ncut_dist);

// The distance-matrix work of the routines above in one pass over the
// pairs i < j of n pairs: the distance RMS deviation of all of them and of
// those whose distance difference is within dist_cutoff (as drmsq1 and
// drmsq3, same order of sums; n >= 2). Internal distances do not change
// under a rigid motion, so set 2 may be taken in any rigid position.
struct pair_figures {
  float drms = 0.0f;
  float cut_drms = 0.0f;
  int ncut_dist = 0;
};
// Optional per-residue-pair profile: nrp groups of consecutive pairs
// (first[k]..last[k], 1-based, in increasing order; last = first - 1 when
// empty). For groups k < l, each combination of a pair of k with a pair
// of l whose internal distances (either) are within neighbour_limit and
// whose squared difference is within dist_cutoff squared adds that square
// and 1 to rp_sum/rp_count of both k and l. rp_sum/rp_count (nrp each) are
// added to, not cleared.
struct group_profile {
  int nrp = 0;
  const int* first = nullptr;
  const int* last = nullptr;
  float neighbour_limit = 0.0f;
  float* rp_sum = nullptr;
  int* rp_count = nullptr;
};
pair_figures pair_distance_figures(int n, const float* x1, const float* y1, const float* z1, const float* x2,
                                   const float* y2, const float* z2, float dist_cutoff,
                                   const group_profile* profile = nullptr);

}  // namespace fit_routines

// The brick grid of the volume and cavity commands: a regular grid of cubic
// bricks laid over a model, one signed byte per brick, with the mapping
// between coordinates and brick indices, the explicit stack of the flood
// fills and the fill from the grid's corner through free bricks.
//
// Brick (i, j, k), indices from 1, is the cube from (i-1) G to i G along x
// (likewise y and z), G the brick edge in A; its centre is ((i - 0.5) G,
// (j - 0.5) G, (k - 0.5) G). Codes: -1 occupied by an atom, -2 closed by the
// cavity command's surface closure, 1..6 free (6 not yet reached by a fill,
// 1..5 directions still to try), 0 free and reached by the fill.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace brick_grid {

inline constexpr int8_t kOccupied = -1;
inline constexpr int8_t kClosed = -2;
inline constexpr int8_t kFree = 6;

// Face directions of the fills, numbered 1..6: -k, -j, -i, +k, +j, +i. A
// brick's code counts down from 6, so the directions are tried in the
// order +i, +j, +k, -i, -j, -k.
inline constexpr int kDirI[7] = {0, 0, 0, -1, 0, 0, 1};
inline constexpr int kDirJ[7] = {0, 0, -1, 0, 0, 1, 0};
inline constexpr int kDirK[7] = {0, -1, 0, 0, 1, 0, 0};

// The characters of the cross-section pictures by code + 1 (codes -1 to 6).
inline constexpr char kPicture[] = "*.12345o";

struct grid {
  int nx = 0, ny = 0, nz = 0;
  std::vector<int8_t> code;  // (i - 1) + nx ((j - 1) + ny (k - 1))

  int64_t size() const { return int64_t{nx} * ny * nz; }
  size_t at(int i, int j, int k) const {
    return static_cast<size_t>(i - 1) +
           static_cast<size_t>(nx) * (static_cast<size_t>(j - 1) + static_cast<size_t>(ny) * static_cast<size_t>(k - 1));
  }
  int8_t& operator()(int i, int j, int k) { return code[at(i, j, k)]; }
  int8_t operator()(int i, int j, int k) const { return code[at(i, j, k)]; }
};

// The stack of brick indices of a fill (entries 1..n in use, n the top).
struct stack {
  std::vector<int32_t> x, y, z;  // x[0] unused: entries from 1
  int64_t n = 0;
};

inline void occupy(int8_t& brick) { brick = kOccupied; }
inline void occupy_closure(int8_t& brick) { brick = kClosed; }
inline bool unvisited_unoccupied(int8_t brick, int mark) { return brick == mark; }

inline bool within_boundaries(int i, int j, int k, int nx, int ny, int nz) {
  return i >= 1 && i <= nx && j >= 1 && j <= ny && k >= 1 && k <= nz;
}

// The centre of brick (i, j, k).
inline void brick_position(int i, int j, int k, float unit, float& x, float& y, float& z) {
  x = (static_cast<float>(i) - 0.5f) * unit;
  y = (static_cast<float>(j) - 0.5f) * unit;
  z = (static_cast<float>(k) - 0.5f) * unit;
}

// The brick that holds the point (truncation toward zero of x / G + 1, so a
// point on a boundary belongs to the brick above it; points below the grid
// give indices of 0 or less, which within_boundaries refuses).
inline void brick_inds(float x, float y, float z, float unit, int& i, int& j, int& k) {
  i = static_cast<int>(x / unit + 1.0f);
  j = static_cast<int>(y / unit + 1.0f);
  k = static_cast<int>(z / unit + 1.0f);
}

inline void push_stack(int i, int j, int k, stack& s) {
  ++s.n;
  const size_t p = static_cast<size_t>(s.n);
  s.x[p] = i;
  s.y[p] = j;
  s.z[p] = k;
}

// Drops the top entry; when entries remain, (i, j, k) becomes the new top.
inline void pop_stack(stack& s, int& i, int& j, int& k) {
  --s.n;
  if (s.n > 0) {
    const size_t p = static_cast<size_t>(s.n);
    i = s.x[p];
    j = s.y[p];
    k = s.z[p];
  }
}

// Where a trial lays its grid: the point of the model's frame that becomes
// the grid's corner, the bricks along each axis and the grid's extent (A).
struct placement {
  float origin[3] = {0.0f, 0.0f, 0.0f};
  int n[3] = {0, 0, 0};
  float size[3] = {0.0f, 0.0f, 0.0f};
};

// The shift of a trial along one axis for its index (1..nsteps):
// ((index - 1) / nsteps + 1.05) G.
inline float trial_shift(int index, int nsteps, float unit) {
  return ((static_cast<float>(index) - 1.0f) / static_cast<float>(nsteps) + 1.05f) * unit;
}

// Places the grid of a trial: along each axis the smallest coordinate of
// (x0, y0, z0) comes to margin + shift, the grid extends margin + shift
// beyond the largest one and is rounded up to whole bricks (n = size / G + 1,
// truncated). w receives the coordinates in the grid's frame (the model's
// frame is the grid's plus the origin). No sphere of radius up to the margin
// then reaches a brick centre of the first or last layer of an axis. False
// after a message naming the routine when the whole grid would need more
// than max_total bricks (149), or when coordinates so far from the origin
// lose so much in the single-precision move that a sphere would reach those
// layers or leave the grid (153).
bool place(std::string_view routine, const float* x0, const float* y0, const float* z0, int natm, float margin,
           const float shift[3], float unit, int64_t max_total, float* wx, float* wy, float* wz, placement& p);

// Checks what both commands need of their input and gives every atom its
// radius, factor x table[type - 1]: atoms (582), NUMBER_OF_STEPS of 1 or more
// (145), a GRID_UNIT above 0 (146), types within the table (147), finite
// defined coordinates (148) and finite radii (151). ierr 1 after the message.
void atom_radii(std::string_view routine, float unit, int nsteps, float factor, const float* x, const float* y,
                const float* z, int natm, const int* type, const float* table, int ntypes, std::vector<float>& r,
                int& ierr);

// Sizes the grid (every brick at `fill`) and the stack for nx ny nz bricks;
// false when the memory cannot be had (nothing is left allocated then).
bool allocate(grid& g, stack& s, int nx, int ny, int nz, int8_t fill);

// Releases the grid's and the stack's storage.
void release(grid& g, stack& s);

// The fill from brick (1, 1, 1), which must be free (code 6): every free
// brick face-connected to it ends with code 0, every other free brick keeps
// code 6; occupied and closed bricks are walls and keep their codes. An
// iterative depth-first search whose only marks are the codes themselves.
void outside_fill(grid& g, stack& s);

}  // namespace brick_grid

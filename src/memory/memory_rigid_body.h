// Rigid bodies: groups of a model's atoms that the optimizers move as rigid
// units. A model holds the head of a doubly linked list of bodies. The
// rigid-body routines create each body with `new rigid_body` (arrays
// unallocated, scale and invscale 1.0) and append it at the end of the list;
// bodies are released only through dealloc_rigid_body.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/garray.h"

namespace memory_rigid_body {

using kor::garray;

struct rigid_body {
  int32_t natmbody = 0;
  int32_t ibodyopt = 0;
  garray<int32_t, 1> indatm;  // (1..natmbody) atoms of the body
  float centre[3] = {};       // mean position of the atoms at set-up
  float quat[4] = {};         // orientation as a quaternion
  float scale = 1.0f;         // scale of the rotational coordinates
  float invscale = 1.0f;      // 1 / scale
  float mass = 0.0f;
  float inertia[3] = {};      // moments of inertia about the body's axes
  float vel[3] = {};          // velocity of the centre
  float dquat[4] = {};        // time derivative of quat
  float force[3] = {};        // total force
  float torque[3] = {};       // total torque about the centre
  float torque_body[3] = {};  // torque in the body's axes
  garray<float, 2> bodypos;   // (1..3, 1..natmbody) positions relative to centre
  bool selected = false;      // takes part in the current optimization
  rigid_body* prev = nullptr;
  rigid_body* next = nullptr;
};

// Releases `first` and every body after it (arrays, then the body) and sets
// the field that held it to null. Given a model's head it empties the list;
// given a body's next link it cuts the list after that body.
void dealloc_rigid_body(rigid_body*& first);
// Bytes of every body from `first` on: per body its two arrays plus 124
// (the fixed vectors and 20); one row at level > 1. 0 for no body.
int64_t mem1rigid_body(const rigid_body* first, std::string_view label, int level);

}  // namespace memory_rigid_body

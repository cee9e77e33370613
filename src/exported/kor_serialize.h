// Serialisation: arrays of 4-byte integers, 4-byte reals and 8-byte reals
// written through a file handle in little-endian byte order whatever the
// host's, and read back into host order; and the random-number state of a
// libraries object as eight runs of integers (632 bytes). The host's byte
// order of each kind is determined once per process by the set-up.
// The exported functions are declared in korvanel.h.
#pragma once

#include "exported/kor_file.h"
#include "exported/ranlib_routines.h"

// The set-up in the form start-up calls (the same as kor_serialize_setup).
extern "C" void kor_serialize_setup_(void);

// Byte-order indicator of one kind: 0 big-endian, 1 little-endian,
// 2 not determined (before the set-up, or a layout matching neither).
enum kor_serialize_kind { KOR_SER_DOUBLE = 0, KOR_SER_FLOAT = 1, KOR_SER_INT = 2 };
int kor_serialize_order(kor_serialize_kind kind);

// The state in its serialised order; 1 on success, 0 on failure (the file
// layer has reported it and set the flag). A read replaces the state only
// when all eight runs were read and the generators can continue from them;
// a short read or a damaged state leaves it exactly as it was.
int serialize_rand_state(kor_file* fh, const rand_state& state, int* ierr);
int unserialize_rand_state(kor_file* fh, rand_state& state, int* ierr);

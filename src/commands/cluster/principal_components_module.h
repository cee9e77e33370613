// Principal coordinates of a labelled distance matrix: the squared
// distances double-centred, split into eigenvalues and eigenvectors, each
// entry placed by its first m eigenvector components scaled by the square
// roots of their eigenvalues; the coordinates go to a file, the eigenvalues
// with their shares, the coordinates, the eigenvectors and the distances
// (read, recreated, and their difference) to the run log.
//
// Matrices are column-major with a leading dimension: entry (i, j) is
// a[(i - 1) + ld * (j - 1)].
#pragma once

#include <string_view>

#include "exported/kor_file.h"

namespace principal_components_module {

// Reads the count line and the n rows of the labelled matrix file open on
// in (labels: columns 1-10; then n blank-separated numbers), writes the
// coordinates file and the report. A count below m or above 46340, or more
// than the file can hold, a row that does not read and distances that give
// no finite centred matrix are errors; the report and the file are not
// written then.
void principal_components(kor_file* in, std::string_view outfile, int m, int& ierr);

// Double centring of the squared distances: d(i) the centring term of
// entry i, g the centred matrix (ld x n, leading dimension ld).
void get_metric(const float* dist, int n, int ld, float* d, float* g);
// cartes(k, i) (m x n) = sqrt(eval(k)) * evec(i, k), 0 for an eigenvalue
// not above 1.0e-8.
void get_cartes(const float* eval, const float* evec, int n, int ld, float* cartes, int m);
// dcomp(i, j): the distance between the coordinate columns i and j.
void get_dist(const float* cartes, float* dcomp, int n, int m, int ld);

}  // namespace principal_components_module

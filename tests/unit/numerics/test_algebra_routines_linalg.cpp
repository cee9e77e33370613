// LU decomposition, inversion, determinant and the Jacobi eigen decomposition
// of algebra_routines, against reference values computed once in double
// precision with numpy from the same single-precision inputs
// (tools/geometry_refs.py), on random and degenerate matrices.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "routines/numerics/algebra_routines.h"
#include "test_support.h"

using namespace algebra_routines;
using kortest::LogCapture;

namespace {

// These tests run the LU, inverse, determinant and Jacobi eigenvalue routines over tables of
// matrices stored column by column, and compare the float results with double precision
// references. Tolerances grow with the size or the difficulty of each matrix, since a fixed one
// would be too strict for some and meaningless for others. Eigenvectors are checked mainly by
// their properties, because their signs, and their directions for repeated eigenvalues, are not
// unique. The LU tests show the order the routines depend on: ludcmp factors a matrix in place and
// fills the index array, and lubksb then needs both. Two more groups cover singular matrices and
// input that is not finite, and the last tests cover sinc and the angle of three points.
struct SymCase {
  const char* name;
  int n;
  std::vector<float> a;          // column-major
  std::vector<double> values;    // decreasing
  std::vector<double> vectors;   // columns, in the order of values
};

// The degenerate entries each strain one thing: repeated eigenvalues leave the vectors free within
// a subspace, the zero matrix has no scale of its own, and the wide spread puts 10000 beside
// 0.001. A new entry must be symmetric and list its values in decreasing order, with the vectors
// in the same order.
const SymCase kSym[] = {
{"random 3", 3, {-3.10359097f, 4.17485905f, 1.8634305f, 4.17485905f, -2.3428781f, -1.83788323f, 1.8634305f, -1.83788323f, 4.36264133f},
 {4.9424051758361882, 1.4661778969105532, -7.4924108067402733},
 {0.13989210439299149, -0.16608791081148871, 0.97613780021612462, 0.68024795474786337, 0.7324793609957797, 0.027142324450246835, 0.71950880410864237, -0.66021874526363533, -0.21544904087199424}},
{"random 4", 4, {1.44486952f, -0.110352345f, 1.77653933f, 1.61834037f, -0.110352345f, -2.13658094f, 1.92986584f, -2.25225711f, 1.77653933f, 1.92986584f, -3.43126392f, 4.27994537f, 1.61834037f, -2.25225711f, 4.27994537f, 3.97957277f},
 {6.9974408943623212, 0.9281587416315783, -1.0606412257967921, -7.0083609866436403},
 {0.36890379406664231, -0.13009825010058051, 0.38233153647222595, 0.83714218162913656, 0.85756153065759055, 0.32402999821248352, 0.11829843786638267, -0.38157340184164057, 0.34564350521005133, -0.79946232879520795, -0.48839325312780418, -0.05350310685084203, 0.095019888263226562, 0.48881386070418253, -0.77543543001103676, 0.38824235253448947}},
{"random 5", 5, {-1.54347003f, 1.03675508f, -1.27137136f, 0.926016748f, -3.1494813f, 1.03675508f, -2.04959488f, 4.5689249f, -3.90320158f, -0.00758214062f, -1.27137136f, 4.5689249f, 0.463451803f, -2.5413866f, 0.687856913f, 0.926016748f, -3.90320158f, -2.5413866f, 0.311617911f, 0.276536316f, -3.1494813f, -0.00758214062f, 0.687856913f, 0.276536316f, 3.75828505f},
 {7.1347827062416744, 5.1874379471190801, -2.0550551639946266, -2.5826594239175669, -6.7442162104452059},
 {-0.17218524241835298, 0.50923277508270137, 0.60886609412419423, -0.53173167453456327, 0.23995359717562342, 0.39397102749532664, 0.22271155431193368, 0.091107155852680977, -0.19996529850507433, -0.86423362502071832, 0.44238197710604704, 0.21583506905939032, 0.49693616221935288, 0.69921138263520244, 0.14788949377133692, 0.69664068144351365, 0.26182666640041774, -0.43994284171178621, -0.29497190779628246, 0.4069157497039671, -0.36623628858603219, 0.75890945710493396, -0.42483680664890888, 0.31838706270016021, -0.089837535924266021}},
{"random 6", 6, {1.73841274f, 0.918130696f, -2.32382011f, 0.169116467f, -3.73793387f, 0.14300102f, 0.918130696f, 1.62840927f, 0.432656199f, 0.121998496f, 2.25265622f, 0.633053124f, -2.32382011f, 0.432656199f, -4.07873392f, 2.89017916f, -0.880768716f, -1.34107196f, 0.169116467f, 0.121998496f, 2.89017916f, 3.28136468f, -1.34853482f, -0.912965834f, -3.73793387f, 2.25265622f, -0.880768716f, -1.34853482f, 2.75330424f, -2.79418635f, 0.14300102f, 0.633053124f, -1.34107196f, -0.912965834f, -2.79418635f, 0.449547589f},
 {7.2059189846541827, 4.8607164673462817, 2.5260227087598914, 0.73042282934340752, -2.8463771884191753, -6.7043992071678318},
 {-0.51950157759133864, 0.18749177903804531, 0.044394850794673174, -0.17671864404529314, 0.75915375800999363, -0.2923185478930056, 0.20238015844140941, 0.064149155635993355, -0.37335568461944235, -0.85869175496871508, 0.05048902166205424, 0.27501276098233096, -0.44388394290192967, -0.85888421827500561, 0.036819795671991118, -0.20167976472097221, -0.15041021958685086, -0.025125401978281389, 0.54205429386165926, -0.27038897695836156, -0.1386762467073385, -0.070535656735342026, 0.13336825059355395, -0.7688130287054471, -0.23428799561062902, 0.33906837471098522, 0.46400728430032634, -0.39807645922526913, -0.52674290506168675, -0.42298470076078293, 0.37870002007138648, -0.1870081726362034, 0.78914198427617643, -0.16523957467030187, 0.32135341593880473, 0.2613370081811956}},
{"double eigenvalue", 3, {2.54342556f, 0.710325599f, -0.447354794f, 0.710325599f, 1.32691085f, -0.205884621f, -0.447354794f, -0.205884621f, 1.12966371f},
 {3.0000000827214848, 1.0000000597872114, 0.99999997670059393},
 {-0.87847182245762157, -0.40429617396984191, 0.2546210141785869, -0.43573530260225046, 0.89653092884365682, -0.079793732165221343, 0.19601531372346917, 0.18104390997787576, 0.96374327465659271}},
{"triple eigenvalue", 4, {4.93929052f, -0.280166626f, -0.578299224f, -0.0914160833f, -0.280166626f, 3.70706487f, -2.66878128f, -0.421874225f, -0.578299224f, -2.66878128f, -0.508701265f, -0.870801568f, -0.0914160833f, -0.421874225f, -0.870801568f, 4.8623457f},
 {5.0000000242580089, 4.9999999305284017, 4.9999998097261065, -1.9999999433264477},
 {-0.1846204398287144, 0.89248743554232335, -0.39441876487314931, -0.1175385405408764, 0.97833034513735118, 0.12695388347299175, -0.15691169834073959, -0.046164555433600332, -0.01059509045076763, -0.051418536045851941, 0.18126011010568899, -0.98203291731678477, 0.093127724331819053, 0.42977322278280117, 0.88710615448447772, 0.14023150364815967}},
{"rank one", 4, {0.657813907f, 0.131969973f, 1.0043577f, -0.370129764f, 0.131969973f, 0.0264756884f, 0.201493248f, -0.0742550716f, 1.0043577f, 0.201493248f, 1.53346455f, -0.565118313f, -0.370129764f, -0.0742550716f, -0.565118313f, 0.208259597f},
 {2.4260137644088093, 2.0322499688347544e-08, 2.0285837913739021e-09, -4.3255011196186257e-08},
 {0.52072076973253023, 0.10446648631903921, 0.79504231209084342, -0.29299207359681367, 0.47744800971518142, -0.15669210344541101, 0.026348430939206746, 0.86417402351835704, -0.079637904622138475, 0.97220295794420075, 0.0055306624517268421, 0.22011048245094217, -0.70324325957350509, -0.13912493133350629, 0.60595618153884057, 0.34483369528041552}},
{"zero", 3, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
 {0, 0, 0},
 {1, 0, 0, 0, 1, 0, 0, 0, 1}},
{"multiple of identity", 4, {2.5f, 0.0f, 0.0f, 0.0f, 0.0f, 2.5f, 0.0f, 0.0f, 0.0f, 0.0f, 2.5f, 0.0f, 0.0f, 0.0f, 0.0f, 2.5f},
 {2.5, 2.5, 2.5, 2.5},
 {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
{"wide spread", 3, {155.000031f, 398.931f, 1168.20105f, 398.931f, 1030.93408f, 3013.30933f, 1168.20105f, 3013.30933f, 8815.06738f},
 {10000.000375769192, 1.0000722996321108, 0.0010472925026112803},
 {-0.12441319526731766, -0.32096732873230127, -0.938883022921294, 0.46126944604429421, -0.85648000409848613, 0.23167326286269385, -0.87849408363936443, -0.40425484099254472, 0.25460983591512354}},
{"zero diagonal", 4, {0.0f, 0.0357147604f, 0.513589203f, -0.00194210291f, 0.0357147604f, 0.0f, -0.67854178f, 0.283741027f, 0.513589203f, -0.67854178f, 0.0f, 0.127612054f, -0.00194210291f, 0.283741027f, 0.127612054f, 0.0f},
 {0.8403308891374569, 0.21349839155412473, -0.11611284179923036, -0.93771643889235201},
 {-0.40436308852240527, 0.57976879954974703, -0.70159187479752072, 0.090152498175956511, 0.50264455744874414, 0.45760320559338707, 0.17981604205454743, 0.71106535994776854, 0.65837705842191863, 0.347112978459719, -0.17542156461250527, -0.64442183684091936, 0.38778678478189382, -0.57791004964797377, -0.66683004349447061, 0.26641898798238839}},
};

// A matrix with its reference inverse and determinant. The tolerance belongs to the case because
// the error of an inverse in float grows with the condition of the matrix, and it also loosens the
// determinant check.
struct InvCase {
  const char* name;
  int n;
  std::vector<float> a;
  // Stored column by column like the input; the test reads element (i, j) at i + n * j.
  std::vector<double> inverse;
  double det;
  double tol;  // per column, relative to the column's largest element
};

// The tolerances run from 1e-6 for small integers to 5e-3 for the Hilbert matrix, whose
// determinant is near 1.65e-7 while its inverse reaches about 6480. One case starts with a zero on
// the diagonal, so elimination without row exchanges would divide by zero.
const InvCase kInv[] = {
{"random 3", 3, {-1.09355903f, 0.43691352f, 0.0357854143f, 1.14902735f, 0.226952448f, -1.82314897f, -0.94435817f, -0.449051052f, 0.269457787f},
 {-0.5280541950843094, -0.093267563433643924, -0.56091911544210338, 0.98432787937910893, -0.18184752692445003, -1.3611026621650468, -0.21026975633505465, -0.62991984968518466, -0.52295067660514993}, 1.4345740723814859, 1e-5},
{"random 4", 4, {-0.593889296f, 0.630249918f, 2.45943618f, -0.0901827291f, 0.085239172f, 4.08868837f, -1.42425776f, -2.22426081f, -1.35383129f, 2.8176434f, 4.34539938f, -2.28201056f, 1.85487425f, 0.491715938f, -0.225183547f, 0.914909244f},
 {-1.1398605690274086, -0.2970491976822347, 0.57943247642324003, 0.61072768271357092, 0.97154927870131025, 0.3884776116650604, -0.42337372583341115, -0.015794812286741487, -0.052499036763300373, -0.15828159325955096, 0.21562491923794175, 0.1478444904311548, 1.7758590255472912, 0.35448965821833772, -0.89412102355195, -0.10029885198024553}, -22.448099693601073, 1e-5},
{"random 6", 6, {4.71380234f, 1.26071644f, -2.12879038f, 1.18177247f, -1.6428442f, 2.2653091f, -2.89203191f, 5.65057135f, -2.3468821f, 0.34101513f, -1.92696452f, -2.39187121f, 2.58188343f, 2.53651595f, 2.4357326f, 1.01031983f, 2.29200411f, -2.52741408f, -2.385499f, 1.1962142f, -2.9872756f, 5.09026241f, 0.110299617f, 2.23059392f, -1.13164997f, -2.82987356f, -0.840543628f, -2.34530354f, 1.00673735f, 2.98644066f, 1.22944939f, -1.75317478f, -2.17292476f, -1.04295671f, -0.472746432f, 5.20587301f},
 {0.25259725752453899, -0.041358874868402368, 0.029862541605820237, -0.02398820371201503, 0.17234707550771503, -0.20301250697877715, -0.21451546760811824, 0.14071391239308087, 0.18143813225247074, -0.040518024972171003, -0.28805014992348377, 0.42869017766343576, -0.6184269923151513, -0.079354969921058449, 0.092202220190678863, -0.1263183164621654, -0.94649237164944833, 0.87450515437654996, -0.033112116075245293, -0.10222841026716872, -0.027170664795264875, 0.12835760147134331, -0.19633244330321975, 0.011879269974740595, 0.20809536976633231, 0.026865394890575201, 0.23547560653540625, 0.12328377445832293, 0.65138426341145661, -0.39038867953453438, -0.37776413869581282, 0.0059918980985453497, 0.1084754056571854, -0.023794223898158544, -0.51295481447484392, 0.71635074692928236}, 2866.452319573285, 1e-4},
{"needs row exchanges", 3, {0.0f, 1.0f, 4.0f, 2.0f, 0.0f, 1.0f, 1.0f, 3.0f, 0.0f},
 {-0.12, 0.47999999999999998, 0.040000000000000001, 0.040000000000000001, -0.16, 0.32000000000000001, 0.23999999999999999, 0.040000000000000001, -0.080000000000000002}, 24.999999999999996, 1e-6},
{"hilbert 4", 4, {1.0f, 0.5f, 0.333333343f, 0.25f, 0.5f, 0.333333343f, 0.25f, 0.200000003f, 0.333333343f, 0.25f, 0.200000003f, 0.166666672f, 0.25f, 0.200000003f, 0.166666672f, 0.142857149f},
 {15.999717480530862, -119.99719983796098, 239.99367370723874, -139.99604472567825, -119.99719983796109, 1199.972552690364, -2699.9383106073333, 1679.9615487334702, 239.99367370723917, -2699.9383106073337, 6479.8616655684455, -4199.9138851921189, -139.9960447256783, 1679.9615487334702, -4199.9138851921189, 2799.9464285815152}, 1.6534758149973855e-07, 5e-3},
{"badly scaled rows", 3, {1.19142237e-06f, 1.79849815f, 1282788.25f, 1.18017942e-06f, 1.05384696f, 1557704.88f, 1.85607746e-06f, 1.78191054f, 1384099.25f},
 {-1494340.2426461098, -230875.53620480443, 1644793.9358633722, 1.4270283170006524, -0.83042327730776089, -0.38799296371986064, 1.6673258497736346e-07, 1.3787037803479215e-06, -9.836694881020813e-07}, 0.88136684998095616, 1e-4},
};

// No expected values are stored, because every singular matrix must lead to the same outcome.
struct SingularCase {
  const char* name;
  int n;
  std::vector<float> a;
};

// None of these has a row of zeros, which ludcmp would reject by itself. In the second, for
// example, the first and third columns add up to twice the middle one.
const SingularCase kSingular[] = {
{"zero pivot", 2, {1.0f, 2.0f, 2.0f, 4.0f}},
{"rank two", 3, {1.0f, 4.0f, 7.0f, 2.0f, 5.0f, 8.0f, 3.0f, 6.0f, 9.0f}},
{"rank three of four", 4, {0.721375525f, 0.394690514f, 0.417167425f, -2.04409194f, -1.90293372f, 2.60646439f, 0.600895405f, -1.09709597f, 1.91392791f, -2.25660586f, 0.826454401f, 0.278256595f, 1.87989652f, -1.37412763f, 0.515863478f, -1.12911403f}},
{"equal rows", 3, {1.5f, 3.0f, 1.5f, -2.0f, 1.0f, -2.0f, 0.25f, 7.0f, 0.25f}},
};

// The brackets mark where each message begins and ends, and the pattern of the death test below
// relies on them.
void to_stderr(void*, const char* t) { std::fprintf(stderr, "[%s]\n", t); }

// The largest eigenvalue by magnitude, but at least 1: for the zero matrix a purely relative
// tolerance would be 0 and would demand exact results.
double spectral_scale(const SymCase& c) {
  double s = 1.0;
  for (double w : c.values) s = std::max(s, std::fabs(w));
  return s;
}

}  // namespace

// ---- Eigen decomposition -------------------------------------------------

TEST(Eigen, SortedDecompositionMatchesTheReference) {
  for (const SymCase& c : kSym) {
    SCOPED_TRACE(c.name);
    const int n = c.n;
    // The routine takes a writable matrix, so it works on a copy and the table entry stays
    // available for the later comparisons.
    std::vector<float> a = c.a, d(n), v(n * n);
    meigns(a.data(), d.data(), v.data(), n, n);
    // Exact equality is intended: the matrix has to be put back bit for bit, not merely closely.
    EXPECT_EQ(a, c.a) << "the input comes back whole";
    const double scale = spectral_scale(c);
    for (int k = 0; k < n; ++k) {
      // The error bound is set by the largest eigenvalue. In the wide spread case it is 2e-6 *
      // 10000 = 0.02, so the smallest eigenvalue, near 0.001, is checked just to that absolute
      // size.
      EXPECT_NEAR(d[k], c.values[k], 2e-6 * scale) << k;
      if (k > 0) {
        // Equal neighbours are allowed, as repeated eigenvalues may come out identical.
        EXPECT_GE(d[k - 1], d[k]);
      }
    }
    // Unit, orthogonal eigenvectors that satisfy A v = d v.
    for (int k = 0; k < n; ++k) {
      // Vector k occupies column k, so this forms the products of all pairs of columns: 1 for a
      // vector with itself, 0 for two different ones.
      for (int l = 0; l < n; ++l) {
        double dot = 0.0;
        // The sum is kept in double, so that the rounding of the check does not add to the error
        // being measured.
        for (int i = 0; i < n; ++i) dot += double(v[i + n * k]) * v[i + n * l];
        EXPECT_NEAR(dot, k == l ? 1.0 : 0.0, 1e-5) << k << "," << l;
      }
      // This check needs no reference vector, so it also holds for repeated eigenvalues. It
      // multiplies by the table's matrix and pairs each vector with its own eigenvalue, which
      // would expose values sorted without their columns.
      for (int i = 0; i < n; ++i) {
        double av = 0.0;
        for (int j = 0; j < n; ++j) av += double(c.a[i + n * j]) * v[j + n * k];
        EXPECT_NEAR(av, double(d[k]) * v[i + n * k], 4e-6 * scale) << "residual " << k;
      }
      // An isolated eigenvalue fixes its eigenvector up to sign.
      double gap = std::numeric_limits<double>::infinity();
      // The gap is the distance to the nearest other eigenvalue, taken from the references so that
      // rounding in the result cannot decide which vectors are compared.
      for (int l = 0; l < n; ++l)
        if (l != k) gap = std::min(gap, std::fabs(c.values[l] - c.values[k]));
      // In the triple case the three values near 5 lie about 1e-7 apart and their vectors are
      // skipped, while -2 is 7 away from them and its vector is compared.
      if (gap > 1e-3 * scale) {
        double dot = 0.0;
        for (int i = 0; i < n; ++i) dot += v[i + n * k] * c.vectors[i + n * k];
        // A vector and its negative are equally valid, so the product may be close to 1 or to -1.
        EXPECT_NEAR(std::fabs(dot), 1.0, 1e-5) << "vector " << k;
      }
    }
  }
}

TEST(Eigen, JacobiKeepsTheLowerTriangleAndDiagonal) {
  // A full matrix without special structure, so that rotations are certain to be needed.
  const SymCase& c = kSym[1];
  const int n = c.n;
  std::vector<float> a = c.a, d(n), v(n * n);
  int nrot = -1;
  jacobi(a.data(), n, n, d.data(), v.data(), nrot);
  EXPECT_GT(nrot, 0);
  // The loop starts at i = j and so covers the diagonal and everything below it. These elements
  // stay exact, which leaves enough to rebuild a symmetric matrix after the call.
  for (int j = 0; j < n; ++j)
    for (int i = j; i < n; ++i) EXPECT_EQ(a[i + n * j], c.a[i + n * j]) << i << "," << j;
  // Reads the first row to the right of the diagonal; the rotations drive these elements to
  // exactly 0, so the upper triangle is lost to the caller.
  for (int j = 1; j < n; ++j) EXPECT_EQ(a[0 + n * j], 0.0f) << "upper triangle zeroed";
}

TEST(Eigen, DiagonalAndTwoByTwoCases) {
  // Diagonal: returns at once, no rotation, v the identity. The storage
  // has more declared rows than the order.
  float a[9] = {3, 0, 99, 0, -1, 99, 99, 99, 99}, d[2], v[9];
  int nrot = -1;
  // The order is 2 but the columns are 3 elements apart, so the second vector starts at v[3] and
  // its diagonal element is v[4].
  jacobi(a, 2, 3, d, v, nrot);
  EXPECT_EQ(nrot, 0);
  EXPECT_EQ(d[0], 3.0f);
  EXPECT_EQ(d[1], -1.0f);
  EXPECT_EQ(v[0], 1.0f);
  EXPECT_EQ(v[1], 0.0f);
  EXPECT_EQ(v[3], 0.0f);
  EXPECT_EQ(v[4], 1.0f);

  float b[4] = {2, 1, 1, 2};
  // Equal diagonal elements call for a single turn of 45 degrees, giving 2 - 1 and 2 + 1. jacobi
  // leaves them in the order in which they arise, here increasing.
  jacobi(b, 2, 2, d, v, nrot);
  EXPECT_EQ(nrot, 1);
  EXPECT_FLOAT_EQ(d[0], 1.0f);
  EXPECT_FLOAT_EQ(d[1], 3.0f);
  EXPECT_NEAR(v[0], 0.70710678f, 1e-6f);
  EXPECT_NEAR(v[1], -0.70710678f, 1e-6f);
  EXPECT_NEAR(v[2], 0.70710678f, 1e-6f);
  EXPECT_NEAR(v[3], 0.70710678f, 1e-6f);

  float m[4] = {2, 1, 1, 2};
  // The same matrix through meigns comes back in decreasing order, and the two columns of v have
  // changed places along with the values.
  meigns(m, d, v, 2, 2);
  EXPECT_FLOAT_EQ(d[0], 3.0f);
  EXPECT_FLOAT_EQ(d[1], 1.0f);
  EXPECT_NEAR(v[0], 0.70710678f, 1e-6f);
  EXPECT_NEAR(v[1], 0.70710678f, 1e-6f);
  EXPECT_NEAR(v[2], 0.70710678f, 1e-6f);
  EXPECT_NEAR(v[3], -0.70710678f, 1e-6f);
  // jacobi clears the upper element, so finding 1 in both off-diagonal places shows that meigns
  // restores it.
  EXPECT_EQ(m[1], 1.0f);
  EXPECT_EQ(m[2], 1.0f);
}

TEST(Eigen, SortingTakesTheLaterOfEqualValues) {
  float d[3] = {1, 3, 3};
  float v[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  // For the first place the search settles on the third value, not the second, and columns 1 and 3
  // change places. Taking the earlier 3 would leave the columns in the order 2, 3, 1. The choice
  // matters because it decides which vector goes with a repeated eigenvalue.
  eigsrt(d, v, 3, 3);
  EXPECT_EQ(d[0], 3.0f);
  EXPECT_EQ(d[1], 3.0f);
  EXPECT_EQ(d[2], 1.0f);
  const float expect[9] = {7, 8, 9, 4, 5, 6, 1, 2, 3};
  for (int k = 0; k < 9; ++k) EXPECT_EQ(v[k], expect[k]) << k;
}

namespace {
// Runs in the child process. The bad value sits at a[2], row 1 and column 2, in the triangle above
// the diagonal, which is the position the message names.
void decompose_with(float bad) {
  kor_log_function_set(to_stderr, nullptr, nullptr);
  float a[4] = {1, 0, bad, 1}, d[2], v[4];
  int nrot;
  jacobi(a, 2, 2, d, v, nrot);
}
}  // namespace

// The run ends at once, and the closing notice blames the input, not the
// library.
TEST(EigenDeathTest, ValueThatIsNotANumberEndsTheRunAtOnce) {
  // Infinity is tried as well as NaN, because a test of a value against itself would catch just
  // the latter.
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    // The pattern demands three messages in sequence: the element's position first, then the two
    // lines of the closing notice. Each child ends with code 1, and the loop goes on in the
    // parent.
    EXPECT_EXIT(decompose_with(bad), testing::ExitedWithCode(1),
                "\\[jacobi__207E> Matrix element \\( +1, +2\\)[^\n]*\n"
                "\\[\\*\\*\\* ABNORMAL TERMINATION of Korvanel. The input was invalid\\]\n"
                "\\[ +\\(see the message above\\); correct it and run again.\\]\n");
  }
}

// ---- LU decomposition and substitution -----------------------------------

TEST(Lu, ZeroRowFailsAndLeavesTheMatrix) {
  LogCapture cap;
  // The second row has no largest element to scale by, so the routine gives up before it changes
  // the matrix, and the caller can still use it.
  float a[4] = {1, 0, 2, 0};  // rows (1 2) (0 0)
  int indx[2], ierr = 0;
  float d = 0;
  ludcmp(a, 2, 2, indx, d, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(a[0], 1.0f);
  EXPECT_EQ(a[2], 2.0f);
  EXPECT_NE(cap.joined().find("ludcmp"), std::string::npos);
}

TEST(Lu, PivotingParityAndTheTinyPivot) {
  // The first diagonal element is 0, so the rows must be exchanged before the first division.
  float a[4] = {0, 1, 1, 0};
  int indx[2], ierr = 1;
  float d = 0;
  ludcmp(a, 2, 2, indx, d, ierr);
  EXPECT_EQ(ierr, 0);
  // The index array counts rows from 1: step 1 took its pivot from row 2, and step 2 kept row 2.
  EXPECT_EQ(indx[0], 2);
  EXPECT_EQ(indx[1], 2);
  // One exchange flips the sign once; a determinant formed from the pivots has to be multiplied by
  // this value.
  EXPECT_EQ(d, -1.0f);

  // Singular without a zero row: equal figures of merit, the later row wins,
  // the last pivot becomes 1.0e-20, and the status stays 0.
  float s[4] = {1, 2, 2, 4};
  // Scaled by their largest elements, both rows offer 1/2 and 2/4 as pivots. Row 2 wins the tie,
  // the multiplier is 1/2 = 0.5, and 2 - 0.5 * 4 = 0 is left for the last pivot.
  ludcmp(s, 2, 2, indx, d, ierr);
  // A status of 0 therefore does not prove that a matrix can be inverted. minv, minv2 and detm
  // report this same matrix as singular, so they cannot depend on this status alone.
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(indx[0], 2);
  EXPECT_EQ(d, -1.0f);
  // The tiny value stands in for the zero so that later divisions stay finite; the results of such
  // divisions would be huge and meaningless.
  EXPECT_EQ(s[3], 1.0e-20f);
  EXPECT_EQ(s[1], 0.5f);
}

TEST(Lu, SubstitutionSolvesAndSkipsLeadingZeros) {
  float a[4] = {2, 0, 0, 4};
  int indx[2], ierr;
  float d;
  // The factors replace the matrix in a and the row exchanges go to indx; lubksb needs both from
  // the same call.
  ludcmp(a, 2, 2, indx, d, ierr);
  float b[2] = {2, 8};
  // The solution overwrites the right-hand side: 2x = 2 and 4y = 8 give 1 and 2.
  lubksb(a, 2, 2, indx, b);
  EXPECT_EQ(b[0], 1.0f);
  EXPECT_EQ(b[1], 2.0f);
  float z[2] = {0, 0};
  // The factors are only read during substitution, so one decomposition serves several right-hand
  // sides. A right-hand side of zeros must give exact zeros.
  lubksb(a, 2, 2, indx, z);
  EXPECT_EQ(z[0], 0.0f);
  EXPECT_EQ(z[1], 0.0f);
}

// ---- Inverse and determinant -----------------------------------------------

TEST(Inverse, MatchesTheReference) {
  for (const InvCase& c : kInv) {
    SCOPED_TRACE(c.name);
    const int n = c.n;
    // The fill value would stand out wherever the inverse was not written.
    std::vector<float> a = c.a, y(n * n, 99.0f);
    int ierr = 5;
    // The three sizes are the order, the declared rows of the input and those of the output; here
    // they agree.
    minv(a.data(), y.data(), n, n, n, ierr);
    // A failed inversion leaves nothing to compare, so the test stops here instead of reporting
    // every element.
    ASSERT_EQ(ierr, 0);
    // Unlike ludcmp, minv must leave its input as it was, so the decomposition has to work on a
    // copy.
    EXPECT_EQ(a, c.a);
    for (int j = 0; j < n; ++j) {
      double colmax = 0.0;
      // Errors are measured against the largest element of the column. With badly scaled rows the
      // first column holds both about -1.5e6 and 1.7e-7, and a relative bound on the small element
      // would be far too strict.
      for (int i = 0; i < n; ++i) colmax = std::max(colmax, std::fabs(c.inverse[i + n * j]));
      for (int i = 0; i < n; ++i) EXPECT_NEAR(y[i + n * j], c.inverse[i + n * j], c.tol * colmax) << i << "," << j;
    }
    // In place gives the same bits.
    std::vector<float> b = c.a;
    // Bitwise agreement holds as long as both forms carry out the same operations in the same
    // order; a shortcut in one of them would break it.
    minv2(b.data(), n, n, ierr);
    ASSERT_EQ(ierr, 0);
    EXPECT_EQ(b, y);
    float det = detm(c.a.data(), n, n, ierr);
    EXPECT_EQ(ierr, 0);
    // The bound is 1e-4 of the determinant, widened for hard cases: the Hilbert matrix gets a
    // factor of 5e-3 / 1e-5 = 500, so 5 percent, while the factor never falls below 1.
    EXPECT_NEAR(det, c.det, 1e-4 * std::fabs(c.det) * std::max(1.0, c.tol / 1e-5));
  }
}

TEST(Inverse, LeadingPartOfLargerStorage) {
  // diag(2, 4) in 3 x 3 storage; y in 2 x 2.
  float a[9] = {2, 0, 7, 0, 4, 7, 7, 7, 7}, y[4];
  int ierr;
  // Order 2, input columns 3 apart, output columns 2 apart. Mixing up the last two would place
  // 0.25 outside y[3].
  minv(a, y, 2, 3, 2, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(y[0], 0.5f);
  EXPECT_EQ(y[3], 0.25f);
  EXPECT_EQ(y[1], 0.0f);
  minv2(a, 2, 3, ierr);
  EXPECT_EQ(a[0], 0.5f);
  EXPECT_EQ(a[4], 0.25f);
  // The in-place form must write just the leading 2 x 2 part; the third element of the first
  // column is padding.
  EXPECT_EQ(a[2], 7.0f);
  const float p[4] = {0, 1, 1, 0}, g[4] = {2, 0, 0, 3};
  // The swapped identity has pivots of 1 and one row exchange, so the sign comes entirely from the
  // parity.
  EXPECT_EQ(detm(p, 2, 2, ierr), -1.0f);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(detm(g, 2, 2, ierr), 6.0f);
}

TEST(Inverse, SingularMatricesAreReportedNotInverted) {
  // Copied into a vector because the constant table cannot take the extra case.
  std::vector<SingularCase> cases(std::begin(kSingular), std::end(kSingular));
  // The middle row is zero, so here the decomposition itself fails instead of ending with a tiny
  // pivot. Both routes must look the same to the caller.
  cases.push_back({"zero row", 3, {1, 0, 4, 2, 0, 5, 3, 0, 6}});
  for (const SingularCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = c.n;
    // A fresh capture for each matrix keeps the message count at the end of the loop separate for
    // every case.
    LogCapture cap;
    std::vector<float> y(n * n, 99.0f), b = c.a;
    int ierr = 0;
    // On failure the output holds the identity, not the fill value and not a partial result. It
    // looks like a valid inverse, so callers have to check the status.
    minv(c.a.data(), y.data(), n, n, n, ierr);
    EXPECT_EQ(ierr, 1);
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) EXPECT_EQ(y[i + n * j], i == j ? 1.0f : 0.0f);
    // Reset before each call, since otherwise the 1 from the previous routine would pass for a new
    // failure.
    ierr = 0;
    minv2(b.data(), n, n, ierr);
    EXPECT_EQ(ierr, 1);
    // The in-place form must not have stored factors or an identity over the input when it gives
    // up.
    EXPECT_EQ(b, c.a);
    ierr = 0;
    // The determinant of a singular matrix is returned as an exact 0, not as the product with the
    // tiny pivot.
    EXPECT_EQ(detm(c.a.data(), n, n, ierr), 0.0f);
    EXPECT_EQ(ierr, 1);
    // Three calls yield three messages, so a failure is not logged a second time on its way up
    // from the decomposition.
    EXPECT_EQ(cap.lines().size(), 3u) << cap.joined();
  }
}

// ---- sinc and the angle of three points ------------------------------------

TEST(Sinc, DoublePrecisionWithTheTinyArgumentCase) {
  // sin(0) / 0 would be NaN, so very small arguments return 1 directly; the negative one shows
  // that the magnitude decides.
  EXPECT_EQ(sinc(0.0), 1.0);
  EXPECT_EQ(sinc(1.0e-16), 1.0);
  EXPECT_EQ(sinc(-1.0e-15 * 0.5), 1.0);
  EXPECT_NE(sinc(2.0e-15), 1.0 + 1.0);
  // M_PI is not exactly pi, so the sine is about 1.2e-16 and the quotient about 3.9e-17. A
  // computation in float would miss this by many orders of magnitude.
  EXPECT_NEAR(sinc(M_PI), 3.8981718325193755e-17, 1e-30);
  EXPECT_EQ(sinc(0.5), std::sin(0.5) / 0.5);
}

TEST(AngleOfThreePoints, RightStraightAndCoincident) {
  const float x[4] = {1, 0, 0, -1}, y[4] = {0, 0, 1, 0}, z[4] = {0, 0, 0, 0};
  // The indices count from 1 and the middle one is the vertex. Points 1 and 4 lie on opposite
  // sides of point 2, and the last triple puts its first point on the vertex.
  const int right[3] = {1, 2, 3}, straight[3] = {1, 2, 4}, same[3] = {2, 2, 3};
  EXPECT_FLOAT_EQ(angle_3pts(x, y, z, 4, right, 3), 90.0f);
  EXPECT_EQ(angle_3pts(x, y, z, 4, straight, 3), 180.0f);
  // A side of zero length has no direction, and the result is 90 degrees, matching what angle2
  // gives for a zero vector.
  EXPECT_FLOAT_EQ(angle_3pts(x, y, z, 4, same, 3), 90.0f);
  // Rounding that pushes the cosine below -1 still gives 180.
  const float px[3] = {0.1f, 0.0f, -0.3f}, py[3] = {0.7f, 0.0f, -2.1f}, pz[3] = {0.3f, 0.0f, -0.9f};
  // The third point is -3 times the first and the vertex is the origin, so the index list named
  // right selects a straight angle here. Near 180 degrees a tiny error in the cosine becomes a
  // large one in the angle, hence the bound of 0.05.
  EXPECT_NEAR(angle_3pts(px, py, pz, 3, right, 3), 180.0f, 0.05f);
  EXPECT_FALSE(std::isnan(angle_3pts(px, py, pz, 3, right, 3)));
}

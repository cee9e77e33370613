/* The SAXS fitting layer of the platform: the fit of a model SAXS profile to
 * an experimental one with a scale factor, an optional additive constant of
 * the experimental data and a Gaussian roll-off, optionally convoluted with
 * the nitrogen form factor. It lies below the library and includes nothing
 * of it; the library calls it through these functions only.
 *
 * saxs_fit_test_ takes its 14 arguments by reference, arrays as their first
 * element (1-based band indices i_low..i_hi into arrays of ns points; logical
 * arguments are 4-byte integers, nonzero true). Over the band it minimises
 *
 *   sum w(s)^2 (I_exp(s) + offset - c R(s) G(s) I(s))^2,  R(s) = 1 - A exp(-B s^2),
 *
 * in c (scale), A (rolloff_a), B >= 0 (rolloff_b) and, with use_offset, the
 * offset; G is saxs_fit_conv_factor(s) with use_conv and 1 without. On
 * return intensity(1..ns) holds the fitted profile c R G I, scale c, rolloff_b
 * B, rolloff_a A and, with use_offset, offset the fitted constant (without
 * it, offset is left as it came). An empty band, or a profile that is zero
 * over it, fits nothing: the profile is multiplied by the scale that came in
 * and the other arguments are left alone. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

void saxs_fit_test_(double* intensity, const double* int_exp, const double* w_s, const double* sigma_exp,
                    const double* s, const int* ns, const int* i_low, const int* i_hi, double* scale,
                    double* rolloff_b, double* rolloff_a, double* offset, const int* use_offset,
                    const int* use_conv);

/* The factor of the nitrogen convolution at s for the solvent electron
 * density rho (e/A^3): fN(s) / (6.9945993 - 2.49 rho) - 2.49 rho exp(-0.1461918 s^2),
 * fN the four-Gaussian scattering factor of nitrogen at t = s^2 / 39.47842. */
double saxs_conv_factor(double s, double rho);

/* The factor G that saxs_fit_test_ applies with use_conv: saxs_conv_factor
 * at the electron density of water, 0.334 e/A^3 (the fit is not given the
 * data's solvent density). */
double saxs_fit_conv_factor(double s);

#ifdef __cplusplus
}
#endif

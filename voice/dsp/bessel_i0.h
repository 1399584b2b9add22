/*
 * The modified Bessel function of the first kind and order zero, I0(x), by
 * the polynomial approximations of Abramowitz and Stegun 9.8.1 (|x| < 3.75)
 * and 9.8.2 (above), evaluated in double and returned as float. Relative
 * error below 2e-7 over the whole range. The Kaiser window uses it.
 */
#ifndef VOICE_DSP_BESSEL_I0_H_
#define VOICE_DSP_BESSEL_I0_H_

namespace nbr {

float bessel_i0(float x);

}  // namespace nbr

#endif  // VOICE_DSP_BESSEL_I0_H_

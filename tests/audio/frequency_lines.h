#pragma once
// Line spectra of captured sound, good to well below -100 dBFS: a Kaiser window (side lobes
// about 150 dB down) and a plain radix-2 FFT.
#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

namespace audio_tests {

// The zeroth-order modified Bessel function, by its power series.
inline double BesselI0(double x) {
  double sum = 1;
  double term = 1;
  for (int k = 1; k < 200 && term > sum * 1e-17; ++k) {
    term *= (x / (2.0 * k)) * (x / (2.0 * k));
    sum += term;
  }
  return sum;
}

// In-place iterative FFT; the size must be a power of two.
inline void Fft(std::vector<std::complex<double>>& a) {
  constexpr double kPi = 3.14159265358979323846;
  const size_t n = a.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1)
      j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t length = 2; length <= n; length <<= 1) {
    const double angle = -2 * kPi / static_cast<double>(length);
    for (size_t start = 0; start < n; start += length) {
      for (size_t k = 0; k < length / 2; ++k) {
        const std::complex<double> w(std::cos(angle * static_cast<double>(k)),
                                     std::sin(angle * static_cast<double>(k)));
        const std::complex<double> u = a[start + k];
        const std::complex<double> v = a[start + k + length / 2] * w;
        a[start + k] = u + v;
        a[start + k + length / 2] = u - v;
      }
    }
  }
}

struct LineSpectrum {
  double bin_hz = 0;
  // Per bin: the level in dBFS a sine centred on that bin would show (a full-scale sine is 0).
  std::vector<double> dbfs;
  // How many bins either side of a line its main lobe spreads.
  static constexpr int kLobeBins = 7;
};

// The spectrum of `samples` frames of `x` from `from`, `samples` a power of two.
inline LineSpectrum SpectrumOf(const std::vector<double>& x, size_t from, size_t samples,
                               double rate_hz) {
  constexpr double kBeta = 16;  // side lobes near -150 dB, main lobe about +-5.3 bins
  std::vector<std::complex<double>> a(samples);
  double window_sum = 0;
  const double i0_beta = BesselI0(kBeta);
  for (size_t i = 0; i < samples; ++i) {
    const double r = 2.0 * static_cast<double>(i) / static_cast<double>(samples - 1) - 1.0;
    const double w = BesselI0(kBeta * std::sqrt(std::max(0.0, 1 - r * r))) / i0_beta;
    window_sum += w;
    a[i] = x[from + i] * w;
  }
  Fft(a);
  LineSpectrum s;
  s.bin_hz = rate_hz / static_cast<double>(samples);
  s.dbfs.resize(samples / 2);
  for (size_t k = 0; k < samples / 2; ++k)
    s.dbfs[k] = 20 * std::log10(std::max(2 * std::abs(a[k]) / window_sum, 1e-20));
  return s;
}

}  // namespace audio_tests

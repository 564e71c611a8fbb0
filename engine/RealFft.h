#pragma once

#include <cstddef>
#include <vector>

namespace kestrix::details
{
/** Real-data FFT as the partitioned convolvers see it: N real samples to N/2 + 1 bins in split
    form (separate real and imaginary arrays) and back.

    Conventions: X[k] = sum x[n] e^(-2 pi i k n / N) for k = 0 .. N/2, unscaled; the inverse
    divides by N, so ifft (fft (x)) returns x. im[0] and im[N/2] are 0 after fft and ignored by
    ifft.

    Threads: one object belongs to one thread at a time. init allocates; fft and ifft do not.
*/
class AudioFFTImpl
{
public:
    virtual ~AudioFFTImpl() = default;

    /** size: a power of two, at least 4. Returns false (and keeps the previous size) otherwise. */
    virtual bool init (std::size_t size) = 0;

    /** data: N samples in; re, im: N/2 + 1 bins out. */
    virtual void fft (const float* data, float* re, float* im) = 0;

    /** re, im: N/2 + 1 bins in; data: N samples out. */
    virtual void ifft (float* data, const float* re, const float* im) = 0;
};

/** Takuya Ooura's scheme for the real DFT: the N real samples are taken as N/2 complex points,
    bit-reversed, run through radix-4 complex butterflies (one radix-2 pass first when log2 (N/2)
    is odd) and then split into the real spectrum by the real-data step. All arithmetic runs in
    double precision on a work copy; only the interface is single precision.

    Tables: ip holds the two table lengths and a bit-reversal table of 2^ceil(log2(N/2) / 2)
    entries (2 + floor(sqrt N) reserved); w holds N/8 cosine/sine pairs of the quarter circle for
    the butterflies followed by N/4 half-scaled cosines for the real-data step. For speed the
    work copy keeps real and imaginary parts in two halves (so the butterflies vectorise), the
    bit reversal and the first pass (radix 2 with the first radix-4 pass over pairs, or the
    radix-4 pass over single points) are folded into the copy in, the inverse's input spectrum
    is built in natural order before that copy, and each radix-4 pass reads its twiddles from
    its own contiguous run of stageTwiddles (about N values in all). The passes and the
    real-data steps run two or four points at a time (SSE2, or AVX where the processor has
    it), always with plain multiplies and adds in one order, so every machine computes the
    same bits.
*/
class OouraFFT final : public AudioFFTImpl
{
public:
    static constexpr std::size_t minimumSize = 4;

    OouraFFT() = default;

    bool init (std::size_t size) override;
    void fft (const float* data, float* re, float* im) override;
    void ifft (float* data, const float* re, const float* im) override;

    std::size_t getSize() const noexcept { return size; }

    /** The table storage, for checking that a repeated init keeps it. */
    const double* getTwiddleTable() const noexcept { return w.data(); }

private:
    /** Position of complex point m after bit reversal. */
    std::size_t reversed (std::size_t m) const noexcept;

    /** Bit-reversed copy of the points source (m, re, im) gives, fused with the first pass. */
    template <bool inverse, typename Source>
    void gatherFirstPass (double* re, double* im, Source&& source) const noexcept;

    template <bool inverse>
    void butterflies (double* re, double* im) const noexcept;

    std::size_t size = 0;
    std::vector<int> ip;
    std::vector<double> w;
    std::vector<double> buffer;         // real parts of the N/2 points, then their imaginary parts
    std::vector<double> spectrum;       // ifft: the points' spectrum in natural order, same layout
    std::vector<double> stageTwiddles;  // per radix-4 pass: W^j, W^2j, W^3j as six runs of q values
    int reversalBitsHigh = 0;  // bits of the complex index reversed by the table
    int reversalBitsLow = 0;
};
} // namespace kestrix::details

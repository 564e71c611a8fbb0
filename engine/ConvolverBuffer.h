#pragma once

#include <cstddef>
#include <vector>

namespace kestrix
{
/** An owned, zero-filled array with its length. resize reallocates only when the length
    changes and always leaves the array zeroed.

    Threads: sized on the thread that builds the convolvers, used on the audio thread or the
    convolver's tail thread, never both at once.
*/
template <typename T>
class Buffer
{
public:
    Buffer() = default;
    explicit Buffer (std::size_t length) : data (length, T()) {}

    void resize (std::size_t length)
    {
        if (length != data.size())
            std::vector<T> (length, T()).swap (data);
        else
            clear();
    }

    void clear() noexcept
    {
        for (auto& x : data)
            x = T();
    }

    std::size_t size() const noexcept   { return data.size(); }
    bool isEmpty() const noexcept       { return data.empty(); }
    T* get() noexcept                   { return data.data(); }
    const T* get() const noexcept       { return data.data(); }
    T& operator[] (std::size_t i) noexcept             { return data[i]; }
    const T& operator[] (std::size_t i) const noexcept { return data[i]; }

    void swap (Buffer& other) noexcept { data.swap (other.data); }

private:
    std::vector<T> data;
};

/** A spectrum in split form: real parts and imaginary parts in two arrays of one length. */
class SplitComplexBuffer
{
public:
    SplitComplexBuffer() = default;
    explicit SplitComplexBuffer (std::size_t length) : real (length), imaginary (length) {}

    void resize (std::size_t length)
    {
        real.resize (length);
        imaginary.resize (length);
    }

    void clear() noexcept
    {
        real.clear();
        imaginary.clear();
    }

    std::size_t size() const noexcept { return real.size(); }

    float* re() noexcept              { return real.get(); }
    const float* re() const noexcept  { return real.get(); }
    float* im() noexcept              { return imaginary.get(); }
    const float* im() const noexcept  { return imaginary.get(); }

    /** Sets this to a copy of other (same length). */
    void copyFrom (const SplitComplexBuffer& other) noexcept
    {
        for (std::size_t i = 0; i < size(); ++i)
        {
            real[i] = other.real[i];
            imaginary[i] = other.imaginary[i];
        }
    }

    /** this += a x b, the complex multiply-accumulate over every bin. */
    void addProduct (const SplitComplexBuffer& a, const SplitComplexBuffer& b) noexcept
    {
        const std::size_t n = size();
        float* __restrict const r = real.get();
        float* __restrict const i = imaginary.get();
        const float* __restrict const ar = a.re();
        const float* __restrict const ai = a.im();
        const float* __restrict const br = b.re();
        const float* __restrict const bi = b.im();

        for (std::size_t k = 0; k < n; ++k)
        {
            r[k] += ar[k] * br[k] - ai[k] * bi[k];
            i[k] += ar[k] * bi[k] + ai[k] * br[k];
        }
    }

private:
    Buffer<float> real;
    Buffer<float> imaginary;
};

/** A set of spectra of one length in one allocation, each in split form (its real parts, then
    its imaginary parts), one after the other. The accumulation of a partitioned convolution
    walks them in order, so it streams through one block of memory instead of hopping between
    scattered ones. Each run of parts starts on a 64-byte step from the array's start.
*/
class SpectrumArray
{
public:
    static constexpr std::size_t step = 16;

    /** count spectra of bins bins, all zero. */
    void resize (std::size_t count, std::size_t bins)
    {
        numSpectra = count;
        numBins = bins;
        stride = (bins + step - 1) / step * step;
        data.resize (2 * stride * count);
    }

    std::size_t size() const noexcept { return numSpectra; }
    std::size_t getNumBins() const noexcept { return numBins; }
    /** Floats from one spectrum's start to the next one's. */
    std::size_t spacing() const noexcept { return 2 * stride; }

    float* re (std::size_t i) noexcept             { return data.get() + 2 * stride * i; }
    const float* re (std::size_t i) const noexcept { return data.get() + 2 * stride * i; }
    float* im (std::size_t i) noexcept             { return re (i) + stride; }
    const float* im (std::size_t i) const noexcept { return re (i) + stride; }

private:
    Buffer<float> data;
    std::size_t numSpectra = 0;
    std::size_t numBins = 0;
    std::size_t stride = 0;
};
} // namespace kestrix

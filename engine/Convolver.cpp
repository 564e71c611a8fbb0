#include "engine/Convolver.h"

#include "engine/ProcessorFeatures.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
 #include <immintrin.h>
#endif

namespace kestrix
{
namespace
{
    int nextPowerOfTwo (int n) noexcept
    {
        int p = 1;

        while (p < n && p < (1 << 30))
            p <<= 1;

        return p;
    }

    void copySamples (float* destination, const float* source, int n) noexcept
    {
        if (n > 0)
            std::memcpy (destination, source, sizeof (float) * (std::size_t) n);
    }

    /** acc += a x b over n bins: the complex multiply-accumulate of the partitions. */
    inline __attribute__ ((always_inline)) void addProductLoop (float* __restrict accR, float* __restrict accI,
                                                                 const float* __restrict ar, const float* __restrict ai,
                                                                 const float* __restrict br, const float* __restrict bi,
                                                                 std::size_t n) noexcept
    {
        for (std::size_t k = 0; k < n; ++k)
        {
            accR[k] += ar[k] * br[k] - ai[k] * bi[k];
            accI[k] += ar[k] * bi[k] + ai[k] * br[k];
        }
    }

    /** accA += a x x and accB += b x x over n bins, reading the input spectrum x once (it is
        the one most likely to have left the cache). */
    inline __attribute__ ((always_inline)) void addTwoProductsLoop (float* __restrict accAR, float* __restrict accAI,
                                                                     const float* __restrict ar, const float* __restrict ai,
                                                                     float* __restrict accBR, float* __restrict accBI,
                                                                     const float* __restrict br, const float* __restrict bi,
                                                                     const float* __restrict xr, const float* __restrict xi,
                                                                     std::size_t n) noexcept
    {
        for (std::size_t k = 0; k < n; ++k)
        {
            accAR[k] += ar[k] * xr[k] - ai[k] * xi[k];
            accAI[k] += ar[k] * xi[k] + ai[k] * xr[k];
            accBR[k] += br[k] * xr[k] - bi[k] * xi[k];
            accBI[k] += br[k] * xi[k] + bi[k] * xr[k];
        }
    }

   #if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    // Eight bins at a time where the processor has AVX: the same multiplies and adds in the
    // same order (no fused multiply-add), so the result is the same bits as the SSE2 loop.
    __attribute__ ((target ("avx"))) void addProductAvx (float* accR, float* accI, const float* ar, const float* ai,
                                                         const float* br, const float* bi, std::size_t n) noexcept
    {
        addProductLoop (accR, accI, ar, ai, br, bi, n);
    }

    __attribute__ ((target ("avx"))) void addTwoProductsAvx (float* accAR, float* accAI, const float* ar, const float* ai,
                                                             float* accBR, float* accBI, const float* br, const float* bi,
                                                             const float* xr, const float* xi, std::size_t n) noexcept
    {
        addTwoProductsLoop (accAR, accAI, ar, ai, accBR, accBI, br, bi, xr, xi, n);
    }

    /** Asks for the line that the walk reaches one spectrum on (ahead floats further): the
        spectra lie one after another, but the processor's own prefetching stops at each page
        boundary, and every spectrum crosses one. A prefetch never faults, so the address past
        the last spectrum is harmless. */
    inline __attribute__ ((always_inline)) void prefetchAhead (const float* p, std::size_t ahead) noexcept
    {
        _mm_prefetch (reinterpret_cast<const char*> (reinterpret_cast<std::uintptr_t> (p) + ahead * sizeof (float)), _MM_HINT_T0);
    }

    // Sixteen bins at a time with AVX-512, written out so the compiler fuses nothing: the same
    // products and sums in the same order as the loops above, the same bits. Bins past the last
    // multiple of sixteen take the loop.
    __attribute__ ((target ("avx512f"), optimize ("fp-contract=off")))
    void addProductAvx512 (float* accR, float* accI, const float* ar, const float* ai,
                           const float* br, const float* bi, std::size_t n, std::size_t ahead) noexcept
    {
        std::size_t k = 0;
        for (; k + 16 <= n; k += 16)
        {
            prefetchAhead (ar + k, ahead);
            prefetchAhead (ai + k, ahead);
            prefetchAhead (br + k, ahead);
            prefetchAhead (bi + k, ahead);
            const __m512 xr = _mm512_loadu_ps (ar + k), xi = _mm512_loadu_ps (ai + k);
            const __m512 yr = _mm512_loadu_ps (br + k), yi = _mm512_loadu_ps (bi + k);
            const __m512 re = _mm512_sub_ps (_mm512_mul_ps (xr, yr), _mm512_mul_ps (xi, yi));
            const __m512 im = _mm512_add_ps (_mm512_mul_ps (xr, yi), _mm512_mul_ps (xi, yr));
            _mm512_storeu_ps (accR + k, _mm512_add_ps (_mm512_loadu_ps (accR + k), re));
            _mm512_storeu_ps (accI + k, _mm512_add_ps (_mm512_loadu_ps (accI + k), im));
        }
        for (; k < n; ++k)
        {
            accR[k] += ar[k] * br[k] - ai[k] * bi[k];
            accI[k] += ar[k] * bi[k] + ai[k] * br[k];
        }
    }

    __attribute__ ((target ("avx512f"), optimize ("fp-contract=off")))
    void addTwoProductsAvx512 (float* accAR, float* accAI, const float* ar, const float* ai,
                               float* accBR, float* accBI, const float* br, const float* bi,
                               const float* xr, const float* xi, std::size_t n, std::size_t ahead) noexcept
    {
        std::size_t k = 0;
        for (; k + 16 <= n; k += 16)
        {
            prefetchAhead (xr + k, ahead);
            prefetchAhead (xi + k, ahead);
            prefetchAhead (ar + k, ahead);
            prefetchAhead (ai + k, ahead);
            prefetchAhead (br + k, ahead);
            prefetchAhead (bi + k, ahead);
            const __m512 vr = _mm512_loadu_ps (xr + k), vi = _mm512_loadu_ps (xi + k);
            const __m512 pr = _mm512_loadu_ps (ar + k), pi = _mm512_loadu_ps (ai + k);
            const __m512 qr = _mm512_loadu_ps (br + k), qi = _mm512_loadu_ps (bi + k);
            _mm512_storeu_ps (accAR + k, _mm512_add_ps (_mm512_loadu_ps (accAR + k),
                                                        _mm512_sub_ps (_mm512_mul_ps (pr, vr), _mm512_mul_ps (pi, vi))));
            _mm512_storeu_ps (accAI + k, _mm512_add_ps (_mm512_loadu_ps (accAI + k),
                                                        _mm512_add_ps (_mm512_mul_ps (pr, vi), _mm512_mul_ps (pi, vr))));
            _mm512_storeu_ps (accBR + k, _mm512_add_ps (_mm512_loadu_ps (accBR + k),
                                                        _mm512_sub_ps (_mm512_mul_ps (qr, vr), _mm512_mul_ps (qi, vi))));
            _mm512_storeu_ps (accBI + k, _mm512_add_ps (_mm512_loadu_ps (accBI + k),
                                                        _mm512_add_ps (_mm512_mul_ps (qr, vi), _mm512_mul_ps (qi, vr))));
        }
        for (; k < n; ++k)
        {
            accAR[k] += ar[k] * xr[k] - ai[k] * xi[k];
            accAI[k] += ar[k] * xi[k] + ai[k] * xr[k];
            accBR[k] += br[k] * xr[k] - bi[k] * xi[k];
            accBI[k] += br[k] * xi[k] + bi[k] * xr[k];
        }
    }

    const bool processorHasAvx = ProcessorFeatures::hasAvx();
    const bool processorHasAvx512 = ProcessorFeatures::hasAvx512();
   #endif

    /** The bins of one spectrum in split form. */
    struct Bins
    {
        float* re;
        float* im;
    };

    struct ConstBins
    {
        ConstBins (const float* r, const float* i) noexcept : re (r), im (i) {}
        ConstBins (Bins b) noexcept : re (b.re), im (b.im) {}

        const float* re;
        const float* im;
    };

    /** ahead: the distance in floats from one spectrum to the next of the walk. */
    void addProduct (Bins acc, ConstBins a, ConstBins b, std::size_t n, std::size_t ahead) noexcept
    {
       #if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
        if (processorHasAvx512)
            return addProductAvx512 (acc.re, acc.im, a.re, a.im, b.re, b.im, n, ahead);
        if (processorHasAvx)
            return addProductAvx (acc.re, acc.im, a.re, a.im, b.re, b.im, n);
       #endif
        juce::ignoreUnused (ahead);
        addProductLoop (acc.re, acc.im, a.re, a.im, b.re, b.im, n);
    }

    void addTwoProducts (Bins accA, ConstBins a, Bins accB, ConstBins b, ConstBins x, std::size_t n, std::size_t ahead) noexcept
    {
       #if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
        if (processorHasAvx512)
            return addTwoProductsAvx512 (accA.re, accA.im, a.re, a.im, accB.re, accB.im, b.re, b.im, x.re, x.im, n, ahead);
        if (processorHasAvx)
            return addTwoProductsAvx (accA.re, accA.im, a.re, a.im, accB.re, accB.im, b.re, b.im, x.re, x.im, n);
       #endif
        juce::ignoreUnused (ahead);
        addTwoProductsLoop (accA.re, accA.im, a.re, a.im, accB.re, accB.im, b.re, b.im, x.re, x.im, n);
    }

    Bins binsOf (SplitComplexBuffer& b) noexcept { return { b.re(), b.im() }; }
    Bins binsOf (SpectrumArray& a, int i) noexcept { return { a.re ((std::size_t) i), a.im ((std::size_t) i) }; }
    ConstBins binsOf (const SpectrumArray& a, int i) noexcept { return { a.re ((std::size_t) i), a.im ((std::size_t) i) }; }
} // namespace

//==============================================================================
SingleConvolver::SingleConvolver() : fft (std::make_unique<details::OouraFFT>()) {}

bool SingleConvolver::init (int newBlockSize, const float* impulse, int length)
{
    initialised = false;

    blockSize = nextPowerOfTwo (std::max (2, newBlockSize));
    segmentSize = 2 * blockSize;
    segmentCount = impulse != nullptr && length > 0 ? (length + blockSize - 1) / blockSize : 0;
    complexSize = blockSize + 1;

    fft->init ((std::size_t) segmentSize);
    fftBuffer.resize ((std::size_t) segmentSize);

    segments.resize ((std::size_t) segmentCount, (std::size_t) complexSize);
    segmentsIR.resize ((std::size_t) segmentCount, (std::size_t) complexSize);

    for (int i = 0; i < segmentCount; ++i)
    {
        const int start = i * blockSize;
        const int count = std::min (blockSize, length - start);
        fftBuffer.clear();
        copySamples (fftBuffer.get(), impulse + start, count);
        fft->fft (fftBuffer.get(), segmentsIR.re ((std::size_t) i), segmentsIR.im ((std::size_t) i));
    }

    preMultiplied.resize ((std::size_t) complexSize);
    conv.resize ((std::size_t) complexSize);
    overlap.resize ((std::size_t) blockSize);
    inputBuffer.resize ((std::size_t) blockSize);
    fftBuffer.clear();

    current = 0;
    preMultipliedReady = false;
    inputBufferFill = 0;
    initialised = true;
    return true;
}

void SingleConvolver::process (const float* input, float* output, int numSamples) noexcept
{
    const juce::ScopedNoDenormals noDenormals;

    if (! initialised || segmentCount == 0 || numSamples < 1)
        return;

    const auto bins = (std::size_t) complexSize;
    int processed = 0;

    while (processed < numSamples)
    {
        const bool blockBegins = inputBufferFill == 0;
        const int chunk = std::min (numSamples - processed, blockSize - inputBufferFill);

        copySamples (inputBuffer.get() + inputBufferFill, input + processed, chunk);

        copySamples (fftBuffer.get(), inputBuffer.get(), blockSize);
        std::fill (fftBuffer.get() + blockSize, fftBuffer.get() + segmentSize, 0.0f);
        const Bins newest = binsOf (segments, current);
        fft->fft (fftBuffer.get(), newest.re, newest.im);

        // The older blocks do not change within a block, so their products are summed once.
        // (A first tail stage that shares this ring may have summed them already.) The ring
        // is walked upwards from the newest block, through one wrap at most.
        if (blockBegins && ! preMultipliedReady)
        {
            preMultiplied.clear();

            for (int i = 1; i < segmentCount; ++i)
            {
                const int index = current + i < segmentCount ? current + i : current + i - segmentCount;
                addProduct (binsOf (preMultiplied), binsOf (segmentsIR, i), binsOf (segments, index), bins, segments.spacing());
            }
        }

        preMultipliedReady = false;

        // conv = preMultiplied + newest x first partition, in one pass.
        {
            float* __restrict const r = conv.re();
            float* __restrict const im = conv.im();
            const float* __restrict const pr = preMultiplied.re();
            const float* __restrict const pi = preMultiplied.im();
            const float* __restrict const ar = newest.re;
            const float* __restrict const ai = newest.im;
            const float* __restrict const br = segmentsIR.re (0);
            const float* __restrict const bi = segmentsIR.im (0);

            for (std::size_t k = 0; k < bins; ++k)
            {
                r[k] = pr[k] + (ar[k] * br[k] - ai[k] * bi[k]);
                im[k] = pi[k] + (ar[k] * bi[k] + ai[k] * br[k]);
            }
        }

        finishOutput (output + processed, inputBufferFill, chunk, *fft, fftBuffer);
        processed += chunk;
    }
}

void SingleConvolver::processCompletedBlockOf (SingleConvolver& source, float* output, bool sumSourcesNextBlock) noexcept
{
    const juce::ScopedNoDenormals noDenormals;

    if (! initialised || segmentCount == 0 || inputBufferFill != 0)
        return;

    // source has stepped its ring back past the block it completed, so that block's spectrum
    // sits one place on, and the older ones follow it.
    const int n = source.segmentCount;
    const int newest = source.current + 1 < n ? source.current + 1 : 0;
    const auto bins = (std::size_t) complexSize;
    const std::size_t ahead = segments.spacing();
    const auto spectrumAged = [&] (int age)
    {
        const int index = newest + age < n ? newest + age : newest + age - n;
        return binsOf (std::as_const (source.segments), index);
    };

    // The same sums in the same order as process over a whole block: ages 1 .. count-1, then
    // the newest block. When asked, the source's products of its next block with the older
    // blocks (its partitions 1 .. n-1 against today's ages 0 .. n-2) are summed in the same
    // sweep, so each spectrum is read once; the source then skips that sum when the block
    // begins. Otherwise the source sums them itself then, which halves this block's work when
    // the next block is served in more than one call.
    conv.clear();
    const int sourceTerms = sumSourcesNextBlock ? n - 1 : 0;

    if (sumSourcesNextBlock)
        source.preMultiplied.clear();

    for (int age = 0; age < std::max (segmentCount, sourceTerms); ++age)
    {
        const bool mine = age >= 1 && age < segmentCount;
        const bool sources = age < sourceTerms;

        if (mine && sources)
            addTwoProducts (binsOf (conv), binsOf (segmentsIR, age), binsOf (source.preMultiplied),
                            binsOf (source.segmentsIR, age + 1), spectrumAged (age), bins, ahead);
        else if (mine)
            addProduct (binsOf (conv), binsOf (segmentsIR, age), spectrumAged (age), bins, ahead);
        else if (sources)
            addProduct (binsOf (source.preMultiplied), binsOf (source.segmentsIR, age + 1), spectrumAged (age), bins, ahead);
    }

    source.preMultipliedReady = sumSourcesNextBlock;
    addProduct (binsOf (conv), spectrumAged (0), binsOf (segmentsIR, 0), bins, 0);

    // The source's transform and work buffer are free until its next call and have the same
    // size; using them keeps one set of tables and scratch in the cache instead of two.
    finishOutput (output, 0, blockSize, *source.fft, source.fftBuffer);
}

void SingleConvolver::finishOutput (float* output, int offset, int numSamples,
                                    details::AudioFFTImpl& transform, Buffer<float>& work) noexcept
{
    transform.ifft (work.get(), conv.re(), conv.im());

    const float* const result = work.get() + offset;
    const float* const previous = overlap.get() + offset;

    for (int j = 0; j < numSamples; ++j)
        output[j] = result[j] + previous[j];

    inputBufferFill += numSamples;

    if (inputBufferFill == blockSize)
    {
        inputBuffer.clear();
        inputBufferFill = 0;
        copySamples (overlap.get(), work.get() + blockSize, blockSize);
        current = current > 0 ? current - 1 : segmentCount - 1;
    }
}

//==============================================================================
bool DoubleConvolver::init (int newHeadBlockSize, int newTailBlockSize, const float* impulse, int length,
                            FirstTailInput firstTailInput)
{
    initialised = false;
    impulseLength = 0;
    tailInputFill = 0;
    precalculatedPos = 0;
    tailSharesHeadSpectra = false;

    for (auto* b : { &tailOutput0, &tailPrecalculated0, &tailOutput, &tailPrecalculated, &tailInput, &backgroundInput })
        b->resize (0);

    if (impulse == nullptr)
        length = 0;

    while (length > 0 && std::abs (impulse[length - 1]) < trimThreshold)
        --length;

    if (length <= 0)
        return true;

    impulseLength = length;
    headBlockSize = nextPowerOfTwo (std::max (2, newHeadBlockSize));
    tailBlockSize = nextPowerOfTwo (std::max (headBlockSize, newTailBlockSize));

    const int h = headBlockSize;
    const int t = tailBlockSize;
    const auto tailSize = (std::size_t) t;

    headConvolver.init (h, impulse, std::min (impulseLength, t));

    if (impulseLength > t)
    {
        tailConvolver0.init (h, impulse + t, std::min (t, impulseLength - t));
        tailOutput0.resize (tailSize);
        tailPrecalculated0.resize (tailSize);
        tailSharesHeadSpectra = firstTailInput == FirstTailInput::headSpectra
                                && tailConvolver0.getBlockSize() == headConvolver.getBlockSize()
                                && tailConvolver0.getSegmentCount() <= headConvolver.getSegmentCount();
    }

    if (impulseLength > 2 * t)
    {
        tailConvolver.init (t, impulse + 2 * t, impulseLength - 2 * t);
        tailOutput.resize (tailSize);
        tailPrecalculated.resize (tailSize);
        backgroundInput.resize (tailSize);
    }

    if (! tailPrecalculated0.isEmpty() || ! tailPrecalculated.isEmpty())
        tailInput.resize (tailSize);

    initialised = true;
    return true;
}

void DoubleConvolver::process (const float* input, float* output, int numSamples) noexcept
{
    if (! initialised || numSamples < 1)
        return;

    if (tailInput.isEmpty())
    {
        headConvolver.process (input, output, numSamples);
        return;
    }

    const int h = headBlockSize;
    const int t = tailBlockSize;
    const bool firstStage = ! tailPrecalculated0.isEmpty();
    const bool secondStage = ! tailPrecalculated.isEmpty();
    int processed = 0;

    while (processed < numSamples)
    {
        const int chunk = std::min (numSamples - processed, h - (tailInputFill % h));
        float* const out = output + processed;

        // The head goes chunk by chunk with the tails, so that when a chunk completes a head
        // block the first tail stage can take that block's spectrum from the head's ring.
        headConvolver.process (input + processed, out, chunk);

        if (firstStage)
        {
            const float* const add = tailPrecalculated0.get() + precalculatedPos;

            for (int j = 0; j < chunk; ++j)
                out[j] += add[j];
        }

        if (secondStage)
        {
            const float* const add = tailPrecalculated.get() + precalculatedPos;

            for (int j = 0; j < chunk; ++j)
                out[j] += add[j];
        }

        precalculatedPos += chunk;

        copySamples (tailInput.get() + tailInputFill, input + processed, chunk);
        tailInputFill += chunk;

        if (firstStage && tailInputFill % h == 0)
        {
            const int offset = tailInputFill - h;
            if (tailSharesHeadSpectra)
                // A head block served in one call sums the head's next products here as well;
                // one served in several leaves them to the head's next call, so the work of the
                // two stages falls into different calls.
                tailConvolver0.processCompletedBlockOf (headConvolver, tailOutput0.get() + offset, chunk == h);
            else
                tailConvolver0.process (tailInput.get() + offset, tailOutput0.get() + offset, h);

            if (tailInputFill == t)
                tailPrecalculated0.swap (tailOutput0);
        }

        if (secondStage && tailInputFill == t)
        {
            awaitTailProcessing();
            tailPrecalculated.swap (tailOutput);
            // The period's input goes to the job as it stands; the next period fills the
            // buffer the previous job has finished with.
            backgroundInput.swap (tailInput);
            beginTailProcessing();
        }

        if (tailInputFill == t)
        {
            tailInputFill = 0;
            precalculatedPos = 0;
        }

        processed += chunk;
    }
}

void DoubleConvolver::beginTailProcessing() noexcept
{
    computeTail();
}

void DoubleConvolver::awaitTailProcessing() noexcept {}

void DoubleConvolver::computeTail() noexcept
{
    tailConvolver.process (backgroundInput.get(), tailOutput.get(), tailBlockSize);
}

//==============================================================================
ConvolverBackgroundThread::ConvolverBackgroundThread (Convolver& ownerToUse)
    : juce::Thread ("ConvolutionBackground"), owner (ownerToUse)
{
}

void ConvolverBackgroundThread::run()
{
    while (! threadShouldExit())
    {
        wait (-1);

        if (threadShouldExit())
            return;

        owner.runPendingJob();

        if (owner.follower != nullptr)
            owner.follower->runPendingJob();
    }
}

//==============================================================================
Convolver::Convolver (TailThread mode)
{
    backgroundThread = std::make_unique<ConvolverBackgroundThread> (*this);

    if (mode != TailThread::none)
        threadStarted = backgroundThread->startThread (juce::Thread::Priority::highest);

    wakeThread = mode != TailThread::stalled;

    tailFinished.signal();
}

Convolver::Convolver (Convolver& hostToUse) : host (&hostToUse)
{
    jassert (host->host == nullptr && host->follower == nullptr);
    host->follower = this;
    threadStarted = host->threadStarted;
    wakeThread = host->wakeThread;
    tailFinished.signal();
}

Convolver::~Convolver()
{
    if (host != nullptr)
    {
        // Normally the host has gone first and stopped the thread. If not, this job must not
        // be running on the thread when it goes.
        int state = pending;

        if (! jobState.compare_exchange_strong (state, running, std::memory_order_acq_rel))
            while (jobState.load (std::memory_order_acquire) == running)
                tailFinished.wait (-1);

        host->follower = nullptr;
        return;
    }

    if (backgroundThread == nullptr)
        return;  // a follower whose host went first

    backgroundThread->signalThreadShouldExit();
    backgroundThread->notify();
    backgroundThread->stopThread (1000);
    backgroundThread.reset();

    if (follower != nullptr)
    {
        // A job the thread never took is computed now; the follower's later jobs run inline.
        follower->runPendingJob();
        follower->threadStarted = false;
        follower->host = nullptr;
    }
}

void Convolver::beginTailProcessing() noexcept
{
    if (! threadStarted)
    {
        computeTail();
        return;
    }

    tailFinished.reset();
    jobState.store (pending, std::memory_order_release);

    // A follower's job waits for its host's wake-up, unless the host posts none.
    if (wakeThread && (host == nullptr || ! host->hasSecondTailStage()))
        tailThread()->notify();
}

void Convolver::awaitTailProcessing() noexcept
{
    if (! threadStarted)
        return;

    int state = pending;

    if (jobState.compare_exchange_strong (state, running, std::memory_order_acq_rel))
    {
        // A whole tail period went by and the thread never took the job: do it here.
        reclaimedJobs.fetch_add (1, std::memory_order_relaxed);
        finishJob();
        return;
    }

    if (state == idle)
        return;

    // The thread is in the middle of the job, which ends in bounded time. The state, not the
    // event, says when it is done; the event only lets this thread sleep meanwhile.
    const juce::int64 start = juce::Time::getHighResolutionTicks();

    while (jobState.load (std::memory_order_acquire) != idle)
        tailFinished.wait (-1);

    tailWaitTicks.fetch_add (juce::Time::getHighResolutionTicks() - start, std::memory_order_relaxed);
    tailWaits.fetch_add (1, std::memory_order_relaxed);
}

double Convolver::getTailWaitSeconds() const noexcept
{
    return juce::Time::highResolutionTicksToSeconds (tailWaitTicks.load (std::memory_order_relaxed));
}

void Convolver::runPendingJob() noexcept
{
    int state = pending;

    if (jobState.compare_exchange_strong (state, running, std::memory_order_acq_rel))
        finishJob();
}

void Convolver::finishJob() noexcept
{
    computeTail();
    // Signal before going idle: once the audio thread sees idle it may post the next job and
    // reset the event, and a signal arriving after that would pass for the next job's end.
    tailFinished.signal();
    jobState.store (idle, std::memory_order_release);
}
} // namespace kestrix

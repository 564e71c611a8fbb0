#include "engine/Convolver.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstring>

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
} // namespace

//==============================================================================
SingleConvolver::SingleConvolver() : fft (std::make_unique<details::OouraFFT>()) {}

bool SingleConvolver::init (int newBlockSize, const float* impulse, int length)
{
    initialised = false;
    segments.clear();
    segmentsIR.clear();

    blockSize = nextPowerOfTwo (std::max (2, newBlockSize));
    segmentSize = 2 * blockSize;
    segmentCount = impulse != nullptr && length > 0 ? (length + blockSize - 1) / blockSize : 0;
    complexSize = blockSize + 1;

    fft->init ((std::size_t) segmentSize);
    fftBuffer.resize ((std::size_t) segmentSize);

    for (int i = 0; i < segmentCount; ++i)
        segments.push_back (std::make_unique<SplitComplexBuffer> ((std::size_t) complexSize));

    for (int i = 0; i < segmentCount; ++i)
    {
        const int start = i * blockSize;
        const int count = std::min (blockSize, length - start);
        fftBuffer.clear();
        copySamples (fftBuffer.get(), impulse + start, count);

        auto spectrum = std::make_unique<SplitComplexBuffer> ((std::size_t) complexSize);
        fft->fft (fftBuffer.get(), spectrum->re(), spectrum->im());
        segmentsIR.push_back (std::move (spectrum));
    }

    preMultiplied.resize ((std::size_t) complexSize);
    conv.resize ((std::size_t) complexSize);
    overlap.resize ((std::size_t) blockSize);
    inputBuffer.resize ((std::size_t) blockSize);
    fftBuffer.clear();

    current = 0;
    inputBufferFill = 0;
    initialised = true;
    return true;
}

void SingleConvolver::process (const float* input, float* output, int numSamples) noexcept
{
    const juce::ScopedNoDenormals noDenormals;

    if (! initialised || segmentCount == 0 || numSamples < 1)
        return;

    int processed = 0;

    while (processed < numSamples)
    {
        const bool blockBegins = inputBufferFill == 0;
        const int chunk = std::min (numSamples - processed, blockSize - inputBufferFill);

        copySamples (inputBuffer.get() + inputBufferFill, input + processed, chunk);

        copySamples (fftBuffer.get(), inputBuffer.get(), blockSize);
        std::fill (fftBuffer.get() + blockSize, fftBuffer.get() + segmentSize, 0.0f);
        SplitComplexBuffer& newest = *segments[(std::size_t) current];
        fft->fft (fftBuffer.get(), newest.re(), newest.im());

        // The older blocks do not change within a block, so their products are summed once.
        if (blockBegins)
        {
            preMultiplied.clear();

            for (int i = 1; i < segmentCount; ++i)
            {
                const int index = (current + i) % segmentCount;
                preMultiplied.addProduct (*segmentsIR[(std::size_t) i], *segments[(std::size_t) index]);
            }
        }

        conv.copyFrom (preMultiplied);
        conv.addProduct (newest, *segmentsIR[0]);

        fft->ifft (fftBuffer.get(), conv.re(), conv.im());

        const float* const result = fftBuffer.get() + inputBufferFill;
        const float* const previous = overlap.get() + inputBufferFill;

        for (int j = 0; j < chunk; ++j)
            output[processed + j] = result[j] + previous[j];

        inputBufferFill += chunk;

        if (inputBufferFill == blockSize)
        {
            inputBuffer.clear();
            inputBufferFill = 0;
            copySamples (overlap.get(), fftBuffer.get() + blockSize, blockSize);
            current = current > 0 ? current - 1 : segmentCount - 1;
        }

        processed += chunk;
    }
}

//==============================================================================
bool DoubleConvolver::init (int newHeadBlockSize, int newTailBlockSize, const float* impulse, int length)
{
    initialised = false;
    impulseLength = 0;
    tailInputFill = 0;
    precalculatedPos = 0;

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

    headConvolver.process (input, output, numSamples);

    if (tailInput.isEmpty())
        return;

    const int h = headBlockSize;
    const int t = tailBlockSize;
    const bool firstStage = ! tailPrecalculated0.isEmpty();
    const bool secondStage = ! tailPrecalculated.isEmpty();
    int processed = 0;

    while (processed < numSamples)
    {
        const int chunk = std::min (numSamples - processed, h - (tailInputFill % h));
        float* const out = output + processed;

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
            tailConvolver0.process (tailInput.get() + offset, tailOutput0.get() + offset, h);

            if (tailInputFill == t)
                tailPrecalculated0.swap (tailOutput0);
        }

        if (secondStage && tailInputFill == t)
        {
            awaitTailProcessing();
            tailPrecalculated.swap (tailOutput);
            copySamples (backgroundInput.get(), tailInput.get(), t);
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

Convolver::~Convolver()
{
    backgroundThread->signalThreadShouldExit();
    backgroundThread->notify();
    backgroundThread->stopThread (1000);
    backgroundThread.reset();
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

    if (wakeThread)
        backgroundThread->notify();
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

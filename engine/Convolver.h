#pragma once

#include "engine/ConvolverBuffer.h"
#include "engine/RealFft.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <vector>

namespace kestrix
{
/** Uniformly partitioned FFT convolution with overlap-add, zero latency: every call outputs
    its samples at once, re-transforming a partly filled input block when a call ends inside it.

    Threads: init on the thread that builds the convolvers; process on one thread at a time
    (the audio thread, or a convolver's tail thread for its tail stage).
*/
class SingleConvolver
{
public:
    SingleConvolver();
    virtual ~SingleConvolver() = default;

    /** blockSize: the partition length, rounded up to a power of two and to at least 2 (the
        FFT's smallest size is 4). Returns true; an empty impulse response gives 0 partitions. */
    bool init (int blockSize, const float* impulse, int length);

    /** Writes numSamples output samples (does not add to output). */
    void process (const float* input, float* output, int numSamples) noexcept;

    /** Writes one whole block of output for the block of input that source has just completed,
        reading the input spectra from source's ring instead of transforming the input again.
        source: same block size, at least as many partitions, fed the same input, and its
        latest process call ended exactly on a block boundary. The output is the same bit for
        bit as process over that block would give. With sumSourcesNextBlock it also sums, in
        the same sweep over the spectra, the products source needs when its next block begins,
        so source skips them; without, source sums them itself then. Uses source's transform
        and work buffer (free between source's calls). */
    void processCompletedBlockOf (SingleConvolver& source, float* output, bool sumSourcesNextBlock) noexcept;

    bool isInitialised() const noexcept { return initialised; }
    int getBlockSize() const noexcept { return blockSize; }
    int getSegmentCount() const noexcept { return segmentCount; }

private:
    /** Inverse-transforms the products in conv with transform into work and writes numSamples
        output samples from offset within the block. */
    void finishOutput (float* output, int offset, int numSamples,
                       details::AudioFFTImpl& transform, Buffer<float>& work) noexcept;

    bool initialised = false;
    int blockSize = 0;
    int segmentSize = 0;
    int segmentCount = 0;
    int complexSize = 0;
    int current = 0;
    int inputBufferFill = 0;
    bool preMultipliedReady = false;  // preMultiplied already holds the next block's older products
    SpectrumArray segments;    // the input blocks' spectra, a ring; the newest at current
    SpectrumArray segmentsIR;  // the partitions' spectra, in order
    SplitComplexBuffer preMultiplied;
    SplitComplexBuffer conv;
    Buffer<float> fftBuffer;
    Buffer<float> overlap;
    Buffer<float> inputBuffer;
    std::unique_ptr<details::AudioFFTImpl> fft;
};

/** Two-stage partitioned convolution of one channel with a long impulse response: a head of
    small partitions H over [0, T), a first tail stage of H partitions over [T, 2T) computed in
    H steps during one tail period, and a second tail stage of T partitions over [2T, end)
    computed from one tail period's input during the next. The sum has no latency.

    The head and the first tail stage have the same partition size and input, so the first
    tail stage reads the head's input spectra rather than transforming the input again, and
    one sweep over those spectra serves both stages' products.

    Here the second tail stage runs inline (beginTailProcessing computes it at once);
    Convolver moves it to a background thread.

    Threads: init on the building thread; process on the audio thread.
*/
class DoubleConvolver
{
public:
    /** Trailing samples below this magnitude are cut off the impulse response. */
    static constexpr float trimThreshold = 0.000001f;

    DoubleConvolver() = default;
    virtual ~DoubleConvolver() = default;

    /** Where the first tail stage takes its input spectra from. */
    enum class FirstTailInput
    {
        headSpectra,    // the head's ring, one sweep serving both stages where it can
        ownTransforms   // its own transforms of the input: the plain form, the same bits
    };

    /** Returns true. An impulse response that is silent after trimming leaves the convolver
        uninitialised (its owner then passes the signal through). tailBlockSize is raised to
        headBlockSize when it is smaller. */
    bool init (int headBlockSize, int tailBlockSize, const float* impulse, int length,
               FirstTailInput firstTailInput = FirstTailInput::headSpectra);

    /** Writes numSamples output samples; any numSamples. input and output are different arrays
        (the tail stages read the input after the head has written the output). */
    void process (const float* input, float* output, int numSamples) noexcept;

    bool isInitialised() const noexcept { return initialised; }
    int getImpulseLength() const noexcept { return impulseLength; }
    int getHeadBlockSize() const noexcept { return headBlockSize; }
    int getTailBlockSize() const noexcept { return tailBlockSize; }
    bool hasFirstTailStage() const noexcept { return ! tailPrecalculated0.isEmpty(); }
    bool hasSecondTailStage() const noexcept { return ! tailPrecalculated.isEmpty(); }

protected:
    virtual void beginTailProcessing() noexcept;
    virtual void awaitTailProcessing() noexcept;

    /** The second tail stage over one tail period: backgroundInput into tailOutput. */
    void computeTail() noexcept;

private:
    bool initialised = false;
    int impulseLength = 0;
    int headBlockSize = 0;
    int tailBlockSize = 0;
    int tailInputFill = 0;
    int precalculatedPos = 0;
    bool tailSharesHeadSpectra = false;  // the first tail stage reads the head's input spectra
    SingleConvolver headConvolver;
    SingleConvolver tailConvolver0;
    SingleConvolver tailConvolver;
    Buffer<float> tailOutput0, tailPrecalculated0;
    Buffer<float> tailOutput, tailPrecalculated;
    Buffer<float> tailInput;
    Buffer<float> backgroundInput;
};

class Convolver;

/** "ConvolutionBackground": computes its convolver's second tail stage when woken. */
class ConvolverBackgroundThread final : public juce::Thread
{
public:
    explicit ConvolverBackgroundThread (Convolver& ownerToUse);
    void run() override;

private:
    Convolver& owner;
};

/** DoubleConvolver whose second tail stage runs on a "ConvolutionBackground" thread: its own,
    or that of a host convolver it follows (a stereo pair shares one thread).

    Hand-over: at the end of a tail period the audio thread waits for the previous job, swaps
    the output buffers and the input buffers and posts the next job; the thread computes it
    during the following period. The audio thread never hangs on the thread:
    - when the thread could not be started, every job is computed inline;
    - a job the thread has not taken when the next period ends (it had a whole tail period, so
      it is stalled or starved) is taken back and computed inline on the audio thread;
    - only a job the thread is in the middle of is waited for, since it ends in bounded time.
    Inline and threaded computation run the same code on the same data, so the output is the
    same bit for bit.

    Threads: construction, init and destruction on the building thread; process on the audio
    thread; the tail job on "ConvolutionBackground".
*/
class Convolver final : public DoubleConvolver
{
public:
    enum class TailThread
    {
        background,  // start "ConvolutionBackground" (falls back to inline if it won't start)
        none,        // compute every tail inline
        stalled      // tests: the thread runs but is never woken, as if starved
    };

    explicit Convolver (TailThread mode = TailThread::background);

    /** A convolver without a thread of its own: host's thread runs this one's tail jobs right
        after host's own, so one wake-up serves both (a wake-up costs the audio thread far more
        than posting a job). Both are built with the same partition sizes, and this one gets
        each stretch of input before host gets the same stretch, so this one's job is already
        posted when host wakes the thread; when host has no second tail stage, this one wakes
        the thread itself. It keeps host's threading mode. host takes one follower; destroy
        host first: that stops the thread, computes a job it never took and leaves this one
        computing its jobs inline. */
    explicit Convolver (Convolver& host);

    ~Convolver() override;

    /** True when the tail jobs go to the background thread. */
    bool usesBackgroundThread() const noexcept { return threadStarted; }

    /** Jobs taken back from a thread that had not started them (diagnostics, benchmark). */
    int getReclaimedJobCount() const noexcept { return reclaimedJobs.load (std::memory_order_relaxed); }

    /** How often and how long the audio thread waited for a job the thread was still computing. */
    int getTailWaitCount() const noexcept { return tailWaits.load (std::memory_order_relaxed); }
    double getTailWaitSeconds() const noexcept;

private:
    friend class ConvolverBackgroundThread;

    enum JobState : int
    {
        idle,
        pending,
        running
    };

    void beginTailProcessing() noexcept override;
    void awaitTailProcessing() noexcept override;
    void runPendingJob() noexcept;
    void finishJob() noexcept;

    /** The thread that runs the tail jobs: this convolver's own or its host's. */
    ConvolverBackgroundThread* tailThread() const noexcept { return host != nullptr ? host->backgroundThread.get() : backgroundThread.get(); }

    std::unique_ptr<ConvolverBackgroundThread> backgroundThread;
    Convolver* host = nullptr;      // set on a follower
    Convolver* follower = nullptr;  // set on a host
    juce::WaitableEvent tailFinished { true };  // manual reset; set when no job is outstanding
    std::atomic<int> jobState { idle };
    std::atomic<int> reclaimedJobs { 0 };
    std::atomic<int> tailWaits { 0 };
    std::atomic<juce::int64> tailWaitTicks { 0 };
    bool threadStarted = false;
    bool wakeThread = true;
};
} // namespace kestrix

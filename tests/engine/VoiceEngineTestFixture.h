#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/VoiceEngine.h"

// An engine with the offsets the processor gives it (TUNE, MODDCO and MODVCF at 5, "no offset";
// their table defaults are 0), driven note by note and block by block.
class VoiceEngineFixture : public ::testing::Test
{
public:
    static void neutralOffsets (VoiceEngine& e)
    {
        e.setParameter (EngineParameter::TUNE, 5.0f);
        e.setParameter (EngineParameter::MODDCO, 5.0f);
        e.setParameter (EngineParameter::MODVCF, 5.0f);
    }

protected:
    using Row = EngineParameter::Row;

    void SetUp() override
    {
        engine = std::make_unique<VoiceEngine>();
        neutralOffsets (*engine);
    }

    void set (int row, float value) { engine->setParameter (row, value); }

    void noteOn (int note, int velocity = 100, int channel = 0)
    {
        const std::uint8_t m[3] = { (std::uint8_t) (0x90 | channel), (std::uint8_t) note, (std::uint8_t) velocity };
        engine->handleMidi (m, true);
    }

    void noteOff (int note, int velocity = 0)
    {
        const std::uint8_t m[3] = { 0x80, (std::uint8_t) note, (std::uint8_t) velocity };
        engine->handleMidi (m, true);
    }

    void controller (int number, int value)
    {
        const std::uint8_t m[3] = { 0xB0, (std::uint8_t) number, (std::uint8_t) value };
        engine->handleMidi (m, true);
    }

    // n output blocks of 16 samples; returns what was rendered.
    std::vector<float> renderBlocks (int n)
    {
        std::vector<float> out ((size_t) n * 16);
        engine->renderMono (out.data(), (int) out.size());
        return out;
    }

    const Voice& voice (int i) const { return engine->getVoice (i); }

    // The first voice whose gate is open, or -1.
    int gatedVoice() const
    {
        for (int i = 0; i < VoiceEngine::maxVoices; ++i)
            if (voice (i).gate > 0.0f)
                return i;
        return -1;
    }

    int activeVoiceCount() const
    {
        int count = 0;
        for (int i = 0; i < VoiceEngine::maxVoices; ++i)
            if (voice (i).env1.state != SimpleEnvelope::idle)
                ++count;
        return count;
    }

    std::unique_ptr<VoiceEngine> engine;
};

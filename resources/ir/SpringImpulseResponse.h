#pragma once

/** The spring reverb's impulse response, "Helixon_stereo.wav", synthesised at build time by
    tools/irgen and embedded by the library velk_impulse_response (see resources/ir/README.md). */
namespace velk::resources
{
extern const char* const springImpulseResponseData;
extern const int springImpulseResponseSize;
constexpr const char* springImpulseResponseName = "Helixon_stereo.wav";
} // namespace velk::resources

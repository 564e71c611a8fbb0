/*
 * Passes each fuzzer input to the preset file reader through fuzzOne.
 */
#include "tests/fuzz/OutsideInputs.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    return velk::test::OutsideInputs::fuzzOne (velk::test::EntryPoint::presetFile, data, size);
}

// Draws every skin picture of the product into a folder as PNG files.
//
// Usage: velk_skingen <output folder>

#include "PngWriter.h"
#include "SkinArt.h"

#include <cstdio>

// A full run writes 58 files: 41 slots, the padlock and two states of eight buttons. The exit code
// is 2 for wrong arguments and 1 for a folder or file that could not be written.
int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: velk_skingen <output folder>\n");
        return 2;
    }

    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    if (! folder.createDirectory())
    {
        std::fprintf (stderr, "velk_skingen: cannot create %s\n", argv[1]);
        return 1;
    }

    bool ok = true;
    // A failure is reported and remembered but does not stop the run, so one run names each file
    // that failed.
    const auto write = [&] (const juce::Image& image, const juce::String& name)
    {
        if (! skingen::writePng (image, folder.getChildFile (name)))
        {
            std::fprintf (stderr, "velk_skingen: cannot write %s\n", name.toRawUTF8());
            ok = false;
        }
    };

    // The gallery loads the slots by this same two-digit pattern, so both must change together.
    for (int slot = 0; slot <= 40; ++slot)
        write (skingen::drawSkinSlot (slot), juce::String::formatted ("skin%02d.png", slot));

    write (skingen::drawPadlock(), "padlock.png");

    for (const char* button : { "previous", "next", "save", "delete", "randomize", "notifications", "options", "bypass" })
    {
        write (skingen::drawTopBarButton (button, false), juce::String ("topbar-") + button + "-normal.png");
        write (skingen::drawTopBarButton (button, true), juce::String ("topbar-") + button + "-down.png");
    }

    return ok ? 0 : 1;
}

// Lays the drawn skin pictures out for a look: every slot (strips as a row of frames) at the
// editor's scale 1 and at full density, and two mock-ups of the panel with the pictures at the
// places the editor puts them.
//
// Usage: velk_skin_gallery <picture folder> <output folder> [<folder of the SVG drawings>]

#include "PngWriter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <functional>
#include <vector>

namespace
{
using juce::Colour;
using juce::Graphics;
using juce::Image;
using juce::Rectangle;

// Indexed by slot. drawFrame divides a picture's height by this count, so it must match the number
// of frames stacked in the file, or each frame is cut at the wrong row.
const int frameCounts[41] = { 1, 129, 129, 129, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 129, 129, 129, 129, 129, 1,
                              1, 1, 1, 129, 1, 1, 1, 1, 1, 1, 1, 1, 4, 3, 3, 1, 1, 129, 1, 1 };

// Entry n of the result is slot n. A file that cannot be read still adds an invalid image, which
// keeps later slots at their own index; drawGrid skips it.
std::vector<Image> loadSlots (const juce::File& folder)
{
    std::vector<Image> slots;
    for (int slot = 0; slot <= 40; ++slot)
        slots.push_back (juce::ImageFileFormat::loadFrom (folder.getChildFile (juce::String::formatted ("skin%02d.png", slot))));
    return slots;
}

// Draws frame f of the slot's strip with its top-left at (x, y), at 1/divisor of its pixels.
void drawFrame (Graphics& g, const Image& strip, int frames, int f, float x, float y, float divisor)
{
    // Only the target is scaled; the source stays in whole strip pixels. A strip 94 wide and 12126
    // high with 129 frames gives fh 94, so frame 80 starts at row 7520 and divisor 2 draws it 47
    // by 47.
    const int fw = strip.getWidth();
    const int fh = strip.getHeight() / frames;
    g.drawImage (strip, juce::roundToInt (x), juce::roundToInt (y), juce::roundToInt (fw / divisor),
                 juce::roundToInt (fh / divisor), 0, f * fh, fw, fh);
}

// Fills rows from left to right and starts a new one when the next cell does not fit. The canvas
// shrinks with the divisor, to 1300 by 1700 at 2, while margins, gaps and labels keep their size
// in output pixels.
Image drawGrid (const std::vector<Image>& slots, float divisor)
{
    const int width = juce::roundToInt (2600 / divisor);
    const int height = juce::roundToInt (3400 / divisor);
    Image canvas (Image::RGB, width, height, true);
    Graphics g (canvas);
    g.setImageResamplingQuality (Graphics::highResamplingQuality);
    g.fillAll (Colour (0xff2a2b2d));

    float x = 10.0f, y = 10.0f, rowHeight = 0.0f;
    for (int slot = 1; slot <= 40; ++slot)
    {
        const auto& image = slots[(size_t) slot];
        if (! image.isValid())
            continue;
        const int frames = frameCounts[slot];
        // A 129-frame strip is sampled at seven positions, both ends and the middle among them; a
        // shorter strip shows all its frames, so 4 gives 0, 1, 2, 3.
        const std::vector<int> shown = frames == 129 ? std::vector<int> { 0, 16, 32, 64, 96, 112, 128 }
                                                     : [frames] { std::vector<int> v; for (int i = 0; i < frames; ++i) v.push_back (i); return v; }();
        const float fw = (float) image.getWidth() / divisor;
        const float fh = (float) (image.getHeight() / frames) / divisor;
        // Frames, the gaps between them and 20 before the next cell: seven frames 47 wide take 329
        // + 36 + 20 = 385.
        const float cellWidth = fw * (float) shown.size() + 6.0f * (float) (shown.size() - 1) + 20.0f;
        if (x + cellWidth > (float) width)
        {
            x = 10.0f;
            // Uses the height of the row just finished, so rowHeight may be cleared only
            // afterwards.
            y += rowHeight + 18.0f;
            rowHeight = 0.0f;
        }
        g.setColour (Colour (0xff9a9a9a));
        g.setFont (12.0f);
        g.drawText (juce::String (slot), (int) x, (int) y, 40, 14, juce::Justification::left);
        for (size_t i = 0; i < shown.size(); ++i)
            drawFrame (g, image, frames, shown[i], x + (float) i * (fw + 6.0f), y + 16.0f, divisor);
        x += cellWidth;
        rowHeight = juce::jmax (rowHeight, fh + 16.0f);
    }
    return canvas;
}

// Frames one section, given in scale 1 units: a bar above, a bar below and a thin line on the
// left. A section's right edge is the next one's left line, so only the last in a row asks for
// rightBorder.
void sectionBar (Graphics& g, float s, int x, int y, int w, int h, Colour colour, bool rightBorder)
{
    // With x 52 and w 468 the bars cover 55 to 519, and the section at 520 draws its line at 521.
    // A right border shortens them by two more units to leave room for the line at x + w - 1.
    const int b = rightBorder ? w - 6 : w - 4;
    g.setColour (colour);
    g.fillRect (Rectangle<float> ((float) (x + 3), (float) (y + 1), (float) b, 23.0f) * s);
    g.fillRect (Rectangle<float> ((float) (x + 3), (float) (y + h - 11), (float) b, 8.0f) * s);
    g.setColour (Colour (0xffc7c7c7));
    g.fillRect (Rectangle<float> ((float) (x + 1), (float) (y + 25), 1.0f, (float) (h - 37)) * s);
    if (rightBorder)
        g.fillRect (Rectangle<float> ((float) (x + w - 1), (float) (y + 25), 1.0f, (float) (h - 36)) * s);
}

// Callers draw these marks before the knob with the same bounds, so the knob picture goes on top.
void knobTicks (Graphics& g, float s, int x, int y, int w, int h)
{
    // The circle is inset by 10 on each side. Bounds of 47 by 47 leave 27, so r is 13.5 and the
    // marks run from 8.5 to 23.5 from the centre, just reaching the bounds.
    const float a = (float) juce::jmax (0, h - 20), b = (float) juce::jmax (0, w - 20);
    const float r = juce::jmin (a, b) / 2.0f;
    const juce::Point<float> c ((float) x + b / 2.0f + 10.0f, (float) y + a / 2.0f + 10.0f);
    g.setColour (Colour (0xffc1c1c1));
    for (int i = 0; i < 11; ++i)
    {
        // Goes from -225 to 45 degrees in steps of 27. As y grows downwards, that is from lower
        // left, straight up at i = 5, to lower right.
        const float t = -3.9269910f + (float) i * (0.78539819f + 3.9269910f) / 10.0f;
        const juce::Point<float> dir (std::cos (t), std::sin (t));
        g.drawLine ({ (c + dir * (r - 5.0f)) * s, (c + dir * (r + 10.0f)) * s }, 1.5f * s);
    }
}

// Draws the scale behind n sliders spaced 54 apart, with x the left edge of the first. For n = 2
// at x 65 the lines run from 64 to 172.
void sliderTicks (Graphics& g, float s, int x, int y, int n)
{
    // d is 8.9, so with y 110 the first line is centred on 123 and the last on 212.
    const float w = (float) (n * 54 + 9), h = 120.0f, d = (h - 31.0f) / 10.0f;
    g.setColour (Colour (0xe6c1c1c1));
    for (int i = 0; i <= 10; ++i)
    {
        const float yy = (float) y + 13.0f + (float) i * d;
        const float thick = (i % 5 == 0) ? 2.0f : 1.0f;
        g.fillRect (Rectangle<float> ((float) (x - 5) + 4.0f, yy - thick * 0.5f, w - 9.0f, thick) * s);
    }
}

void drawTopBar (Graphics& g, const juce::File& pictures, const juce::File& drawings, float s)
{
    // The fixed down flags put normal and pressed pictures side by side in one mock-up. Names and
    // flags together must form the file names velk_skingen writes.
    const struct { const char* name; int x, y; bool down; } buttons[] = {
        { "previous", 440, 9, false }, { "next", 440, 23, true }, { "save", 664, 9, false },
        { "delete", 696, 9, false },   { "randomize", 728, 9, true }, { "notifications", 1105, 12, false },
        { "options", 1135, 12, true }, { "bypass", 1165, 12, true },
    };
    for (const auto& b : buttons)
    {
        const auto image = juce::ImageFileFormat::loadFrom (pictures.getChildFile (juce::String ("topbar-") + b.name + (b.down ? "-down.png" : "-normal.png")));
        // The pictures hold two pixels per scale 1 unit, hence the division by 2.
        g.drawImage (image, { (float) b.x * s, (float) b.y * s, (float) image.getWidth() * s / 2.0f, (float) image.getHeight() * s / 2.0f });
    }
    const auto padlock = juce::ImageFileFormat::loadFrom (pictures.getChildFile ("padlock.png"));
    g.drawImage (padlock, Rectangle<float> (294.0f, 374.0f, 13.0f, 13.0f) * s);
    g.drawImage (padlock, Rectangle<float> (67.0f, 112.0f, 13.0f, 13.0f) * s);

    // A drawing that is missing or does not parse is passed over, so the rest of the top bar is
    // still drawn.
    const auto place = [&] (const char* file, Rectangle<float> area, juce::RectanglePlacement placement)
    {
        if (auto svg = juce::parseXML (drawings.getChildFile (file)))
            if (auto drawable = juce::Drawable::createFromSVG (*svg))
            {
                drawable->replaceColour (juce::Colours::black, Colour (0xffd2d2d2));
                drawable->setTransformToFit (area * s, placement);
                drawable->draw (g, 1.0f);
            }
    };
    place ("logo.svg", { 7.0f, 5.0f, 35.0f, 35.0f }, juce::RectanglePlacement::centred);
    place ("word-mark.svg", { 44.0f, 16.0f, 80.0f, 15.0f }, juce::RectanglePlacement::xLeft);
}

// Order is depth here: slot 0 goes first, then the top bar, the section frames, the tick marks and
// the controls, each over what is already there. fxPage chooses the contents of the lower part.
Image drawPanel (const std::vector<Image>& slots, float s, bool fxPage,
                 const std::function<void (Graphics&, float)>& topBar)
{
    Image canvas (Image::RGB, juce::roundToInt (1200 * s), juce::roundToInt (625 * s), true);
    Graphics g (canvas);
    g.setImageResamplingQuality (Graphics::highResamplingQuality);
    g.fillAll (Colour (0xff2c2c2d));
    // At s = 1 the slot pictures are halved; at s = 2 they are drawn pixel for pixel.
    const float div = 2.0f / s;
    const auto put = [&] (int slot, int x, int y, int frame = 0)
    {
        drawFrame (g, slots[(size_t) slot], frameCounts[slot], frame, (float) x * s, (float) y * s, div);
    };

    put (0, 0, 0);
    if (topBar)
        topBar (g, s);

    const Colour red (0xff8f3233), blue (0xff3665ae), beige (0xffcecbbb);
    sectionBar (g, s, 52, 54, 468, 190, red, false);
    sectionBar (g, s, 520, 54, 77, 190, red, false);
    sectionBar (g, s, 597, 54, 429, 190, red, false);
    sectionBar (g, s, 1026, 54, 122, 190, red, true);
    sectionBar (g, s, 52, 250, 224, 190, red, false);
    sectionBar (g, s, 276, 250, 77, 190, red, false);
    sectionBar (g, s, 353, 250, 239, 190, red, false);
    sectionBar (g, s, 592, 250, 77, 190, red, false);
    sectionBar (g, s, 669, 250, 479, 190, blue, true);

    // The count must match the sliders placed below: 800 starts a group of four (800, 854, 908,
    // 962), the other three start pairs.
    for (const int x : { 65, 402, 610, 800 })
        sliderTicks (g, s, x, 110, x == 800 ? 4 : 2);
    sliderTicks (g, s, 533, 110, 1);
    sliderTicks (g, s, 65, 308, 2);
    sliderTicks (g, s, 366, 308, 4);
    sliderTicks (g, s, 948, 308, 1);

    // The running total spreads the sliders over the strip: 23, 46, 69, 92, 115, then 138 % 129 =
    // 9. The second loop carries on from 253, so it starts at 284 % 129 = 26.
    int frame = 0;
    for (const int x : { 65, 119, 402, 456, 533, 610, 664, 800, 854, 908, 962 })
        put (38, x, 110, (frame += 23) % 129);
    for (const int x : { 65, 119, 366, 420, 474, 528, 948 })
        put (38, x, 308, (frame += 31) % 129);
    // Slot 33 has 4 frames and slot 34 has 3, so the last argument must stay below those counts.
    put (33, 183, 128, 1);
    put (33, 731, 327, 3);
    put (33, 819, 327, 0);
    put (33, 890, 327, 2);
    put (34, 182, 305, 2);
    put (34, 1072, 327, 0);
    put (25, 262, 113);
    put (28, 301, 113);
    put (29, 340, 113);
    put (27, 1042, 113);
    put (30, 1081, 113);
    put (30, 677, 312);
    put (4, 56, 283);
    put (5, 939, 283);
    put (37, 729, 107);
    put (36, 729, 166);
    put (37, 285, 287);
    put (36, 595, 287);
    put (37, 1010, 338);
    knobTicks (g, s, 292, 372, 47, 47);
    knobTicks (g, s, 608, 372, 47, 47);
    put (2, 292, 372, 80);
    put (2, 608, 372, 20);

    // Slot 8 marks the shown page, at the top or at the bottom; the other two places get slot 9.
    put (fxPage ? 9 : 8, 43, 448);
    put (9, 43, 504);
    put (fxPage ? 8 : 9, 43, 560);

    if (fxPage)
    {
        put (22, 117, 501);
        put (10, 180, 443);
        // These are slot numbers from left to right, and the switch below picks each tile's
        // controls by them. The tiles start at x 180, 410, 640 and 870.
        const int tiles[4] = { 12, 13, 11, 14 };
        for (int t = 0; t < 4; ++t)
        {
            const int tx = 186 + 230 * t - 6, ty = 456;
            put (tiles[t], tx, ty);
            put (t % 2 == 0 ? 20 : 21, tx + 32, ty + 24);
            // Where a frame is computed from kx it must land in 0 to 128: for kx 154, slot 18 gets
            // 154 % 129 = 25 and slot 15 gets 128 - 77 = 51.
            switch (tiles[t])
            {
                case 13: put (16, tx + 27, ty + 52, 90); put (17, tx + 95, ty + 53, 40); put (16, tx + 156, ty + 52, 64); break;
                case 12: for (const int kx : { 28, 91, 154 }) put (18, tx + kx, ty + 47, kx % 129); put (4, tx + 19, ty + 48); break;
                case 14: for (const int kx : { 38, 98, 158 }) put (19, tx + kx, ty + 52, kx / 2); break;
                default: for (const int kx : { 28, 91, 154 }) put (15, tx + kx, ty + 47, 128 - kx / 2); break;
            }
        }
    }
    else
    {
        put (27, 78, 456);
        put (32, 148, 491);
        knobTicks (g, s, 240, 471, 55, 55);
        put (1, 240, 471, 100);
        for (const int x : { 80, 139 })
        {
            knobTicks (g, s, x, 558, 47, 47);
            put (2, x, 558, x % 129);
        }
        put (24, 192, 578, 64);
        put (39, 200, 569);
        g.setColour (Colour (0xffe6e6e6));
        g.fillRect (Rectangle<float> (317.0f, 447.0f, 840.0f, 168.0f) * s);
    }
    return canvas;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3 && argc != 4)
    {
        std::fprintf (stderr, "usage: velk_skin_gallery <picture folder> <output folder> [<drawings folder>]\n");
        return 2;
    }
    // Has to exist before the first font or drawing is used and to last until the final picture is
    // done.
    juce::ScopedJuceInitialiser_GUI framework;
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto pictures = cwd.getChildFile (argv[1]);
    const auto slots = loadSlots (pictures);
    const auto drawings = argc == 4 ? cwd.getChildFile (argv[3]) : juce::File();
    // Holds the folders by reference, so it must not outlive these locals.
    const auto topBar = [&] (Graphics& g, float s) { drawTopBar (g, pictures, drawings, s); };
    const auto out = cwd.getChildFile (argv[2]);
    out.createDirectory();

    bool ok = true;
    // &= does not short-circuit, so a failed write still lets the remaining pictures be made and
    // only changes the exit code.
    ok &= skingen::writePng (drawGrid (slots, 2.0f), out.getChildFile ("slots-scale1.png"));
    ok &= skingen::writePng (drawGrid (slots, 1.0f), out.getChildFile ("slots-scale2.png"));
    for (const float s : { 1.0f, 2.0f })
    {
        const juce::String suffix = s == 1.0f ? "scale1" : "scale2";
        ok &= skingen::writePng (drawPanel (slots, s, false, topBar), out.getChildFile ("panel-keys-" + suffix + ".png"));
        ok &= skingen::writePng (drawPanel (slots, s, true, topBar), out.getChildFile ("panel-fx-" + suffix + ".png"));
    }
    return ok ? 0 : 1;
}

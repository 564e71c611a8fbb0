/*
 * Scans the image to choose between three and four channels, copies it into a tightly packed byte
 * buffer, then hands that buffer to libpng row by row. The buffer is complete before the file is
 * opened, so libpng's error jump has no pixel work to interrupt.
 */
#include "PngWriter.h"

#include <png.h>

#include <cstdio>
#include <vector>

namespace skingen
{

bool writePng (const juce::Image& image, const juce::File& file)
{
    const int width = image.getWidth();
    const int height = image.getHeight();
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

    bool opaque = true;
    // The break leaves just the inner loop; the opaque test in the outer condition ends the scan
    // at the first pixel that is not solid.
    for (int y = 0; y < height && opaque; ++y)
        for (int x = 0; x < width; ++x)
            if (pixels.getPixelColour (x, y).getAlpha() != 255)
            {
                opaque = false;
                break;
            }

    const int channels = opaque ? 3 : 4;
    std::vector<png_byte> rows ((size_t) (width * height * channels));
    for (int y = 0; y < height; ++y)
    {
        // Rows follow one another without padding: in an RGB picture 10 pixels wide, row 2 starts
        // at byte 60.
        auto* row = rows.data() + (size_t) (y * width * channels);
        for (int x = 0; x < width; ++x)
        {
            const auto c = pixels.getPixelColour (x, y);
            auto* p = row + x * channels;
            const bool clear = c.getAlpha() == 0;
            p[0] = clear ? 0 : c.getRed();
            p[1] = clear ? 0 : c.getGreen();
            p[2] = clear ? 0 : c.getBlue();
            if (channels == 4)
                p[3] = c.getAlpha();
        }
    }

    file.getParentDirectory().createDirectory();
    std::FILE* out = std::fopen (file.getFullPathName().toRawUTF8(), "wb");
    if (out == nullptr)
        return false;

    auto* writer = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    auto* info = writer != nullptr ? png_create_info_struct (writer) : nullptr;
    // The null tests must come first, as setjmp needs a valid writer. libpng reports an error by
    // jumping back here, so a failing call below ends in this branch. Create no object with a
    // destructor after this point, because the jump would skip it.
    if (writer == nullptr || info == nullptr || setjmp (png_jmpbuf (writer)))
    {
        png_destroy_write_struct (&writer, &info);
        std::fclose (out);
        return false;
    }

    png_init_io (writer, out);
    png_set_compression_level (writer, 9);
    png_set_filter (writer, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
    png_set_IHDR (writer, info, (png_uint_32) width, (png_uint_32) height, 8,
                  opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                  PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info (writer, info);
    for (int y = 0; y < height; ++y)
        png_write_row (writer, rows.data() + (size_t) (y * width * channels));
    png_write_end (writer, info);
    png_destroy_write_struct (&writer, &info);
    // Closing flushes buffered bytes, so a full disk may show up here first.
    return std::fclose (out) == 0;
}

} // namespace skingen

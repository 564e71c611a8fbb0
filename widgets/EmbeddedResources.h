#pragma once

namespace velk::resources
{

/** A block of embedded bytes; data is null when the build holds no such resource. */
struct EmbeddedData
{
    const void* data = nullptr;
    int size = 0;
};

/** The PNG of one skin slot (0 to 40). */
EmbeddedData skinSlotPng (int slot);

/** Any other embedded file by its file name as it lies in the source tree or the build
    ("padlock.png", "open-padlock.svg", "OpenSans-Regular.ttf", ...). */
EmbeddedData embeddedFile (const char* fileName);

} // namespace velk::resources

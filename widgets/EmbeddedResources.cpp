#include "widgets/EmbeddedResources.h"

#include "VelkSkinData.h"

#include <cstdio>
#include <cstring>

namespace velk::resources
{

EmbeddedData skinSlotPng (int slot)
{
    if (slot < 0 || slot > 40)
        return {};
    char name[32];
    std::snprintf (name, sizeof (name), "skin%02d.png", slot);
    return embeddedFile (name);
}

EmbeddedData embeddedFile (const char* fileName)
{
    // Looked up by the original file name, so nothing here depends on how the binary-data
    // tool turns file names into identifiers.
    for (int i = 0; i < VelkSkinData::namedResourceListSize; ++i)
    {
        const char* original = VelkSkinData::originalFilenames[i];
        if (original != nullptr && std::strcmp (original, fileName) == 0)
        {
            int size = 0;
            const auto* data = VelkSkinData::getNamedResource (VelkSkinData::namedResourceList[i], size);
            if (data == nullptr)
                return {};
            return { data, size };
        }
    }
    return {};
}

} // namespace velk::resources

#include "formats/clap/ClapAbi.h"
#include "formats/clap/ClapPlugin.h"

#include <cstring>

// The library's one export: the entry a CLAP host looks up after loading VELK.clap. The
// factory it hands out makes the one plug-in of the library, and only under its identifier.
namespace
{
using namespace velk::clap;

const PluginFactory factory {
    [] (const PluginFactory*) -> std::uint32_t { return 1; },
    [] (const PluginFactory*, std::uint32_t index) -> const PluginDescriptor*
    {
        return index == 0 ? &ClapPlugin::descriptor() : nullptr;
    },
    [] (const PluginFactory*, const Host* host, const char* pluginId) -> const Plugin*
    {
        if (pluginId == nullptr || std::strcmp (pluginId, ClapPlugin::descriptor().id) != 0)
            return nullptr;
        return ClapPlugin::create (host);
    },
};
} // namespace

extern "C" __attribute__ ((visibility ("default"))) const PluginEntry clap_entry {
    implementedVersion,
    [] (const char*) { return true; },
    [] {},
    [] (const char* factoryId) -> const void*
    {
        return factoryId != nullptr && std::strcmp (factoryId, ids::pluginFactory) == 0 ? &factory : nullptr;
    },
};

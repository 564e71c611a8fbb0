#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

// A maker folder of the benchmark's own for its lifetime, so benchmarks never read or write the
// user's files, and with the news-feed download switched off.
struct BenchDataRoot
{
    BenchDataRoot()
    {
        root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getNonexistentChildFile ("velk-bench-root", "", false);
        root.getChildFile ("Corvessa/Settings").createDirectory();
        root.getChildFile ("Corvessa/Settings/Corvessa.cvs")
            .replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
                              "<CORVESSA_GLOBAL_SETTINGS CV-NewsFeed=\"http://127.0.0.1:9/\" CV-pn1=\"0\"/>\r\n");
        ::setenv ("VELK_DATA_ROOT", root.getFullPathName().toRawUTF8(), 1);
    }

    ~BenchDataRoot() { root.deleteRecursively(); }

    juce::File root;
};

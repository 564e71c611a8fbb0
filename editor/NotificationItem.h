#pragma once

#include <juce_core/juce_core.h>

/** One notification of the list the bell opens. `link` is an address to open, or "#" or empty
    for none; `id` identifies the announcement and also selects the row's icon. */
struct NotificationItem
{
    juce::String title;
    juce::String text;
    juce::String link;
    juce::String id;
};

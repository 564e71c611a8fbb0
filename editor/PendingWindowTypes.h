#pragma once
// Stand-ins for the window types of the windows' branch while it is not merged yet; removed once
// it is (each real header replaces its stand-in as soon as it exists).
#include <juce_gui_basics/juce_gui_basics.h>

#if __has_include("editor/RoutingWindow.h")
 #include "editor/RoutingWindow.h"
#else
class RoutingWindow : public juce::Component
{
public:
    void syncFromProcessor() {}
    void updateDisabledLayers() {}
};
#endif

#if __has_include("editor/AboutWindow.h")
 #include "editor/AboutWindow.h"
#else
class AboutWindow : public juce::Component {};
#endif

#if __has_include("editor/NotificationWindow.h")
 #include "editor/NotificationWindow.h"
#else
namespace kestrix
{
class NotificationWindow : public juce::Component {};
class KestrixTopNotificationAmount : public juce::Component {};
}
#endif

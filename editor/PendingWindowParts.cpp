// Weak stand-ins for what the windows branch defines, so this branch links and runs before it
// is merged; a real definition replaces each one. Removed once all three branches are merged.
#include "editor/AboutWindow.h"
#include "editor/NotificationWindow.h"
#include "editor/RoutingWindow.h"
#include "editor/VelkPluginWindow.h"

#define VELK_PENDING __attribute__ ((weak))
VELK_PENDING void VelkPluginWindow::buildSettingsMenu() {}
VELK_PENDING void VelkPluginWindow::showSettingsMenu() {}
VELK_PENDING void VelkPluginWindow::showNotifications() {}
VELK_PENDING void VelkPluginWindow::importPresets() {}

VELK_PENDING Module::DisabledLayer::DisabledLayer() {}
VELK_PENDING void Module::DisabledLayer::paint (juce::Graphics&) {}
VELK_PENDING Module::Module (const juce::String& n, RoutingWindow& w) : name (n), window (&w)
{
    addChildComponent (disabledLayer);
}
VELK_PENDING void Module::mouseDown (const juce::MouseEvent&) {}
VELK_PENDING void Module::mouseDrag (const juce::MouseEvent&) {}
VELK_PENDING void Module::mouseUp (const juce::MouseEvent&) {}
VELK_PENDING void Module::resized() { disabledLayer.setBounds (getLocalBounds()); }
VELK_PENDING void Module::timerCallback() {}
VELK_PENDING RoutingWindow::RoutingWindow (VelkProcessor& p)
    : echo ("ECHO", *this), drive ("DRIVE", *this), phaser ("PHASER", *this), spring ("SPRING", *this), processor (&p)
{
    for (int i = 0; i < 4; ++i)
    {
        auto* m = std::array<Module*, 4> { &echo, &drive, &phaser, &spring }[(size_t) i];
        addAndMakeVisible (*m);
        m->setBounds (Module::homeBounds (i));
    }
}
VELK_PENDING RoutingWindow::~RoutingWindow() {}
VELK_PENDING void RoutingWindow::resized() {}
VELK_PENDING void RoutingWindow::syncFromProcessor() {}
VELK_PENDING void RoutingWindow::updateDisabledLayers() {}

VELK_PENDING AboutWindow::AboutWindow() {}
VELK_PENDING AboutWindow::~AboutWindow() {}
VELK_PENDING void AboutWindow::resized() {}
VELK_PENDING void AboutWindow::paint (juce::Graphics&) {}
VELK_PENDING void AboutWindow::mouseDown (const juce::MouseEvent&) {}

namespace kestrix
{
VELK_PENDING NotificationList::NotificationList() {}
VELK_PENDING NotificationWindow::NotificationWindow() {}
VELK_PENDING NotificationWindow::~NotificationWindow() {}
VELK_PENDING void NotificationWindow::mouseDown (const juce::MouseEvent&) {}
VELK_PENDING void NotificationWindow::paint (juce::Graphics&) {}
VELK_PENDING void NotificationWindow::resized() {}
VELK_PENDING void NotificationWindow::setAnchor (int x, int y) { anchorX = x; anchorY = y; }
VELK_PENDING void NotificationWindow::setLinkOpener (std::function<void (const juce::URL&)>) {}
VELK_PENDING KestrixTopNotificationAmount::KestrixTopNotificationAmount() {}
VELK_PENDING void KestrixTopNotificationAmount::setAmount (int count) { amount = count; }
VELK_PENDING void KestrixTopNotificationAmount::paint (juce::Graphics&) {}
} // namespace kestrix

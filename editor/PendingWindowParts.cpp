// Weak stand-ins for the window operations the panel and windows branches define, so every
// branch links before the others are merged; a real definition replaces each one. Removed once
// all three branches are merged.
#include "editor/PanelWidgets.h"
#include "editor/VelkPluginWindow.h"

#define VELK_PENDING __attribute__ ((weak))
VELK_PENDING void VelkPluginWindow::buildPanels() { startTimer (lockRestoreTimerId, lockRestoreMs); }
VELK_PENDING void VelkPluginWindow::buildLabels() {}
VELK_PENDING void VelkPluginWindow::showPage() {}
VELK_PENDING void VelkPluginWindow::updateEnvelopeView() {}
VELK_PENDING void VelkPluginWindow::addSliderIncrements (kestrix::KestrixKnob&, int) {}
VELK_PENDING void VelkPluginWindow::addKnobIncrements (kestrix::KestrixKnob&) {}
VELK_PENDING void VelkPluginWindow::buildSettingsMenu() {}
VELK_PENDING void VelkPluginWindow::showSettingsMenu() {}
VELK_PENDING void VelkPluginWindow::showNotifications() {}
VELK_PENDING void VelkPluginWindow::importPresets() {}

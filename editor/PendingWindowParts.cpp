// Weak stand-ins for the window operations the windows branch defines, so this branch links
// before its adapter is merged; a real definition replaces each one. Removed once it is.
#include "editor/VelkPluginWindow.h"

#define VELK_PENDING __attribute__ ((weak))
VELK_PENDING void VelkPluginWindow::buildSettingsMenu() {}
VELK_PENDING void VelkPluginWindow::showSettingsMenu() {}
VELK_PENDING void VelkPluginWindow::showNotifications() {}
VELK_PENDING void VelkPluginWindow::importPresets() {}

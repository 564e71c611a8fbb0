#include "editor/VelkPluginWindow.h"

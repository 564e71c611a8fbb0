#pragma once

// On a bare X server (Xvfb without a window manager, as the tests run) the framework's window-
// manager atoms do not exist yet; the framework looks them up without creating them and then
// fails to put a window on the desktop. Creating them before the framework opens the display
// lets GUI tests show real windows. Call once, first thing, in a program's set-up; the
// connection stays open so the server keeps the atoms. Does nothing without a display.
namespace velk::test
{
void createWindowManagerAtoms();

/** Registers, once per program, a test environment that calls createWindowManagerAtoms before
    the first test. Returns true; a GUI test program's support file keeps the result in a static,
    so the registration is linked in with the helpers it uses anyway. */
bool createWindowManagerAtomsBeforeTests();
} // namespace velk::test

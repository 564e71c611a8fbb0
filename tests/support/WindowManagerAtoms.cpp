/*
 * Opens its own X connection through Xlib entry points found at run time and interns a fixed list
 * of atom names on it. A Google Test environment runs this in its SetUp, and a function-local
 * static keeps that environment from being registered twice.
 */
#include "tests/support/WindowManagerAtoms.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <initializer_list>

namespace velk::test
{
void createWindowManagerAtoms()
{
    // Set only on success, so a call after a failure tries again.
    static void* display = nullptr;

    if (display != nullptr)
        return;

    // Through the same library the framework loads at run time: no link dependency.
    void* library = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);

    if (library == nullptr)
        return;

    using OpenDisplay = void* (*) (const char*);
    using InternAtom = unsigned long (*) (void*, const char*, int);
    auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (library, "XOpenDisplay"));
    auto internAtom = reinterpret_cast<InternAtom> (dlsym (library, "XInternAtom"));

    if (openDisplay == nullptr || internAtom == nullptr || (display = openDisplay (nullptr)) == nullptr)
        return;

    // The last argument, only_if_exists, is 0, which makes the server create a missing atom.
    for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                              "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_USER_TIME", "_NET_ACTIVE_WINDOW",
                              "_NET_WM_PID", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                              "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO" })
        internAtom (display, name, 0);
}

bool createWindowManagerAtomsBeforeTests()
{
    class Atoms final : public ::testing::Environment
    {
    public:
        void SetUp() override { createWindowManagerAtoms(); }
    };

    // The comma expression yields true once Google Test has taken ownership of the environment.
    static const bool registered = (::testing::AddGlobalTestEnvironment (new Atoms()), true);
    return registered;
}
} // namespace velk::test

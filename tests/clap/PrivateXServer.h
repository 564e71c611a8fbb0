#pragma once

#include <string>
#include <sys/types.h>

// An X server of the test's own (Xvfb on a free display number it picks itself), made the
// process's DISPLAY for the object's lifetime. Windows a test reads back pixels from or clicks
// on must not be covered by another test's windows, which share a display when tests run in
// parallel.
namespace velk::claptest
{
class PrivateXServer
{
public:
    PrivateXServer();
    ~PrivateXServer();

    explicit operator bool() const { return ! display.empty(); }
    const std::string& name() const { return display; } // ":N"

    PrivateXServer (const PrivateXServer&) = delete;
    PrivateXServer& operator= (const PrivateXServer&) = delete;

private:
    pid_t server = -1;
    std::string display;
    std::string previousDisplay;
    bool hadPreviousDisplay = false;
};
} // namespace velk::claptest

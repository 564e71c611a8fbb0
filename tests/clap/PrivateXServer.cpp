/*
 * Starts Xvfb as a child process, waits for the display number it writes to a pipe, and points
 * DISPLAY at it until destruction. If any step fails, the object tests false and DISPLAY is left
 * alone.
 */
#include "tests/clap/PrivateXServer.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velk::claptest
{
PrivateXServer::PrivateXServer()
{
    int ready[2];
    if (pipe (ready) != 0)
        return;

    server = fork();
    if (server == 0)
    {
        close (ready[0]);
        const int quiet = open ("/dev/null", O_WRONLY);
        if (quiet >= 0)
        {
            dup2 (quiet, STDOUT_FILENO);
            dup2 (quiet, STDERR_FILENO);
        }
        const std::string fd = std::to_string (ready[1]);
        execlp ("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                (char*) nullptr);
        // Leaves without running the exit handlers and buffer flushes copied from the parent.
        _exit (127);
    }
    // With the parent's write end closed, a child that dies causes end of file at once rather than
    // a 20-second wait.
    close (ready[1]);
    if (server < 0)
    {
        close (ready[0]);
        return;
    }

    // The server writes its display number once it takes connections.
    std::string number;
    pollfd wait { ready[0], POLLIN, 0 };
    while (poll (&wait, 1, 20000) > 0)
    {
        char c = 0;
        if (read (ready[0], &c, 1) != 1 || c == '\n')
            break;
        number += c;
    }
    close (ready[0]);

    if (number.empty())
    {
        kill (server, SIGTERM);
        waitpid (server, nullptr, 0);
        server = -1;
        return;
    }

    display = ":" + number;
    if (const char* previous = std::getenv ("DISPLAY"))
    {
        previousDisplay = previous;
        hadPreviousDisplay = true;
    }
    setenv ("DISPLAY", display.c_str(), 1);
}

PrivateXServer::~PrivateXServer()
{
    // Also guards kill, for which -1 or 0 would address many processes.
    if (server <= 0)
        return;

    if (hadPreviousDisplay)
        setenv ("DISPLAY", previousDisplay.c_str(), 1);
    else
        unsetenv ("DISPLAY");

    kill (server, SIGTERM);
    // Reaps the child even if a signal interrupts the wait.
    while (waitpid (server, nullptr, 0) < 0 && errno == EINTR)
    {
    }
}
} // namespace velk::claptest

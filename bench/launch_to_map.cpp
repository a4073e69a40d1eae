// Starts a program and reports, on one line, the milliseconds from its start
// until the window manager shows a window titled TITLE, and the program's
// peak resident memory in kilobytes:
//
//     launch_to_map TITLE SETTLE_MS PROGRAM [ARG...]  ->  "ms kB"
//
// The X server is watched for the mapping event itself, so nothing polls
// while the program starts: every program measured this way is timed
// alike, and the watcher takes no processor time from it. After the window
// is shown the program runs SETTLE_MS more (its first paint), then is asked
// to end with SIGTERM; its peak memory comes from the kernel's accounting.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

double NowMs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

std::string WindowName(Display *display, Window window)
{
    char *name = nullptr;
    std::string result;
    if (XFetchName(display, window, &name) && name)
        result = name;
    if (name)
        XFree(name);
    return result;
}

// Whether WINDOW or one of its descendants carries the title. A reparenting
// window manager maps its frame, with the program's window inside it.
bool HoldsTitle(Display *display, Window window, const std::string &title, int depth = 0)
{
    if (WindowName(display, window) == title)
        return true;
    if (depth > 4)
        return false;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return false;
    bool found = false;
    for (unsigned i = 0; i < count && !found; ++i)
        found = HoldsTitle(display, children[i], title, depth + 1);
    if (children)
        XFree(children);
    return found;
}

int IgnoreErrors(Display *, XErrorEvent *)
{
    // A window can go between its event and our look at it.
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: launch_to_map TITLE SETTLE_MS PROGRAM [ARG...]\n");
        return 2;
    }
    const std::string title = argv[1];
    const int settleMs = std::atoi(argv[2]);

    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "launch_to_map: no X display\n");
        return 2;
    }
    XSetErrorHandler(IgnoreErrors);
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    const double start = NowMs();
    const pid_t child = fork();
    if (child < 0)
        return 2;
    if (child == 0) {
        close(ConnectionNumber(display));
        execvp(argv[3], argv + 3);
        std::_Exit(127);
    }

    double shown = -1;
    const double deadline = start + 20000;
    pollfd x { ConnectionNumber(display), POLLIN, 0 };
    while (shown < 0 && NowMs() < deadline) {
        while (shown < 0 && XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            // Timed as it arrives: the look at the window's title waits for
            // the X server, which may be busy with the program's first paint.
            const double at = NowMs();
            if (event.type == MapNotify && HoldsTitle(display, event.xmap.window, title))
                shown = at;
        }
        if (shown >= 0)
            break;
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            std::fprintf(stderr, "launch_to_map: %s ended before its window\n", argv[3]);
            return 1;
        }
        poll(&x, 1, 100);
    }
    if (shown < 0) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        std::fprintf(stderr, "launch_to_map: no window titled %s\n", title.c_str());
        return 1;
    }

    usleep(useconds_t(settleMs) * 1000);
    kill(child, SIGTERM);
    int status = 0;
    rusage usage {};
    // A program that does not end on request is killed after 10 s.
    for (int i = 0; i < 1000; ++i) {
        if (wait4(child, &status, WNOHANG, &usage) == child)
            break;
        if (i == 999) {
            kill(child, SIGKILL);
            wait4(child, &status, 0, &usage);
        }
        usleep(10000);
    }
    std::printf("%.1f %ld\n", shown - start, usage.ru_maxrss);
    XCloseDisplay(display);
    return 0;
}

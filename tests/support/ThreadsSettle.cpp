// Linked into every test program of the sanitizer builds only.
//
// The leak check runs as the process exits. A thread that has only just
// ended (QtTest's watchdog ends when the last test function returns) may
// then still be on its way out, and the check takes the objects only that
// thread still points at (its QThreadData, say) for leaks. So the program
// waits, two seconds at most, until its main thread is the only one left.
// A static object's destructor in the program itself runs before the
// sanitizer runtime's own exit work.

#include <dirent.h>
#include <unistd.h>

#include <cstring>

namespace {

int liveThreads()
{
    DIR *tasks = opendir("/proc/self/task");
    if (!tasks)
        return 1;  // no /proc: nothing to wait for
    int count = 0;
    while (const dirent *e = readdir(tasks)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            ++count;
    }
    closedir(tasks);
    return count;
}

struct ThreadsSettle {
    ~ThreadsSettle()
    {
        for (int i = 0; i < 200 && liveThreads() > 1; ++i)
            usleep(10 * 1000);
    }
} settle;

}  // namespace

#pragma once
// What the fuzz targets share: removing an extracted tree of any depth.

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Removes `path` and everything below it without following links and
// without recursion: it descends into one subfolder at a time, holding a
// single descriptor, and climbs back through "..". A tree of any depth costs
// one name per level on the heap. Returns true when a symbolic link was met.
inline bool removeTreeCheckingLinks(const std::string &path)
{
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode)) {
        ::unlink(path.c_str());
        return S_ISLNK(st.st_mode);
    }
    bool linkFound = false;
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::vector<std::string> names;  // the folders below `path` we are in
    for (;;) {
        std::string subfolder;
        const int listFd = dup(fd);
        DIR *dir = listFd >= 0 ? fdopendir(listFd) : nullptr;
        if (!dir) {
            if (listFd >= 0)
                ::close(listFd);
            break;
        }
        while (dirent *e = readdir(dir)) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
                continue;
            struct stat est {};
            if (fstatat(fd, e->d_name, &est, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            if (S_ISDIR(est.st_mode)) {
                if (subfolder.empty())
                    subfolder = e->d_name;
            } else {
                if (S_ISLNK(est.st_mode)) {
                    std::fprintf(stderr, "symbolic link in the target: %s\n", e->d_name);
                    linkFound = true;
                }
                unlinkat(fd, e->d_name, 0);
            }
        }
        closedir(dir);
        if (!subfolder.empty()) {
            const int child = openat(fd, subfolder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0) {
                ::close(fd);
                fd = child;
                names.push_back(subfolder);
                continue;
            }
            break;  // cannot enter: leave it, the caller notices
        }
        if (names.empty())
            break;
        const int parent = openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        if (parent < 0)
            return linkFound;
        fd = parent;
        if (unlinkat(fd, names.back().c_str(), AT_REMOVEDIR) != 0)
            break;  // not empty after all: give up rather than loop
        names.pop_back();
    }
    ::close(fd);
    if (names.empty())
        ::rmdir(path.c_str());
    return linkFound;
}


#pragma once
// Reads the entries of a folder open as a descriptor, for the walk and the
// removal of an extracted tree, which read tens of thousands of folders of
// one or two entries each. A DIR stream costs, per folder, a stat, two
// fcntl calls and a fresh 32 KiB buffer on top of the reads; on Linux the
// folder is read here straight into one buffer kept for every folder. The
// descriptor stays the caller's (its read position moves to the end).

#include <cerrno>
#include <dirent.h>
#include <unistd.h>
#include <vector>

class FolderEntries {
public:
    // Calls visit(name, d_type) for every entry but "." and "..", in the
    // order the file system gives them. False, with errno, when the folder
    // cannot be read (entries seen until then have been visited).
    template <typename Visit>
    bool read(int fd, Visit &&visit)
    {
#ifdef __linux__
        if (m_buffer.empty())
            m_buffer.resize(kBufferSize);
        for (;;) {
            const ssize_t n = ::getdents64(fd, m_buffer.data(), m_buffer.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return false;
            if (n == 0)
                return true;
            for (ssize_t at = 0; at < n;) {
                const auto *e = reinterpret_cast<const struct dirent64 *>(m_buffer.data() + at);
                at += e->d_reclen;
                if (!isDots(e->d_name))
                    visit(e->d_name, e->d_type);
            }
        }
#else
        const int own = ::dup(fd);
        DIR *dir = own >= 0 ? ::fdopendir(own) : nullptr;
        if (!dir) {
            const int error = errno;
            if (own >= 0)
                ::close(own);
            errno = error;
            return false;
        }
        errno = 0;
        while (const struct dirent *e = ::readdir(dir)) {
            if (!isDots(e->d_name))
                visit(e->d_name, e->d_type);
            errno = 0;
        }
        const int error = errno;
        ::closedir(dir);
        errno = error;
        return error == 0;
#endif
    }

private:
    static bool isDots(const char *n) { return n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0')); }

    static constexpr size_t kBufferSize = 32 * 1024;
    std::vector<char> m_buffer;
};

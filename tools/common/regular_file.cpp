/*
 * Opens a path for reading only after fstat on the open descriptor shows a regular file, and can
 * read such a file whole. The type is checked on the descriptor itself, not the path.
 */
#include "tools/common/regular_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tools/common/messages.h"

int OpenRegularFile(const std::string& path, RegularOpenLinks links)
{
    int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    if (links == REGULAR_NO_LINK)
        flags |= O_NOFOLLOW;
    int fd = open(path.c_str(), flags);
    if (fd < 0)
        return -1;
    struct stat st;
    int err = fstat(fd, &st) != 0 ? errno : 0;
    if (!err)
        err = S_ISDIR(st.st_mode)                               ? EISDIR
              : !S_ISREG(st.st_mode)                            ? TOOL_ERROR_NOT_REGULAR
              : fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 ? errno
                                                                : 0;
    if (err) {
        close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

bool ReadRegularFile(const std::string& path, RegularOpenLinks links, std::string* text)
{
    text->clear();
    int fd = OpenRegularFile(path, links);
    if (fd < 0)
        return false;
    char buffer[1 << 16];
    int err = 0;
    // A read interrupted by a signal is retried; the loop ends at end of file or at another error,
    // which errno then carries.
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) != 0;) {
        if (n > 0)
            text->append(buffer, (size_t)n);
        else if (errno != EINTR) {
            err = errno;
            break;
        }
    }
    close(fd);
    errno = err;
    return err == 0;
}

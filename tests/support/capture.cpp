/*
 * Points a descriptor at an anonymous memory file while a callback runs, then puts the saved one
 * back. A memory file, unlike a pipe, needs no reader working alongside, so a large output cannot
 * block. with_input fills the file before the callback; capture_fd reads it afterwards.
 */
#include "capture.h"

#include <dirent.h>
#include <sys/mman.h>
#include <unistd.h>

namespace vxtest {

namespace {
int memfd_with(const std::string &content) {
    int fd = memfd_create("vxtest", 0);
    if (fd < 0)
        return -1;
    size_t off = 0;
    while (off < content.size()) {
        ssize_t n = write(fd, content.data() + off, content.size() - off);
        if (n <= 0)
            break;
        off += static_cast<size_t>(n);
    }
    // Writing left the offset at the end, where a reader would meet end of file at once.
    lseek(fd, 0, SEEK_SET);
    return fd;
}
} // namespace

std::string capture_fd(int fd, const std::function<void()> &fn) {
    int mem = memfd_with("");
    int saved = dup(fd);
    dup2(mem, fd);
    fn();
    dup2(saved, fd);
    close(saved);
    std::string out;
    // Duplicated descriptors share one offset, so fn's writes moved this one too.
    lseek(mem, 0, SEEK_SET);
    char buf[4096];
    ssize_t n;
    while ((n = read(mem, buf, sizeof buf)) > 0)
        out.append(buf, static_cast<size_t>(n));
    close(mem);
    return out;
}

void with_input(const std::string &input, const std::function<void()> &fn, int fd) {
    int mem = memfd_with(input);
    int saved = dup(fd);
    dup2(mem, fd);
    close(mem);
    fn();
    dup2(saved, fd);
    close(saved);
}

int open_fd_count() {
    int count = 0;
    DIR *d = opendir("/proc/self/fd");
    if (!d)
        return -1;
    while (struct dirent *e = readdir(d))
        if (e->d_name[0] != '.')
            ++count;
    closedir(d);
    return count - 1; // the directory stream itself
}

} // namespace vxtest

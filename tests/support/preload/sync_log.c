/* Preloaded into a program under test: notes every call that makes a write
 * durable (a file or folder flushed, a file renamed), in the order made, one
 * line each in the file $VORLEN_SYNC_LOG, then makes the call itself. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

static void note(const char* what, const char* a, const char* b) {
    const char* log = getenv("VORLEN_SYNC_LOG");
    if (!log) return;
    const int saved = errno;
    char line[3 * PATH_MAX];
    int n = b ? snprintf(line, sizeof line, "%s\t%s\t%s\n", what, a, b) : snprintf(line, sizeof line, "%s\t%s\n", what, a);
    if (n >= (int)sizeof line) n = (int)sizeof line - 1;
    const int fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        if (n > 0) (void)!write(fd, line, (size_t)n);
        close(fd);
    }
    errno = saved;
}

static void noteFd(const char* what, int fd) {
    char link[64], path[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    path[n > 0 ? n : 0] = '\0';
    note(what, path, NULL);
}

int fsync(int fd) {
    noteFd("fsync", fd);
    int (*real)(int) = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
    return real(fd);
}

int fdatasync(int fd) {
    noteFd("fsync", fd);
    int (*real)(int) = (int (*)(int))dlsym(RTLD_NEXT, "fdatasync");
    return real(fd);
}

int rename(const char* from, const char* to) {
    note("rename", from, to);
    int (*real)(const char*, const char*) = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
    return real(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
    note("rename", from, to);
    int (*real)(int, const char*, int, const char*) =
        (int (*)(int, const char*, int, const char*))dlsym(RTLD_NEXT, "renameat");
    return real(fromDir, from, toDir, to);
}

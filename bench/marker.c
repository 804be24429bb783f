/* Records the moment it was started: one line with CLOCK_MONOTONIC in
 * nanoseconds, appended to the file named by MARKER_LOG. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

int main(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const char* path = getenv("MARKER_LOG");
    if (!path)
        return 1;
    char line[64];
    int length = snprintf(line, sizeof line, "%lld\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
    int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return 1;
    ssize_t written = write(fd, line, (size_t)length);
    close(fd);
    return written == length ? 0 : 1;
}

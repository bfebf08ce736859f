/* The disk's floor for a data set: writes the set's layout (its folders, and files of the same
 * sizes filled from one buffer in memory) into DST on four threads, reading no source, then
 * syncs DST's file system. What a copy of the set can at best come to on this disk.
 *
 *     bench/floor_probe LAYOUT DST
 *
 * LAYOUT comes from bench/list_layout.py: one line per entry, "d PATH" or "f SIZE PATH". */
#define _GNU_SOURCE
#include <fcntl.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { kThreads = 4, kBuffer = 1 << 20 };

struct File { long long size; char* path; };

static struct File* files;
static size_t fileCount;
static atomic_size_t next;
static int root;
static char buffer[kBuffer];
static atomic_int failed;

static void* WriteFiles(void* unused)
{
    (void)unused;
    for (size_t i = atomic_fetch_add(&next, 1); i < fileCount; i = atomic_fetch_add(&next, 1)) {
        const int fd = openat(root, files[i].path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) { perror(files[i].path); atomic_store(&failed, 1); continue; }
        for (long long left = files[i].size; left > 0;) {
            const ssize_t written = write(fd, buffer, left < kBuffer ? (size_t)left : kBuffer);
            if (written <= 0) { perror(files[i].path); atomic_store(&failed, 1); break; }
            left -= written;
        }
        close(fd);
    }
    return NULL;
}

int main(int argc, char** argv)
{
    if (argc != 3) { fprintf(stderr, "usage: floor_probe LAYOUT DST\n"); return 64; }
    FILE* layout = fopen(argv[1], "r");
    if (!layout || mkdir(argv[2], 0755) != 0) { perror(argv[2]); return 1; }
    root = open(argv[2], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) { perror(argv[2]); return 1; }
    memset(buffer, 'Z', sizeof buffer);
    size_t capacity = 0;
    char* line = NULL;
    size_t length = 0;
    ssize_t got;
    while ((got = getline(&line, &length, layout)) > 0) {
        line[got - 1] = '\0';
        if (line[0] == 'd') {
            if (mkdirat(root, line + 2, 0755) != 0) { perror(line + 2); return 1; }
            continue;
        }
        char* path = strchr(line + 2, ' ');
        if (!path) continue;
        if (fileCount == capacity) {
            capacity = capacity ? 2 * capacity : 4096;
            files = realloc(files, capacity * sizeof *files);
            if (!files) return 1;
        }
        files[fileCount].size = atoll(line + 2);
        files[fileCount++].path = strdup(path + 1);
    }
    pthread_t threads[kThreads];
    for (int i = 0; i < kThreads; ++i)
        pthread_create(&threads[i], NULL, WriteFiles, NULL);
    for (int i = 0; i < kThreads; ++i)
        pthread_join(threads[i], NULL);
    if (syncfs(root) != 0) { perror("syncfs"); return 1; }
    return atomic_load(&failed);
}

// An LD_PRELOAD library that counts the heap allocations of a whole process: every call of
// malloc, calloc, realloc, aligned_alloc, memalign, posix_memalign and valloc (operator new
// of libstdc++ goes through malloc). At exit it appends "allocations N bytes M" to the file
// named by COUNT_ALLOCS_OUT, or else writes it to standard error.
//
//   LD_PRELOAD=build/libcount_allocs.so COUNT_ALLOCS_OUT=/tmp/n build/tarvik ...
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

// glibc's own entry points, so that no lookup (which would itself allocate) is needed.
extern void* __libc_malloc(size_t size);
extern void* __libc_calloc(size_t count, size_t size);
extern void* __libc_realloc(void* block, size_t size);
extern void* __libc_memalign(size_t alignment, size_t size);
extern void __libc_free(void* block);

static atomic_ulong g_allocations;
static atomic_ulong g_bytes;

static void Count(size_t size) {
    atomic_fetch_add_explicit(&g_allocations, 1, memory_order_relaxed);
    atomic_fetch_add_explicit(&g_bytes, size, memory_order_relaxed);
}

void* malloc(size_t size) {
    Count(size);
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
    Count(count * size);
    return __libc_calloc(count, size);
}

void* realloc(void* block, size_t size) {
    Count(size);
    return __libc_realloc(block, size);
}

void free(void* block) {
    __libc_free(block);
}

void* memalign(size_t alignment, size_t size) {
    Count(size);
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) {
    return memalign(alignment, size);
}

void* valloc(size_t size) {
    return memalign((size_t)sysconf(_SC_PAGESIZE), size);
}

int posix_memalign(void** result, size_t alignment, size_t size) {
    void* block = memalign(alignment, size);
    if (block == NULL)
        return ENOMEM;
    *result = block;
    return 0;
}

__attribute__((destructor)) static void Report(void) {
    char line[96];
    int length = snprintf(line, sizeof line, "allocations %lu bytes %lu\n",
                          atomic_load(&g_allocations), atomic_load(&g_bytes));
    if (length <= 0)
        return;
    const char* path = getenv("COUNT_ALLOCS_OUT");
    int fd = path && *path ? open(path, O_WRONLY | O_CREAT | O_APPEND, 0644) : STDERR_FILENO;
    if (fd < 0)
        return;
    ssize_t ignored = write(fd, line, (size_t)length);
    (void)ignored;
    if (fd != STDERR_FILENO)
        close(fd);
}

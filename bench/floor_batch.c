/* The floor of a batch command: the file work of `lumpix convert -t FMT` or
   `lumpix fix` with the same threads and no decoding. Each thread takes the
   next input from one shared counter, reads it whole (one fstat, one read),
   and writes as many bytes as lumpix's output has into an unnamed file of the
   output's folder (O_TMPFILE), which it then links under the output's name,
   so that no one ever sees it half written (for fix, after renaming the old
   file to NAME.bak).
     bench_floor_batch [-j N] [-s BYTES] [-d DIR -e EXT | -b] FILE...
   -s: the output's size (0: the input's); -d/-e: outputs DIR/NAME.EXT; -b: in
   place, with a backup. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static int jobs = 1;
static long out_size = 0;
static const char* dir = NULL;
static const char* ext = NULL;
static int backup = 0;
static char** files;
static size_t file_count;
static atomic_size_t next_file;
static atomic_int failed;

/* The output's name and the folder it goes in. */
static void output_of(const char* in, char* out, char* folder) {
    if (!dir) {
        snprintf(out, PATH_MAX, "%s", in);
    } else {
        const char* slash = strrchr(in, '/');
        const char* base = slash ? slash + 1 : in;
        const char* dot = strrchr(base, '.');
        int stem = (int)(dot ? (size_t)(dot - base) : strlen(base));
        snprintf(out, PATH_MAX, "%s/%.*s.%s", dir, stem, base, ext);
    }
    const char* slash = strrchr(out, '/');
    if (slash)
        snprintf(folder, PATH_MAX, "%.*s", (int)(slash - out), out);
    else
        snprintf(folder, PATH_MAX, ".");
}

static int one(const char* in, unsigned char** data, size_t* room) {
    int fd = open(in, O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) return 0;
    size_t size = (size_t)st.st_size, want = out_size ? (size_t)out_size : size;
    size_t need = size > want ? size : want;
    if (need > *room) {
        free(*data);
        *data = malloc(need);
        *room = *data ? need : 0;
        if (!*data) return 0;
    }
    int whole = read(fd, *data, size) == (ssize_t)size;
    close(fd);
    char out[PATH_MAX], folder[PATH_MAX], link[64];
    output_of(in, out, folder);
    fd = open(folder, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (!whole || fd < 0) return 0;
    int ok = write(fd, *data, want) == (ssize_t)want;
    if (ok && backup) {
        char bak[PATH_MAX + 8];
        snprintf(bak, sizeof bak, "%s.bak", out);
        ok = rename(out, bak) == 0;
    }
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ok = ok && linkat(AT_FDCWD, link, AT_FDCWD, out, AT_SYMLINK_FOLLOW) == 0;
    return close(fd) == 0 && ok;
}

static void* work(void* unused) {
    (void)unused;
    unsigned char* data = NULL;
    size_t room = 0;
    for (size_t i; (i = atomic_fetch_add(&next_file, 1)) < file_count;)
        if (!one(files[i], &data, &room)) atomic_store(&failed, 1);
    free(data);
    return NULL;
}

int main(int argc, char** argv) {
    files = calloc((size_t)argc, sizeof *files);
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (strcmp(a, "-j") == 0 && i + 1 < argc)
            jobs = atoi(argv[++i]);
        else if (strcmp(a, "-s") == 0 && i + 1 < argc)
            out_size = atol(argv[++i]);
        else if (strcmp(a, "-d") == 0 && i + 1 < argc)
            dir = argv[++i];
        else if (strcmp(a, "-e") == 0 && i + 1 < argc)
            ext = argv[++i];
        else if (strcmp(a, "-b") == 0)
            backup = 1;
        else
            files[file_count++] = argv[i];
    }
    if (dir && !ext) return 2;
    if (dir) mkdir(dir, 0777);
    pthread_t* pool = calloc((size_t)(jobs > 1 ? jobs : 1), sizeof *pool);
    for (int t = 1; t < jobs; ++t) pthread_create(&pool[t], NULL, work, NULL);
    work(NULL);
    for (int t = 1; t < jobs; ++t) pthread_join(pool[t], NULL);
    if (failed) fputs("bench_floor_batch: a file failed\n", stderr);
    return failed ? 1 : 0;
}

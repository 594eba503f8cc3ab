/* The floor of one F command: the least a program can do for it. It takes the
   keys from standard input as lumpix does, reads the palette, the header
   template and the picture (each whole: one fstat, one read), keeps the old
   picture as backup.pcx (a rename over the earlier backup) and writes the new
   one (as many bytes as the old, here the same ones). Whatever lumpix spends
   beyond this is its own work.
     bench_floor [PICTURE]     (pic.pcx by default; run in the picture's folder) */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

/* The whole file into a buffer of its size (the caller's to free); its size in *size. */
static unsigned char* read_whole(const char* name, size_t* size) {
    int fd = open(name, O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        perror(name);
        exit(1);
    }
    *size = (size_t)st.st_size;
    unsigned char* data = malloc(*size ? *size : 1);
    if (!data || read(fd, data, *size) != (ssize_t)*size) {
        perror(name);
        exit(1);
    }
    close(fd);
    return data;
}

int main(int argc, char** argv) {
    const char* name = argc > 1 ? argv[1] : "pic.pcx";
    static char keys[4096];
    while (read(STDIN_FILENO, keys, sizeof keys) > 0) {
    }
    size_t palette_size, header_size, size;
    free(read_whole("quakepal.pal", &palette_size));
    free(read_whole("header.dat", &header_size));
    unsigned char* data = read_whole(name, &size);
    if (rename(name, "backup.pcx") != 0) {
        perror("backup.pcx");
        return 1;
    }
    int out = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out < 0 || write(out, data, size) != (ssize_t)size || close(out) != 0) {
        perror(name);
        return 1;
    }
    free(data);
    return 0;
}

// The floor: the least a program can do for one F command. It takes the keys
// from standard input as lumpix does, reads pic.pcx and writes the same bytes
// back. Whatever lumpix spends beyond this is its own work.
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv) {
    const char* name = argc > 1 ? argv[1] : "pic.pcx";
    static char keys[4096];
    while (read(STDIN_FILENO, keys, sizeof keys) > 0) {
    }
    static unsigned char data[1 << 20];
    int in = open(name, O_RDONLY);
    if (in < 0) {
        std::perror(name);
        return 1;
    }
    ssize_t n = read(in, data, sizeof data);
    close(in);
    int out = open(name, O_WRONLY | O_TRUNC);
    if (n < 0 || out < 0 || write(out, data, static_cast<size_t>(n)) != n || close(out) != 0) {
        std::perror(name);
        return 1;
    }
    return 0;
}

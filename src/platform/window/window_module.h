// What lumpix-window.so offers the program. The program loads the module
// only when a window is first wanted, so that starting lumpix never loads
// SDL or talks to a desktop it doesn't use. Plain C, so that the two sides
// meet on nothing but this struct.
#pragma once
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define LUMPIX_WINDOW_VERSION 3
#define LUMPIX_WINDOW_SYMBOL "lumpix_window"

// wait() answers a character code, LUMPIX_WINDOW_EXTENDED | a PC scan code for
// a key without one, or LUMPIX_WINDOW_INPUT_READY when fd has bytes to read.
#define LUMPIX_WINDOW_EXTENDED 0x100
#define LUMPIX_WINDOW_INPUT_READY (-1)

struct lumpix_window_module {
    int version; // LUMPIX_WINDOW_VERSION
    // Connects to the desktop; null when all is well, else why it can't.
    const char* (*start)(void);
    // Shows a width x height picture of 8-bit RGB in the window, opening it
    // the first time; marked (or null) is the same picture with marks, shown
    // in turn with it while Tab has marking on. Null when it shows, else why
    // the window can't open.
    const char* (*show)(const uint8_t* rgb, int width, int height, const uint8_t* marked,
                        const char* title);
    int (*wait)(int fd);
    void (*hide)(void);
};

#ifdef __cplusplus
}
#endif

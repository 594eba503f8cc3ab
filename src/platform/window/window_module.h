// What lumpix-window.so offers the program. The program loads the module
// only when a window is first wanted, so that starting lumpix never loads
// SDL or talks to a desktop it doesn't use. Plain C, so that the two sides
// meet on nothing but this struct.
#pragma once
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define LUMPIX_WINDOW_VERSION 4
#define LUMPIX_WINDOW_SYMBOL "lumpix_window"

// wait() answers a character code, LUMPIX_WINDOW_EXTENDED | a PC scan code for
// a key without one, or LUMPIX_WINDOW_INPUT_READY when fd has bytes to read.
#define LUMPIX_WINDOW_EXTENDED 0x100
#define LUMPIX_WINDOW_INPUT_READY (-1)
#define LUMPIX_WINDOW_TIMED_OUT (-2)

// A picture to show: width x height of 8-bit RGB; marked (or null) is the
// same picture with marks, shown in turn with it while Tab has marking on.
// status_rgb (or null) is the line drawn in the margin under the picture
// while many are looked through. zoom 0 fits the picture to the window; k
// shows it k window pixels a side to each of its own, from (left, top).
struct lumpix_window_frame {
    const uint8_t* rgb;
    int width, height;
    const uint8_t* marked;
    const uint8_t* status_rgb;
    int status_width, status_height;
    int zoom, left, top;
};

struct lumpix_window_module {
    int version; // LUMPIX_WINDOW_VERSION
    // Connects to the desktop; null when all is well, else why it can't.
    const char* (*start)(void);
    // Shows the frame in the window, opening it the first time. Null when
    // it shows, else why the window can't open.
    const char* (*show)(const struct lumpix_window_frame* frame, const char* title);
    // A key, LUMPIX_WINDOW_INPUT_READY, or LUMPIX_WINDOW_TIMED_OUT after ms
    // milliseconds (ms < 0: no limit).
    int (*wait)(int fd, int ms);
    // The size in window pixels that a picture is shown in, with a status
    // line of status_height under it or none (0); 0 x 0 with no window.
    void (*area)(int status_height, int* width, int* height);
    void (*hide)(void);
};

#ifdef __cplusplus
}
#endif

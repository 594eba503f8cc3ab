// libm loaded on its first use. The static libpng calls four functions of
// libm (pow, floor, frexp and modf: its gamma tables and the text of sCAL),
// and linking libm made every start load and relocate it, about 260 KiB
// mapped and five page faults of its code, the menu's F included, which never
// reads a PNG. The program is linked with --wrap for those four, so libpng's
// calls come here; the first one loads libm and every call goes on to libm's
// own function, so the results are libm's to the last bit. (glibc's static
// libm can't be linked into a program that loads libc dynamically.)
// Only the program built with the static libpng links this file.
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

namespace {

struct maths {
    double (*pow)(double, double);
    double (*floor)(double);
    double (*frexp)(double, int*);
    double (*modf)(double, double*);
};

template <class F> F find(void* libm, const char* name) {
    void* f = libm ? dlsym(libm, name) : nullptr;
    if (!f) {
        // libm is part of the C library's package: this is a broken system.
        std::fprintf(stderr, "lumpix: can't load libm.so.6 (%s)\n", dlerror());
        std::abort();
    }
    return reinterpret_cast<F>(f);
}

// Loaded once, whichever thread asks first (the batches read PNGs in threads).
const maths& libm() {
    static const maths m = [] {
        void* lib = dlopen("libm.so.6", RTLD_NOW | RTLD_LOCAL);
        return maths{find<double (*)(double, double)>(lib, "pow"),
                     find<double (*)(double)>(lib, "floor"),
                     find<double (*)(double, int*)>(lib, "frexp"),
                     find<double (*)(double, double*)>(lib, "modf")};
    }();
    return m;
}

} // namespace

extern "C" {
double __wrap_pow(double x, double y) { return libm().pow(x, y); }
double __wrap_floor(double x) { return libm().floor(x); }
double __wrap_frexp(double x, int* e) { return libm().frexp(x, e); }
double __wrap_modf(double x, double* i) { return libm().modf(x, i); }
}

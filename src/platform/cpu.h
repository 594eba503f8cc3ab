// What the processor can run beyond the baseline x86-64, for the few loops
// that have a vector form.
#pragma once

namespace platform {

// Whether AVX2 code (with BMI1 and POPCNT) runs here, the system saving its
// registers too. Asked the first time only, by the first loop that would use
// it: a start-up that decodes nothing asks nothing.
bool has_avx2();

} // namespace platform

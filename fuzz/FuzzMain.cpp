// One libFuzzer program per target; FUZZ_TARGET names it. A fault the target reports aborts, so
// libFuzzer keeps the input like any crash.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/Targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fuzz::Target target = fuzz::find(FUZZ_TARGET);
    const std::string problem = target(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!problem.empty()) {
        std::fprintf(stderr, "fuzz-%s: %s\n", FUZZ_TARGET, problem.c_str());
        std::abort();
    }
    return 0;
}

// One libFuzzer program per target; FUZZ_TARGET names it. A fault the target reports aborts, so
// libFuzzer keeps the input like any crash; so does a game that comes apart in any frame it plays.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/run/Invariants.h"
#include "fuzz/Targets.h"
#include "host/Host.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    host::Host::checkAfterEveryTick([](host::Host& host) {
        const std::vector<std::string> problems = app::validateGame(host);
        if (problems.empty()) return;
        for (const std::string& p : problems)
            std::fprintf(stderr, "fuzz-%s: frame %llu: %s\n", FUZZ_TARGET,
                         static_cast<unsigned long long>(host.frame()), p.c_str());
        std::abort();
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fuzz::Target target = fuzz::find(FUZZ_TARGET);
    const std::string problem = target(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!problem.empty()) {
        std::fprintf(stderr, "fuzz-%s: %s\n", FUZZ_TARGET, problem.c_str());
        std::abort();
    }
    return 0;
}

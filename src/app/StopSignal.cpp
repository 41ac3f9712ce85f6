#include "app/StopSignal.h"

namespace app {

volatile std::sig_atomic_t StopSignal::received_ = 0;

void StopSignal::handle(int signal) {
    received_ = signal;
}

StopSignal::StopSignal() {
    received_ = 0;
    struct sigaction action {};
    action.sa_handler = &StopSignal::handle;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &action, &previousInt_);
    sigaction(SIGTERM, &action, &previousTerm_);
}

StopSignal::~StopSignal() {
    sigaction(SIGINT, &previousInt_, nullptr);
    sigaction(SIGTERM, &previousTerm_, nullptr);
    // A signal belongs to the run it stopped, not to the next one.
    received_ = 0;
}

}  // namespace app

// Holds back the signals that end a process while a file changes, so that
// it is left either as it was or as it is meant to be, never half-written;
// they are let through once the guard goes.
#pragma once

#include <signal.h>

inline constexpr int ENDING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

class HeldSignals {
  public:
    HeldSignals() {
        sigset_t ending;
        sigemptyset(&ending);
        for (int signal_number : ENDING_SIGNALS)
            sigaddset(&ending, signal_number);
        sigprocmask(SIG_BLOCK, &ending, &previous_);
    }
    ~HeldSignals() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;

    // A held signal that will end the process once let through: a long
    // write stops at it and puts the file back first.
    bool ending_signal_waits() const {
        sigset_t pending;
        if (sigpending(&pending) != 0) return false;
        for (int signal_number : ENDING_SIGNALS) {
            struct sigaction action {};
            sigaction(signal_number, nullptr, &action);
            // An ignored signal (nohup's hang-up) ends nothing once let through.
            if (sigismember(&pending, signal_number) == 1 &&
                sigismember(&previous_, signal_number) != 1 && action.sa_handler != SIG_IGN)
                return true;
        }
        return false;
    }

  private:
    sigset_t previous_{};
};

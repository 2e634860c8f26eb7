#pragma once
// Ctrl-C (SIGINT) and SIGTERM turned into a request that a command-line run answers at
// its own pace: it stops at its next checkpoint, rolls back, lets go of what it holds
// and ends with its failure status, instead of dying half-way.
//
// While an InterruptWatch lives, both signals are blocked in every thread (threads
// started later inherit the mask, the embedded Firebird engine's among them, which
// would otherwise shut itself down on the signal and leave every open connection dead)
// and a thread of the watch takes them from a signalfd. The first one records the
// request; a second one ends the process at once with status 2, for a user who will
// not wait for the cleanup. Without a watch nothing is ever requested.
//
// The work asks interruptRequested() or calls throwIfInterrupted() at its checkpoints;
// a wait for input polls interruptFd() beside its own descriptor.

#include <QString>

#include <stdexcept>
#include <thread>

namespace platform {

class InterruptWatch {
public:
    /// Blocks SIGINT and SIGTERM and starts the watching thread. Create it first thing
    /// in main, before any other thread exists.
    InterruptWatch();
    /// Stops the watching thread; the signals stay blocked (a late one is dropped).
    ~InterruptWatch();

    InterruptWatch(const InterruptWatch &) = delete;
    InterruptWatch &operator=(const InterruptWatch &) = delete;

private:
    int m_signalFd = -1;
    int m_stopFd = -1;
    std::thread m_thread;
};

/// True once SIGINT or SIGTERM arrived under a watch.
bool interruptRequested();
/// The signal that asked (0 before any).
int interruptSignal();
/// A descriptor that becomes readable once an interrupt was requested; -1 without a
/// watch.
int interruptFd();

/// Raised at a checkpoint after an interrupt was requested.
class EInterrupted : public std::runtime_error {
public:
    EInterrupted();
};

/// Raises EInterrupted once an interrupt was requested.
void throwIfInterrupted();

} // namespace platform

/*
 * Hands signals from a watching thread to working code through two process-wide atomics: the
 * signal's number, which the checkpoint functions read, and the descriptor of an eventfd, which a
 * poll can wait on. The constructor blocks the signals, opens the descriptors and only then starts
 * the thread. The destructor wakes that thread through a second eventfd and joins it before
 * closing the descriptors it polls.
 */
#include "Interrupt.h"

#include <atomic>
#include <cstdint>
#include <cerrno>
#include <csignal>
#include <stdexcept>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace platform {
namespace {

std::atomic<int> g_signal{0};
std::atomic<int> g_requestFd{-1}; // readable once a request was made

sigset_t interruptSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

} // namespace

InterruptWatch::InterruptWatch()
{
    const sigset_t set = interruptSignals();
    // The mask comes first because a signalfd only receives signals that are blocked; an unblocked
    // one would take its default action and end the process.
    if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0)
        throw std::runtime_error("cannot block SIGINT and SIGTERM");
    m_signalFd = ::signalfd(-1, &set, SFD_CLOEXEC);
    m_stopFd = ::eventfd(0, EFD_CLOEXEC);
    const int requestFd = ::eventfd(0, EFD_CLOEXEC);
    if (m_signalFd < 0 || m_stopFd < 0 || requestFd < 0)
        throw std::runtime_error("cannot watch SIGINT and SIGTERM");
    g_requestFd = requestFd;
    m_thread = std::thread([signalFd = m_signalFd, stopFd = m_stopFd, requestFd] {
        for (;;) {
            pollfd fds[2] = {{signalFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            // The stop is looked at before the signal, so a signal that arrives together with it
            // stays unread.
            if (fds[1].revents)
                return;
            signalfd_siginfo info{};
            if (::read(signalFd, &info, sizeof info) != ssize_t(sizeof info))
                continue;
            // The exchange succeeds only while g_signal is still 0: a first SIGINT stores its
            // number 2, and any later signal finds 2 there and fails.
            int expected = 0;
            if (!g_signal.compare_exchange_strong(expected, int(info.ssi_signo)))
                ::_exit(2); // asked twice: no more waiting for the cleanup
            const std::uint64_t one = 1;
            (void)::write(requestFd, &one, sizeof one);
        }
    });
}

InterruptWatch::~InterruptWatch()
{
    const std::uint64_t one = 1;
    (void)::write(m_stopFd, &one, sizeof one);
    if (m_thread.joinable())
        m_thread.join();
    ::close(m_signalFd);
    ::close(m_stopFd);
    // The request descriptor stays open: interruptFd() may still be polled.
}

bool interruptRequested()
{
    // Relaxed order is enough, since no other data is handed over with the number.
    return g_signal.load(std::memory_order_relaxed) != 0;
}

int interruptSignal()
{
    return g_signal.load(std::memory_order_relaxed);
}

int interruptFd()
{
    return g_requestFd.load();
}

EInterrupted::EInterrupted()
    : std::runtime_error("interrupted by the user (SIGINT or SIGTERM)")
{
}

void throwIfInterrupted()
{
    if (interruptRequested())
        throw EInterrupted();
}

} // namespace platform

#pragma once
// FbRef: the one owning holder of a Firebird interface.
//
// Move-only. When the holder ends it gives the interface back once: dispose() for the
// disposable interfaces (IXpbBuilder, IStatus), release() for the reference-counted
// ones (IProvider, IAttachment, ITransaction, IStatement, IResultSet, IBlob, IService,
// metadata and metadata builders).
//
// Ownership trap: commit, rollback, detach, dropDatabase, close, free and cancel
// release the interface themselves when they succeed, and only then. Such calls go
// through end() or endQuietly(), which let go of the pointer exactly when the call
// succeeded; on failure the holder still owns the interface and releases it once.
//
// Header only and free of Qt: the UDR module uses it as well.

#include <firebird/Interface.h>

#include <type_traits>
#include <utility>

namespace rdr::fb {

template <class T>
class FbRef
{
    static_assert(std::is_base_of_v<Firebird::IDisposable, T> || std::is_base_of_v<Firebird::IReferenceCounted, T>,
                  "FbRef holds interfaces that are disposed of or released");

public:
    FbRef() noexcept = default;
    explicit FbRef(T *p) noexcept : m_p(p) {}
    ~FbRef() { reset(); }

    FbRef(FbRef &&other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    FbRef &operator=(FbRef &&other) noexcept
    {
        if (this != &other)
            reset(std::exchange(other.m_p, nullptr));
        return *this;
    }
    FbRef(const FbRef &) = delete;
    FbRef &operator=(const FbRef &) = delete;

    T *get() const noexcept { return m_p; }
    T *operator->() const noexcept { return m_p; }
    explicit operator bool() const noexcept { return m_p != nullptr; }

    /// Gives the held interface back (dispose or release) and holds p instead.
    void reset(T *p = nullptr) noexcept
    {
        if (T *old = std::exchange(m_p, p))
            giveBack(old);
    }

    /// Ends the interface with a call that releases it when it succeeds (commit,
    /// rollback, detach, close, free, ...). The call must throw when it fails (a
    /// ThrowStatusWrapper): the holder then keeps the interface. Nothing happens
    /// when the holder is empty.
    template <class Call>
    void end(Call &&call)
    {
        if (!m_p)
            return;
        std::forward<Call>(call)(m_p);
        m_p = nullptr; // the call released it
    }

    /// The same for cleanup paths: the call reports through status (a
    /// CheckStatusWrapper) and never throws. When it failed, the interface is
    /// released here, once.
    template <class Call>
    void endQuietly(Firebird::CheckStatusWrapper &status, Call &&call) noexcept
    {
        if (!m_p)
            return;
        status.init();
        std::forward<Call>(call)(m_p);
        if (status.getState() & Firebird::IStatus::STATE_ERRORS)
            reset();
        else
            m_p = nullptr;
    }

private:
    static void giveBack(T *p) noexcept
    {
        if constexpr (std::is_base_of_v<Firebird::IDisposable, T>)
            p->dispose();
        else
            p->release();
    }

    T *m_p = nullptr;
};

/// Takes ownership of an interface returned by a Firebird call.
template <class T>
FbRef<T> fbRef(T *p) noexcept
{
    return FbRef<T>(p);
}

} // namespace rdr::fb

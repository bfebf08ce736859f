// The one answer to "has the user asked the run to stop?", checked between items by every
// long loop of every step. It is separate from progress: reporting how far a loop has come
// never decides whether it goes on. It may be asked from any thread.
#pragma once

#include <atomic>
#include <functional>

class CStopToken {
public:
    // A token that says stop only after Request().
    CStopToken() = default;
    // A token that also says stop once `asked` answers true (a host's Stop button, Ctrl-C);
    // `asked` is called from the working threads; it may hold them only while the user is
    // asked whether to stop, never waiting for their own work.
    explicit CStopToken(std::function<bool()> asked) : m_asked(std::move(asked)) {}
    CStopToken(const CStopToken&) = delete;
    CStopToken& operator=(const CStopToken&) = delete;

    bool Requested() const
    {
        return m_requested.load(std::memory_order_relaxed) || (m_asked && m_asked());
    }
    void Request() { m_requested.store(true, std::memory_order_relaxed); }
    // A new run starts: a Request() of the run before no longer counts.
    void Reset() { m_requested.store(false, std::memory_order_relaxed); }

    // A token that never says stop: for work that a stop must not cut short (deleting the
    // unfinished package a stop leaves) and for callers that offer no stop.
    static const CStopToken& Never()
    {
        static const CStopToken never;
        return never;
    }

private:
    std::function<bool()> m_asked;
    std::atomic<bool> m_requested{false};
};

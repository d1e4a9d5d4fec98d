/*
 * Scope guard holding one function that runs at most once, either when the guard is destroyed or
 * when a move assignment replaces it; a move hands the function over and leaves the source empty.
 */
#pragma once

#include <functional>
#include <utility>

// Runs its function when destroyed, also while an exception unwinds.
class Finally
{
public:
    Finally() = default;
    explicit Finally(std::function<void()> f) : m_f(std::move(f)) {}
    Finally(Finally &&other) noexcept : m_f(std::exchange(other.m_f, nullptr)) {}
    Finally &operator=(Finally &&other) noexcept
    {
        if (this != &other) {
            run();
            m_f = std::exchange(other.m_f, nullptr);
        }
        return *this;
    }
    ~Finally() { run(); }

    Finally(const Finally &) = delete;
    Finally &operator=(const Finally &) = delete;

private:
    void run()
    {
        // The function is exchanged out before the call, so a re-entrant run() cannot run it
        // again.
        if (auto f = std::exchange(m_f, nullptr))
            f();
    }

    std::function<void()> m_f;
};

#pragma once

// Runs a coroutine to completion from a test, processing events while it waits.

#include <QCoroTask>
#include <QObject>
#include <QTest>

#include <optional>

namespace velko::test {

template<typename T>
T await(QCoro::Task<T> task, int timeoutMs = 15000)
{
    std::optional<T> result;
    QObject context;
    QCoro::connect(std::move(task), &context, [&](T value) { result = std::move(value); });
    (void)QTest::qWaitFor([&] { return result.has_value(); }, timeoutMs);
    return std::move(result).value();
}

inline void await(QCoro::Task<> task, int timeoutMs = 15000)
{
    bool done = false;
    QObject context;
    QCoro::connect(std::move(task), &context, [&] { done = true; });
    (void)QTest::qWaitFor([&] { return done; }, timeoutMs);
}

} // namespace velko::test

#pragma once

#include <QCoroTask>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <source_location>
#include <type_traits>
// The processes the tests start have no QtTest to report to.
#if __has_include(<QTest>)
#include <QTest>
#define AWAIT_HAS_QTEST 1
#endif

// Runs a task to its end in a nested event loop and hands back its value or
// rethrows its exception. QCoro 0.8's own waitFor never returns when the task
// throws, which is exactly what most client tests look at.
//
// A task that has not finished by the deadline fails the test, naming the
// awaited expression, rather than holding the run until CTest stops it.
namespace Await {

// Long enough for a web engine page under the sanitizers; far below CTest's limit.
inline constexpr int deadlineMilliseconds = 120000;

// Thrown after the failure is recorded: no test catches it, so the test
// function ends there.
struct TimedOut { };

namespace Detail {

// The caller's source line, which names what it awaited; its place when the
// source cannot be read.
inline QByteArray callerText(const std::source_location &where)
{
    QByteArray text;
    QFile source(QFile::decodeName(where.file_name()));
    if (source.open(QIODevice::ReadOnly)) {
        for (quint32 line = 1; line <= where.line() && !source.atEnd(); ++line)
            text = source.readLine();
    }
    return QByteArray(where.file_name()) + ':' + QByteArray::number(where.line()) + ": " + text.trimmed();
}

template<typename T> struct State {
    QEventLoop *loop = nullptr;
    bool done = false;
    std::exception_ptr failure;
    // Holds the value of a non-void task; unused for void.
    std::optional<std::conditional_t<std::is_void_v<T>, int, T>> value;
};

// A free function, so that the task and the state live in the coroutine's own
// frame: after a deadline it runs on, detached, without touching the stack of
// the caller that gave up on it.
template<typename T> QCoro::Task<> drive(QCoro::Task<T> task, std::shared_ptr<State<T>> state)
{
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            state->value.emplace(co_await std::move(task));
    } catch (...) {
        state->failure = std::current_exception();
    }
    state->done = true;
    if (state->loop)
        state->loop->quit();
}

} // namespace Detail

template<typename T>
T result(QCoro::Task<T> task, std::source_location where = std::source_location::current())
{
    auto state = std::make_shared<Detail::State<T>>();
    QCoro::Task<> runner = Detail::drive(std::move(task), state);
    if (!state->done) {
        QEventLoop loop;
        state->loop = &loop;
        QTimer::singleShot(deadlineMilliseconds, &loop, &QEventLoop::quit);
        loop.exec();
        state->loop = nullptr;
    }
    if (!state->done) {
        const QByteArray message = "Await::result: not finished within "
            + QByteArray::number(deadlineMilliseconds / 1000) + " s: " + Detail::callerText(where);
#ifdef AWAIT_HAS_QTEST
        QTest::qFail(message.constData(), where.file_name(), int(where.line()));
        throw TimedOut {};
#else
        std::fprintf(stderr, "%s\n", message.constData());
        std::abort();
#endif
    }
    if (state->failure)
        std::rethrow_exception(state->failure);
    if constexpr (!std::is_void_v<T>)
        return std::move(*state->value);
}

} // namespace Await

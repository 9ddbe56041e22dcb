// Linked into the test executables, and the processes they start, of
// ThreadSanitizer builds only. Qt, GLib and SQLite come from the system, built
// without the sanitizer; three things follow.

#include <QCoreApplication>
#include <QThreadPool>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <sched.h>
#include <sys/types.h>

// 1. QProcess (fake-orvo) starts its child with a vfork-style clone
// (CLONE_VM | CLONE_VFORK): the child borrows the parent's memory and thread
// state until it executes the new program. The sanitizer's own clone wrapper
// treats every clone as a fork and, in the child, marks the process as "forked
// with threads" and turns the calling thread's checks off. With shared memory
// that happens to the test process itself: it dies at its next new thread, or
// with die_after_fork=0 its main thread is silently no longer checked. Such a
// child only executes a program, so it goes to the C library untouched; every
// other clone still goes through the sanitizer.

namespace {

using Clone = int (*)(int (*)(void *), void *, int, void *, ...);

Clone cloneIn(void *library)
{
    return reinterpret_cast<Clone>(dlsym(library, "clone"));
}

} // namespace

extern "C" int clone(int (*function)(void *), void *stack, int flags, void *argument, ...) noexcept
{
    // The optional arguments are read whether or not the caller passed them,
    // as the C library's own entry does; each is used only under its flag.
    va_list rest;
    va_start(rest, argument);
    pid_t *const parentTid = va_arg(rest, pid_t *);
    void *const tls = va_arg(rest, void *);
    pid_t *const childTid = va_arg(rest, pid_t *);
    va_end(rest);

    static const Clone library = cloneIn(dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD));
    static const Clone sanitizer = cloneIn(RTLD_NEXT);
    const bool sharesMemoryUntilExec = (flags & CLONE_VM) && (flags & CLONE_VFORK);
    const Clone target = sharesMemoryUntilExec ? library : sanitizer;
    return target(function, stack, flags, argument, parentTid, tls, childTid);
}

// 2. Qt's own locks are mostly invisible to the sanitizer: QMutex is a futex,
// annotated only where Qt's headers inline it into our code, so the hand-overs
// inside Qt (posted events, QThreadPool's queue, QFutureInterface's results and
// watchers, the network thread) look unsynchronised. Of Qt's own work the
// sanitizer still sees its calls into the C library (allocation, memcpy,
// memmove, descriptors), and it reports pairs of them. A suppressions file
// cannot single those out: its patterns match any frame of any stack, and a
// Qt frame is at the bottom of every pool thread and every event delivery.
//
// So a data race is dropped here only when it lies wholly in what system
// libraries do with their own memory: each of its two accesses is made by a
// system library (the innermost frame outside the sanitizer lies under /lib or
// /usr/lib), and the memory was allocated, or the descriptor opened, by a
// system library too (a block being freed has no description left; its two
// accesses decide alone). Frames of ours further down (the code that runs the
// event loop or called the Qt function) do not keep such a report; an access
// made in our own code, or memory of ours, always does, whatever it raced with.
//
// When the sanitizer cannot name the stack of one side (its thread has ended),
// the report is dropped only if the side it can name has no frame of ours at
// all and the unnamed side ran on a thread Qt started from one of its own
// threads, which never runs our code.
//
// One pair with an access of ours is dropped as well: an atomic access of ours
// against a system library freeing that memory. That is the reference count of
// an implicitly shared Qt value (a QString of a request, say) whose last holder
// was a Qt thread: our decrement is seen, Qt's decrement to zero before its
// free is not. A plain access of ours against such a free is kept.
//
// What is dropped is counted at exit; with ORVO_KANBAN_TSAN_ALL_RACES=1 in the
// environment nothing is dropped, to look at them.

namespace __tsan {
struct ReportDesc;
bool OnReport(const ReportDesc *report, bool suppressed);
} // namespace __tsan

extern "C" {
int __tsan_get_report_data(void *report, const char **description, int *count, int *stackCount, int *mopCount,
    int *locCount, int *mutexCount, int *threadCount, int *uniqueTidCount, void **sleepTrace,
    unsigned long traceSize);
int __tsan_get_report_mop(void *report, unsigned long index, int *tid, void **address, int *size, int *write,
    int *atomic, void **trace, unsigned long traceSize);
int __tsan_get_report_thread(void *report, unsigned long index, int *tid, unsigned long *osId, int *running,
    const char **name, int *parentTid, void **trace, unsigned long traceSize);
int __tsan_get_report_loc(void *report, unsigned long index, const char **type, void **address,
    unsigned long *start, unsigned long *size, int *tid, int *fd, int *suppressable, void **trace,
    unsigned long traceSize);
}

// The filter runs inside the sanitizer's report, with its locks held: an
// access it checked there, or a libc call it intercepts (strcmp, say), could
// start a nested report and wait for those locks for ever. So none of it is
// instrumented, and it compares strings itself.
#define NOT_CHECKED __attribute__((no_sanitize("thread")))

namespace {

std::atomic<int> droppedReports { 0 };
const bool showAllRaces = std::getenv("ORVO_KANBAN_TSAN_ALL_RACES") != nullptr;

NOT_CHECKED bool startsWith(const char *text, const char *prefix)
{
    for (; *prefix; ++text, ++prefix) {
        if (*text != *prefix)
            return false;
    }
    return true;
}

NOT_CHECKED bool same(const char *a, const char *b)
{
    for (; *a && *a == *b; ++a, ++b) { }
    return *a == *b;
}

NOT_CHECKED bool contains(const char *text, const char *part)
{
    for (; *text; ++text) {
        if (startsWith(text, part))
            return true;
    }
    return false;
}

enum class Owner { Runtime, System, Ours };

NOT_CHECKED Owner ownerOf(void *pc)
{
    Dl_info info {};
    if (!dladdr(pc, &info) || !info.dli_fname)
        return Owner::Ours; // nothing to go by: keep the report
    const char *const file = info.dli_fname;
    if (contains(file, "libtsan.so"))
        return Owner::Runtime;
    if (startsWith(file, "/lib/") || startsWith(file, "/usr/lib/") || startsWith(file, "/lib64/"))
        return Owner::System;
    return Owner::Ours;
}

constexpr unsigned long traceDepth = 64;

// The innermost frame outside the sanitizer decides.
NOT_CHECKED bool innermostIsSystem(void *const (&trace)[traceDepth])
{
    for (void *pc : trace) {
        if (!pc)
            return false;
        switch (ownerOf(pc)) {
        case Owner::Runtime:
            continue;
        case Owner::System:
            return true;
        case Owner::Ours:
            return false;
        }
    }
    return false;
}

// No frame of ours at all, and at least one frame.
NOT_CHECKED bool whollySystem(void *const (&trace)[traceDepth])
{
    bool any = false;
    for (void *pc : trace) {
        if (!pc)
            break;
        const Owner owner = ownerOf(pc);
        if (owner == Owner::Ours)
            return false;
        any = any || owner == Owner::System;
    }
    return any;
}

struct Access {
    int tid = -1;
    void *address = nullptr;
    bool stackKnown = false; // the sanitizer could restore its stack
    bool whollySystem = false;
    bool bySystem = false; // the innermost frame outside the sanitizer
    bool isFree = false; // made by the sanitizer's free or operator delete
    bool isAtomic = false;
};

NOT_CHECKED bool isFreeing(void *pc)
{
    Dl_info info {};
    if (!dladdr(pc, &info) || !info.dli_sname)
        return false;
    const char *const name = info.dli_sname;
    // free, and the mangled operator delete family (_ZdlPv, _ZdaPvm, ...).
    return same(name, "free") || same(name, "__interceptor_free") || startsWith(name, "_ZdlPv")
        || startsWith(name, "_ZdaPv");
}

NOT_CHECKED Access accessOf(void *report, int index)
{
    void *trace[traceDepth] {};
    int tid = 0, size = 0, write = 0, atomic = 0;
    void *address = nullptr;
    Access access;
    if (!__tsan_get_report_mop(
            report, unsigned(index), &tid, &address, &size, &write, &atomic, trace, traceDepth))
        return access;
    access.tid = tid;
    access.address = address;
    access.stackKnown = trace[0] != nullptr;
    access.whollySystem = whollySystem(trace);
    access.bySystem = innermostIsSystem(trace);
    access.isFree = trace[0] && ownerOf(trace[0]) == Owner::Runtime && isFreeing(trace[0]);
    access.isAtomic = atomic != 0;
    return access;
}

// A thread that Qt started from a thread of its own, with no code of ours on
// the way, runs only Qt's code (the network thread's host look-ups, say).
NOT_CHECKED bool startedBySystem(void *report, int threads, int wanted)
{
    for (int i = 0; i < threads; ++i) {
        void *trace[traceDepth] {};
        int tid = 0, running = 0, parent = 0;
        unsigned long osId = 0;
        const char *name = nullptr;
        if (__tsan_get_report_thread(
                report, unsigned(i), &tid, &osId, &running, &name, &parent, trace, traceDepth)
            && tid == wanted)
            return whollySystem(trace);
    }
    return false;
}

NOT_CHECKED bool unnamedOnQtsThread(void *report, int threads, const Access &known, const Access &unnamed)
{
    return known.stackKnown && known.whollySystem && !unnamed.stackKnown
        && startedBySystem(report, threads, unnamed.tid);
}

// `accessed` stands in for a global whose start the sanitizer could not name.
NOT_CHECKED bool memoryOfSystemLibrary(void *report, int index, void *accessed)
{
    void *trace[traceDepth] {};
    const char *type = nullptr;
    void *global = nullptr;
    unsigned long start = 0, size = 0;
    int tid = 0, fd = 0, suppressable = 0;
    if (!__tsan_get_report_loc(report, unsigned(index), &type, &global, &start, &size, &tid, &fd,
            &suppressable, trace, traceDepth)
        || !type)
        return false;
    if (same(type, "heap") || same(type, "fd"))
        return innermostIsSystem(trace); // where it was allocated or opened
    if (same(type, "global"))
        return ownerOf(global ? global : accessed) == Owner::System;
    return false; // a thread's stack or TLS: not judged here
}

void reportDropped()
{
    if (const int dropped = droppedReports.load(std::memory_order_relaxed))
        std::fprintf(stderr, "ThreadSanitizer: %d races wholly inside system libraries not shown\n", dropped);
}

// Registered before any test runs, so it prints after everything else at exit.
[[maybe_unused]] const int registered = std::atexit(reportDropped);

} // namespace

NOT_CHECKED bool __tsan::OnReport(const ReportDesc *descriptor, bool suppressed)
{
    if (suppressed)
        return true;
    if (showAllRaces)
        return false;
    void *const report = const_cast<ReportDesc *>(descriptor);
    const char *description = nullptr;
    int count = 0, stacks = 0, mops = 0, locations = 0, mutexes = 0, threads = 0, tids = 0;
    void *sleep[1] {};
    if (!__tsan_get_report_data(
            report, &description, &count, &stacks, &mops, &locations, &mutexes, &threads, &tids, sleep, 1))
        return false;
    if (!description || !same(description, "data-race") || mops != 2)
        return false;
    const Access first = accessOf(report, 0);
    const Access second = accessOf(report, 1);
    const bool bothBySystem = first.bySystem && second.bySystem;
    const bool countAgainstFree = (first.isAtomic && second.bySystem && second.isFree)
        || (second.isAtomic && first.bySystem && first.isFree);
    const bool oneSideUnnamed = unnamedOnQtsThread(report, threads, first, second)
        || unnamedOnQtsThread(report, threads, second, first);
    if (!bothBySystem && !countAgainstFree && !oneSideUnnamed)
        return false;
    for (int i = 0; i < locations; ++i) {
        if (!memoryOfSystemLibrary(report, i, first.address))
            return false;
    }
    droppedReports.fetch_add(1, std::memory_order_relaxed);
    return true;
}

// 3. The sanitizer can name the earlier access of a race only from the trace
// of the thread that made it, and a finished thread's trace is gone. Pool
// threads that expire after 30 idle seconds (a long GUI test under the
// sanitizer has many) would leave races with one unnamed side, which the
// filter above must then keep; so the tests' pool threads live to the end.

namespace {

void keepPoolThreads()
{
    QThreadPool::globalInstance()->setExpiryTimeout(-1);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(keepPoolThreads)

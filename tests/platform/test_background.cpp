// The real background-work seam: the work runs on a thread of its own, its
// reports and the end reach the user-interface thread in order through the
// event loop, and nothing reaches a receiver that has gone.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "platform/seams.h"

namespace {

// Processes events until done() holds, for at most a minute.
template <class TDone>
bool ProcessUntil(TDone done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

TEST(BackgroundWork, ReportsAndTheEndArriveOnTheInterfaceThreadInOrder)
{
    QObject receiver;
    QThread* workThread = nullptr;
    std::vector<std::uint64_t> reported;
    bool reportsOnInterfaceThread = true;
    bool finished = false;
    std::size_t reportsAtEnd = 0;
    QThread* started = BackgroundWork().Start(
        &receiver,
        [&workThread](const TBackgroundSeam::TReport& report) {
            workThread = QThread::currentThread();
            for (std::uint64_t done = 1; done <= 5; ++done)
                report(done, 5);
        },
        [&](std::uint64_t done, std::uint64_t total) {
            reportsOnInterfaceThread &= QThread::currentThread() == receiver.thread();
            EXPECT_EQ(total, 5u);
            reported.push_back(done);
        },
        [&] {
            finished = true;
            reportsAtEnd = reported.size();
            EXPECT_EQ(QThread::currentThread(), receiver.thread());
        });
    ASSERT_NE(started, nullptr);
    ASSERT_TRUE(ProcessUntil([&] { return finished; }));
    EXPECT_NE(workThread, receiver.thread());
    EXPECT_TRUE(reportsOnInterfaceThread);
    EXPECT_EQ(reported, (std::vector<std::uint64_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(reportsAtEnd, 5u);
}

TEST(BackgroundWork, NothingReachesAReceiverThatHasGone)
{
    auto receiver = std::make_unique<QObject>();
    std::atomic<bool> go{false};
    bool reached = false;
    QThread* thread = BackgroundWork().Start(
        receiver.get(),
        [&go](const TBackgroundSeam::TReport& report) {
            while (!go)
                QThread::yieldCurrentThread();
            report(1, 1);
        },
        [&](std::uint64_t, std::uint64_t) { reached = true; }, [&] { reached = true; });
    go = true;
    thread->wait(); // the owner waits for the work before it goes
    receiver.reset();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(reached);
}

} // namespace

// The parallel runner: every item once, chunks in order per worker, progress
// on the calling thread, cancellation and failures.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "analysis/parallel.h"

namespace {

TEST(Parallel, EveryItemOnceForAnyThreadCountAndChunk)
{
    for (const unsigned threads : {1u, 2u, 7u})
        for (const std::uint64_t chunk : {0u, 1u, 3u, 1000u}) {
            const std::uint64_t begin = 5, end = 105;
            std::vector<std::atomic<int>> hits(end);
            std::vector<std::uint64_t> lastOfThread(threads, 0);
            std::mutex mutex;
            std::vector<std::pair<std::uint64_t, std::uint64_t>> chunks;
            TParallelControl control;
            control.Threads = threads;
            control.Chunk = chunk;
            const bool complete = RunParallel(
                begin, end, control,
                [&](unsigned thread, std::uint64_t item) {
                    ASSERT_LT(thread, threads);
                    EXPECT_GE(item, lastOfThread[thread]); // a worker's items increase
                    lastOfThread[thread] = item;
                    ++hits[item];
                },
                [&](unsigned, std::uint64_t first, std::uint64_t last) {
                    std::lock_guard lock(mutex);
                    chunks.emplace_back(first, last);
                });
            EXPECT_TRUE(complete);
            for (std::uint64_t i = 0; i < end; ++i)
                EXPECT_EQ(hits[i], i >= begin ? 1 : 0) << threads << " threads, chunk " << chunk << ", item " << i;
            std::sort(chunks.begin(), chunks.end());
            std::uint64_t expected = begin;
            for (const auto& [first, last] : chunks) {
                EXPECT_EQ(first, expected);
                EXPECT_LT(first, last);
                expected = last;
            }
            EXPECT_EQ(expected, end);
        }
}

TEST(Parallel, ThreadCountIsLimitedByTheItems)
{
    TParallelControl control;
    control.Threads = 7;
    EXPECT_EQ(ParallelThreadCount(control, 3), 3u);
    EXPECT_EQ(ParallelThreadCount(control, 0), 1u);
    EXPECT_EQ(ParallelThreadCount(control, 100), 7u);
    control.Threads = 0;
    EXPECT_GE(ParallelThreadCount(control, 100), 1u);
}

TEST(Parallel, ProgressComesOnTheCallingThreadAndEndsWithTheTotal)
{
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<std::uint64_t> reports;
    TParallelControl control;
    control.Threads = 2;
    control.ProgressInterval = std::chrono::milliseconds(1);
    control.Progress = [&](std::uint64_t done, std::uint64_t total) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        EXPECT_EQ(total, 200u);
        reports.push_back(done);
        return true;
    };
    std::atomic<std::uint64_t> sum{0};
    EXPECT_TRUE(RunParallel(0, 200, control, [&](unsigned, std::uint64_t item) {
        sum += item;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }));
    EXPECT_EQ(sum, 199u * 200 / 2);
    ASSERT_FALSE(reports.empty());
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    EXPECT_EQ(reports.back(), 200u);
}

TEST(Parallel, CancelStopsBeforeTheNextItem)
{
    std::atomic<bool> cancel{false};
    std::atomic<int> made{0};
    std::atomic<int> chunksDone{0};
    TParallelControl control;
    control.Threads = 2;
    control.Chunk = 1000;
    control.Cancel = &cancel;
    // Items of the later chunks wait for the cancel, so that no other worker
    // can finish a chunk before it.
    const bool complete = RunParallel(
        0, 100000, control,
        [&](unsigned, std::uint64_t item) {
            ++made;
            if (item == 10)
                cancel = true;
            while (item >= 1000 && !cancel)
                std::this_thread::yield();
        },
        [&](unsigned, std::uint64_t, std::uint64_t) { ++chunksDone; });
    EXPECT_FALSE(complete);
    EXPECT_LE(made, 12); // items 0 .. 10, and the one the other worker had begun
    EXPECT_EQ(chunksDone, 0);
    // Cancelled before the start: nothing runs.
    made = 0;
    EXPECT_FALSE(RunParallel(0, 10, control, [&](unsigned, std::uint64_t) { ++made; }));
    EXPECT_EQ(made, 0);
}

TEST(Parallel, ProgressReturningFalseCancels)
{
    std::atomic<bool> release{false};
    TParallelControl control;
    control.Threads = 2;
    control.ProgressInterval = std::chrono::milliseconds(1);
    int calls = 0;
    control.Progress = [&](std::uint64_t, std::uint64_t) {
        // The first report cancels; the items are let go at the second, when
        // the cancel is in force.
        if (++calls == 2)
            release = true;
        return false;
    };
    std::atomic<int> made{0};
    EXPECT_FALSE(RunParallel(0, 1000, control, [&](unsigned, std::uint64_t) {
        while (!release)
            std::this_thread::yield();
        ++made;
    }));
    EXPECT_LE(made, 2);
}

TEST(Parallel, AFailureStopsTheOthersAndComesOutOnTheCaller)
{
    TParallelControl control;
    control.Threads = 7;
    control.Chunk = 1;
    std::atomic<int> made{0};
    std::atomic<bool> thrown{false};
    // Every other item waits for the failure and then takes a while, so that
    // the others could not get far without being stopped.
    EXPECT_THROW(RunParallel(0, 100000, control,
                             [&](unsigned, std::uint64_t item) {
                                 ++made;
                                 if (item == 3) {
                                     thrown = true;
                                     throw std::runtime_error("disk full");
                                 }
                                 while (!thrown)
                                     std::this_thread::yield();
                                 std::this_thread::sleep_for(std::chrono::microseconds(100));
                             }),
                 std::runtime_error);
    EXPECT_LT(made, 1000);
}

} // namespace

// The kept team: every item once in every round, on thread numbers below its
// size, however many rounds it has run; progress on the calling thread.
TEST(WorkerTeam, EveryItemOnceInEveryRound)
{
    const std::thread::id caller = std::this_thread::get_id();
    for (const unsigned threads : {1u, 2u, 7u}) {
        TWorkerTeam team(threads);
        EXPECT_EQ(team.Threads(), threads);
        for (const std::uint64_t items : {100u, 0u, 1u, 3000u}) {
            std::vector<std::atomic<int>> hits(items);
            std::uint64_t last = 0;
            TParallelControl control;
            control.ProgressInterval = std::chrono::milliseconds(0);
            control.Progress = [&](std::uint64_t done, std::uint64_t total) {
                EXPECT_EQ(std::this_thread::get_id(), caller);
                EXPECT_EQ(total, items);
                EXPECT_GE(done, last);
                last = done;
                return true;
            };
            EXPECT_TRUE(team.Run(items, control, [&](unsigned thread, std::uint64_t item) {
                EXPECT_LT(thread, threads);
                ++hits[item];
            }));
            for (std::uint64_t i = 0; i < items; ++i)
                EXPECT_EQ(hits[i], 1) << threads << " threads, item " << i << " of " << items;
            EXPECT_EQ(last, items);
        }
    }
}

TEST(WorkerTeam, CancelAndAFailureStopTheRoundAndTheNextRoundRuns)
{
    TWorkerTeam team(3);
    std::atomic<bool> cancel{false};
    std::atomic<int> made{0};
    TParallelControl control;
    control.Cancel = &cancel;
    EXPECT_FALSE(team.Run(100000, control, [&](unsigned, std::uint64_t item) {
        ++made;
        if (item == 10)
            cancel = true;
        // The later items wait for the cancel, so that the others cannot get ahead of it.
        while (item > 10 && !cancel)
            std::this_thread::yield();
    }));
    EXPECT_LE(made, 13); // items 0 .. 10, and the ones the other two had begun
    made = 0;
    EXPECT_FALSE(team.Run(10, control, [&](unsigned, std::uint64_t) { ++made; }));
    EXPECT_EQ(made, 0);

    // Progress returning false cancels too.
    TParallelControl refused;
    refused.ProgressInterval = std::chrono::milliseconds(0);
    refused.Progress = [](std::uint64_t, std::uint64_t) { return false; };
    EXPECT_FALSE(team.Run(100000, refused,
                          [](unsigned, std::uint64_t) { std::this_thread::sleep_for(std::chrono::microseconds(10)); }));

    const TParallelControl plain;
    std::atomic<bool> thrown{false};
    made = 0;
    EXPECT_THROW(team.Run(100000, plain,
                          [&](unsigned, std::uint64_t item) {
                              ++made;
                              if (item == 3) {
                                  thrown = true;
                                  throw std::runtime_error("disk full");
                              }
                              // The later items wait for the failure and then take a while.
                              while (item > 3 && !thrown)
                                  std::this_thread::yield();
                              if (item > 3)
                                  std::this_thread::sleep_for(std::chrono::microseconds(100));
                          }),
                 std::runtime_error);
    EXPECT_LT(made, 100);
    std::atomic<std::uint64_t> sum{0};
    EXPECT_TRUE(team.Run(200, plain, [&](unsigned, std::uint64_t item) { sum += item; }));
    EXPECT_EQ(sum, 199u * 200 / 2);
}

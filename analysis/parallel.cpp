/*
 * Spreads numbered items over threads in three ways. RunParallel starts its own workers for one
 * call; they take chunks from a shared atomic counter while the calling thread waits on a
 * condition variable and calls Progress between waits. RunParallelBatches turns batches of items
 * into items of RunParallel. TWorkerTeam keeps helper threads across rounds, wakes them by bumping
 * a round counter, and lets the calling thread work as thread 0. In every case the first exception
 * is kept, a stop flag halts the rest, and Finish rethrows it only after all workers are done.
 */
#include "analysis/parallel.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

unsigned ParallelThreadCount(const TParallelControl& control, std::uint64_t items)
{
    // hardware_concurrency may report 0, so 1 is the floor; the clamp then caps at the item count,
    // e.g. 3 items on 8 cores gives 3 threads, and 0 items gives 1.
    unsigned threads = control.Threads != 0 ? control.Threads : std::thread::hardware_concurrency();
    if (threads == 0)
        threads = 1;
    return static_cast<unsigned>(std::clamp<std::uint64_t>(items, 1, threads));
}

namespace {

// The end of a round of work once every worker has stopped: the failure
// rethrown, or whether every item was done, with the last progress then.
bool Finish(const std::exception_ptr& failure, std::uint64_t done, std::uint64_t total, const TParallelControl& control)
{
    if (failure)
        std::rethrow_exception(failure);
    const bool complete = done == total;
    if (complete && control.Progress)
        control.Progress(total, total);
    return complete;
}

} // namespace

bool RunParallel(std::uint64_t begin, std::uint64_t end, const TParallelControl& control,
                 const std::function<void(unsigned thread, std::uint64_t item)>& work,
                 const std::function<void(unsigned thread, std::uint64_t first, std::uint64_t last)>& chunkDone)
{
    const std::uint64_t total = end > begin ? end - begin : 0;
    // With Chunk 0, e.g. 10000 items on 8 threads gives 10000 / 128 = 78, clamped to 64.
    const unsigned threads = ParallelThreadCount(control, total);
    // Small enough chunks to keep every thread busy to the end, large enough
    // that handing them out costs nothing next to the work.
    const std::uint64_t chunk =
        control.Chunk != 0 ? control.Chunk : std::clamp<std::uint64_t>(total / (16 * threads), 1, 64);

    std::atomic<std::uint64_t> next{begin}; // first item of the next chunk to hand out
    std::atomic<std::uint64_t> done{0};
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable finished;
    unsigned running = threads;
    std::exception_ptr failure;

    const auto stopped = [&] {
        return stop.load(std::memory_order_relaxed) ||
               (control.Cancel != nullptr && control.Cancel->load(std::memory_order_relaxed));
    };
    const auto worker = [&](unsigned thread) {
        try {
            while (!stopped()) {
                // Every worker that finds the work exhausted has still advanced the counter by a
                // chunk, so it can run far past end, even wrap.
                const std::uint64_t first = next.fetch_add(chunk, std::memory_order_relaxed);
                if (first >= end || first < begin) // the second: the counter wrapped past 2^64
                    break;
                // Compared as end - first so that first + chunk is never formed where it could
                // overflow.
                const std::uint64_t last = end - first < chunk ? end : first + chunk;
                std::uint64_t item = first;
                for (; item < last && !stopped(); ++item) {
                    work(thread, item);
                    done.fetch_add(1, std::memory_order_relaxed);
                }
                // A chunk cut short by a stop leaves item below last and gets no chunkDone.
                if (item == last && chunkDone)
                    chunkDone(thread, first, last);
            }
        } catch (...) {
            std::lock_guard lock(mutex);
            // Only the first failure is kept; later ones are dropped.
            if (!failure)
                failure = std::current_exception();
            stop.store(true, std::memory_order_relaxed);
        }
        std::lock_guard lock(mutex);
        // Decremented under the mutex so the waiting thread's predicate cannot miss the last
        // worker.
        if (--running == 0)
            finished.notify_all();
    };

    std::vector<std::thread> pool;
    pool.reserve(threads);
    try {
        for (unsigned t = 0; t < threads; ++t)
            pool.emplace_back(worker, t);
    } catch (...) {
        // No thread could be started: the ones that were finish the work.
        std::lock_guard lock(mutex);
        // Threads that never started will never decrement running. If none started, the exception
        // propagates and the function returns without waiting.
        running -= threads - static_cast<unsigned>(pool.size());
        if (pool.empty()) {
            running = 0;
            throw;
        }
    }

    {
        std::unique_lock lock(mutex);
        while (running != 0) {
            // True means every worker has finished; a timeout means it is time to report progress
            // instead.
            if (finished.wait_for(lock, control.ProgressInterval, [&] { return running == 0; }))
                break;
            if (control.Progress) {
                // Unlocked around Progress so that workers finishing meanwhile can take the mutex.
                lock.unlock();
                const bool goOn = control.Progress(done.load(std::memory_order_relaxed), total);
                lock.lock();
                if (!goOn)
                    stop.store(true, std::memory_order_relaxed);
            }
        }
    }
    for (std::thread& thread : pool)
        thread.join();
    // A cancelled run leaves done below total, so Finish returns false and skips the final
    // progress call.
    return Finish(failure, done.load(), total, control);
}

bool RunParallelBatches(std::uint64_t begin, std::uint64_t end, std::uint64_t batch, const TParallelControl& control,
                        const std::function<void(unsigned thread, std::uint64_t first, std::uint64_t last)>& work,
                        const std::function<void(unsigned thread, std::uint64_t first, std::uint64_t last)>& chunkDone)
{
    batch = std::max<std::uint64_t>(batch, 1);
    const std::uint64_t total = end > begin ? end - begin : 0;
    // Ceiling division: 10 items in batches of 4 make 3 batches.
    const std::uint64_t batches = total / batch + (total % batch != 0 ? 1 : 0);
    // Clamped to end: with 10 items and batch 4, items(3) is begin + 10, so the last batch is
    // [begin + 8, begin + 10).
    const auto items = [&](std::uint64_t b) { return begin + std::min(total, b * batch); };
    TParallelControl batched = control;
    batched.Threads = ParallelThreadCount(control, total);
    // Chunk counted in items becomes whole batches: Chunk 10 with batch 4 gives 2, and Chunk 2
    // still gives 1.
    batched.Chunk = control.Chunk != 0 ? std::max<std::uint64_t>(1, control.Chunk / batch) : 0;
    if (control.Progress)
        batched.Progress = [&](std::uint64_t done, std::uint64_t) {
            // done arrives as a batch count and is turned into items, so a partial last batch
            // counts fully.
            return control.Progress(items(done) - begin, total);
        };
    std::function<void(unsigned, std::uint64_t, std::uint64_t)> chunkItems;
    if (chunkDone)
        chunkItems = [&](unsigned thread, std::uint64_t first, std::uint64_t last) {
            chunkDone(thread, items(first), items(last));
        };
    return RunParallel(
        0, batches, batched, [&](unsigned thread, std::uint64_t b) { work(thread, items(b), items(b + 1)); },
        chunkItems);
}

TWorkerTeam::TWorkerTeam(unsigned threads)
{
    // Starts at 1 because the caller of Run is thread 0, so a team of n has n - 1 helpers.
    for (unsigned t = 1; t < std::max(threads, 1u); ++t)
        helpers_.emplace_back(&TWorkerTeam::Helper, this, t);
}

TWorkerTeam::~TWorkerTeam()
{
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex before notifying, so a helper between its predicate check and its
        // wait cannot miss it.
        quit_ = true;
    }
    start_.notify_all();
    for (std::thread& helper : helpers_)
        helper.join();
}

bool TWorkerTeam::Stopped() const
{
    return stop_.load(std::memory_order_relaxed) ||
           (control_->Cancel != nullptr && control_->Cancel->load(std::memory_order_relaxed));
}

void TWorkerTeam::Work(unsigned thread)
{
    // The calling thread (0) reports progress between its items.
    using TClock = std::chrono::steady_clock;
    // Only thread 0, the caller of Run, calls Progress, so it never runs on two threads at once.
    const TProgressFn* progress = thread == 0 && control_->Progress ? &control_->Progress : nullptr;
    TClock::time_point reported = TClock::now();
    try {
        while (!Stopped()) {
            const std::uint64_t item = next_.fetch_add(1, std::memory_order_relaxed);
            if (item >= items_)
                break;
            (*work_)(thread, item);
            done_.fetch_add(1, std::memory_order_relaxed);
            if (progress && TClock::now() - reported >= control_->ProgressInterval) {
                reported = TClock::now();
                if (!(*progress)(done_.load(std::memory_order_relaxed), items_))
                    stop_.store(true, std::memory_order_relaxed);
            }
        }
    } catch (...) {
        std::lock_guard lock(mutex_);
        if (!failure_)
            failure_ = std::current_exception();
        stop_.store(true, std::memory_order_relaxed);
    }
}

void TWorkerTeam::Helper(unsigned thread)
{
    std::uint64_t seen = 0;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            // Waits for round_ to move past the last round seen, so a helper neither repeats a
            // round nor misses a notify sent before it waited.
            start_.wait(lock, [&] { return quit_ || round_ != seen; });
            if (quit_)
                return;
            seen = round_;
        }
        Work(thread);
        std::lock_guard lock(mutex_);
        if (--busy_ == 0)
            finished_.notify_all();
    }
}

bool TWorkerTeam::Run(std::uint64_t items, const TParallelControl& control,
                      const std::function<void(unsigned thread, std::uint64_t item)>& work)
{
    {
        // The round's state is written under the mutex before round_ changes, so a woken helper
        // reads the new work and control.
        std::lock_guard lock(mutex_);
        work_ = &work;
        control_ = &control;
        items_ = items;
        next_.store(0, std::memory_order_relaxed);
        done_.store(0, std::memory_order_relaxed);
        stop_.store(false, std::memory_order_relaxed);
        failure_ = nullptr;
        // Counts helpers only, because thread 0 runs Work directly and needs no signal.
        busy_ = static_cast<unsigned>(helpers_.size());
        ++round_;
    }
    start_.notify_all();
    Work(0);
    {
        std::unique_lock lock(mutex_);
        // Helpers must be done before failure_ is read and before work and control, owned by the
        // caller, go out of scope.
        finished_.wait(lock, [&] { return busy_ == 0; });
    }
    return Finish(failure_, done_.load(), items, control);
}

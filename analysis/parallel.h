#pragma once
// Work on numbered items [begin, end) spread over threads: the piece every
// analysis of many runs is built on. Each thread works on chunks of
// consecutive items handed out in increasing order; whatever state a thread
// needs (result buffers, scratch runs) the caller keeps per thread index.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Called with the items done so far and the total; returns false to cancel.
using TProgressFn = std::function<bool(std::uint64_t done, std::uint64_t total)>;

struct TParallelControl {
    unsigned Threads = 0;    // 0: every core (std::thread::hardware_concurrency)
    std::uint64_t Chunk = 0; // items a thread takes at once; 0: chosen from the count
    // Called on the thread that called RunParallel, never on two threads at
    // once: about every ProgressInterval while the work goes on, and once at
    // the end with every item counted unless cancelled. May be empty.
    TProgressFn Progress;
    std::chrono::milliseconds ProgressInterval{50};
    // Cancels once it becomes true; may be set from any thread. May be null.
    const std::atomic<bool>* Cancel = nullptr;
};

// The number of worker threads RunParallel uses for `items` items: Threads,
// or every core, but never more than the items (and at least 1).
unsigned ParallelThreadCount(const TParallelControl& control, std::uint64_t items);

// Calls work(thread, item) once for every item of [begin, end), thread being
// the worker's index 0 .. ParallelThreadCount - 1; a worker's items come in
// increasing order. After a worker has done every item of a chunk [first,
// last) it calls chunkDone(thread, first, last) if that is given. Cancelling
// stops every worker before its next item and skips the chunkDone of the
// unfinished chunks. An exception thrown by work or chunkDone stops the other
// workers the same way and is rethrown here once all have stopped.
// Returns true when every item was done, false when cancelled.
bool RunParallel(std::uint64_t begin, std::uint64_t end, const TParallelControl& control,
                 const std::function<void(unsigned thread, std::uint64_t item)>& work,
                 const std::function<void(unsigned thread, std::uint64_t first, std::uint64_t last)>& chunkDone = {});

// The same over batches of up to `batch` consecutive items, for work that is
// cheaper done several items at once (runs in lockstep): work(thread, first,
// last) does the items [first, last), batches starting at begin + k * batch.
// Chunks are control.Chunk items rounded down to whole batches (at least
// one); chunkDone is given the items of a chunk; progress counts items.
bool RunParallelBatches(
    std::uint64_t begin, std::uint64_t end, std::uint64_t batch, const TParallelControl& control,
    const std::function<void(unsigned thread, std::uint64_t first, std::uint64_t last)>& work,
    const std::function<void(unsigned thread, std::uint64_t first, std::uint64_t last)>& chunkDone = {});

// Threads kept for many rounds of work on the same data, so that no round
// pays for starting threads and each thread finds the caches it left: the
// calling thread (thread 0) and Threads() - 1 helpers started once.
class TWorkerTeam {
public:
    explicit TWorkerTeam(unsigned threads); // at least 1
    ~TWorkerTeam();
    TWorkerTeam(const TWorkerTeam&) = delete;
    TWorkerTeam& operator=(const TWorkerTeam&) = delete;

    unsigned Threads() const { return static_cast<unsigned>(helpers_.size()) + 1; }

    // Calls work(thread, item) once for every item of [0, items), the items
    // handed out one at a time in increasing order to the calling thread and
    // the helpers. control.Cancel is looked at before each item; progress
    // comes on the calling thread between its items, about every
    // ProgressInterval, and once at the end with every item counted unless
    // cancelled (control.Threads and Chunk are not used). An exception thrown
    // by work stops the others and is rethrown here once all have stopped.
    // Returns true when every item was done, false when cancelled.
    bool Run(std::uint64_t items, const TParallelControl& control,
             const std::function<void(unsigned thread, std::uint64_t item)>& work);

private:
    void Helper(unsigned thread);
    // Takes items until there are none or the round stops.
    void Work(unsigned thread);
    bool Stopped() const;

    std::vector<std::thread> helpers_;
    std::mutex mutex_;
    std::condition_variable start_, finished_;
    std::uint64_t round_ = 0; // rounds started
    unsigned busy_ = 0;       // helpers still in the round
    bool quit_ = false;
    // The round under way.
    const std::function<void(unsigned, std::uint64_t)>* work_ = nullptr;
    const TParallelControl* control_ = nullptr;
    std::uint64_t items_ = 0;
    std::atomic<std::uint64_t> next_{0}, done_{0};
    std::atomic<bool> stop_{false};
    std::exception_ptr failure_;
};

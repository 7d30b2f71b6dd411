#pragma once
// Work on numbered items [begin, end) spread over threads: the piece every
// analysis of many runs is built on. Each thread works on chunks of
// consecutive items handed out in increasing order; whatever state a thread
// needs (result buffers, scratch runs) the caller keeps per thread index.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>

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

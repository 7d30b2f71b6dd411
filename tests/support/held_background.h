#pragma once
// Background-work double: runs the work on the calling thread, at once or
// when the test says so, and installs itself for the lifetime of the object.
#include <deque>
#include <functional>

#include "platform/seams.h"

class THeldBackground final : public TBackgroundSeam {
public:
    THeldBackground() = default;
    THeldBackground(const THeldBackground&) = delete;
    THeldBackground& operator=(const THeldBackground&) = delete;

    QThread* Start(QObject*, std::function<void(const TReport&)> work, TReport progress,
                   std::function<void()> finished) override
    {
        pending_.push_back([work = std::move(work), progress = std::move(progress), finished = std::move(finished)] {
            work(progress);
            finished();
        });
        ++Started;
        if (AtOnce)
            RunPending();
        return nullptr;
    }

    // Runs the held work, oldest first.
    void RunPending()
    {
        while (!pending_.empty()) {
            auto next = std::move(pending_.front());
            pending_.pop_front();
            next();
        }
    }
    std::size_t Pending() const { return pending_.size(); }

    // Start runs the work, its reports and finished before it returns; else
    // they wait for RunPending.
    bool AtOnce = true;
    int Started = 0;

private:
    std::deque<std::function<void()>> pending_;
    TSeamReplacement<TBackgroundSeam> installed_{*this};
};

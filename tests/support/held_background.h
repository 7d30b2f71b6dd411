#pragma once
// Background-work double: runs the work on the calling thread, at once or
// when the test says so, and installs itself for the lifetime of the object.
#include <deque>
#include <functional>

#include "app/seams.h"

class THeldBackground final : public TBackgroundSeam {
public:
    // At once: Start runs the work and its reports and finished before it returns.
    explicit THeldBackground(bool atOnce = true) : atOnce_(atOnce) { SetBackgroundWork(this); }
    ~THeldBackground() override { SetBackgroundWork(nullptr); }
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
        if (atOnce_)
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

    int Started = 0;

private:
    bool atOnce_;
    std::deque<std::function<void()>> pending_;
};

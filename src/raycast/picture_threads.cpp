// The picture's threads: each round hands the same work to the first
// `count - 1` of them and to the caller, and ends when all have returned.
#include "raycast/picture_threads.h"

// The flag is set under the mutex, so a thread about to sleep on start_ cannot miss it.
PictureThreads::~PictureThreads() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    start_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

void PictureThreads::run(int count, const std::function<void()>& work) {
    const int helpers = count - 1;
    if (helpers < 1) {
        work();
        return;
    }
    std::lock_guard round(oneRound_);
    {
        std::lock_guard lock(mutex_);
        // Threads stay for later rounds. A new one blocks on mutex_ until this round is set up.
        while (int(threads_.size()) < helpers) {
            const int index = int(threads_.size());
            threads_.emplace_back([this, index] { serve(index); });
        }
        work_ = &work;
        helpers_ = helpers;
        running_ = helpers;
        ++round_;
    }
    start_.notify_all();
    work();
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return running_ == 0; });
    work_ = nullptr;
}

void PictureThreads::serve(int index) {
    // Zero differs from round_ once a round has begun, so a thread started for a round joins that
    // round.
    unsigned long seen = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
        start_.wait(lock, [&] { return stopping_ || round_ != seen; });
        if (stopping_) return;
        seen = round_;
        // With count 3 after a round of 5, indices 2 and 3 sit out; running_ does not count them.
        if (index >= helpers_) continue;
        const std::function<void()>& work = *work_;
        lock.unlock();
        work();
        lock.lock();
        if (--running_ == 0) done_.notify_all();
    }
}

// The threads a picture's tiles are drawn on. They are started once, with
// the first picture that asks for them, and then wait for the next picture
// without using the processor: a thread started anew for every picture
// waits behind every other program's threads for its first turn, which on a
// busy machine costs milliseconds a picture. Private to the module.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class PictureThreads {
  public:
    PictureThreads() = default;
    ~PictureThreads();
    PictureThreads(const PictureThreads&) = delete;
    PictureThreads& operator=(const PictureThreads&) = delete;

    // `work` on `count` threads at once, the calling one among them, until
    // each has returned. One picture at a time: a second caller waits.
    void run(int count, const std::function<void()>& work);

  private:
    void serve(int index);

    std::mutex oneRound_, mutex_;
    std::condition_variable start_, done_;
    std::vector<std::thread> threads_;
    const std::function<void()>* work_ = nullptr;
    unsigned long round_ = 0;
    int helpers_ = 0, running_ = 0;
    bool stopping_ = false;
};

#pragma once
// A few threads of the engine running one body side by side (the covers of the thumbnail view
// come several at once, as pictures do), joined together. The front-ends start no thread of
// their own: what runs beside the window runs here.

#include <functional>
#include <system_error>
#include <thread>
#include <vector>

class WorkerGroup {
public:
    WorkerGroup() = default;
    ~WorkerGroup() { Join(); }
    WorkerGroup(const WorkerGroup&) = delete;
    WorkerGroup& operator=(const WorkerGroup&) = delete;

    // Starts up to `count` threads running `body`; returns how many could be started.
    int Start(int count, const std::function<void()>& body) {
        int started = 0;
        for (int i = 0; i < count; ++i) {
            try {
                threads_.emplace_back(body);
                ++started;
            } catch (const std::system_error&) {
                break;
            }
        }
        return started;
    }
    // Waits for every thread started.
    void Join() {
        for (std::thread& t : threads_)
            if (t.joinable()) t.join();
        threads_.clear();
    }

private:
    std::vector<std::thread> threads_;
};

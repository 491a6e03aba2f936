// A thread that answers the dialogs a Windows test's code brings up: every 20 ms it looks
// at this process's visible windows of the dialog class and hands each one it has not
// handled yet to the test's handler, which records what it shows and answers it. What the
// handler records is kept until the test takes it.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <iterator>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace wintest {

template <typename Seen>
class DialogWatcher {
public:
    // Returns false to pass a window over; it is offered again on the next round.
    using Handler = std::function<bool(HWND)>;

    explicit DialogWatcher(Handler handle) : handle_(std::move(handle)), thread_([this] { Run(); })
    {}
    ~DialogWatcher()
    {
        stop_ = true;
        thread_.join();
    }
    void Record(Seen seen)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        seen_.push_back(std::move(seen));
    }
    std::vector<Seen> Take()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::move(seen_);
    }

private:
    static BOOL CALLBACK Visit(HWND window, LPARAM p)
    {
        DialogWatcher* self = (DialogWatcher*)p;
        DWORD pid = 0;
        char cls[32] = "";
        GetWindowThreadProcessId(window, &pid);
        GetClassNameA(window, cls, sizeof cls);
        if (pid != GetCurrentProcessId() || strcmp(cls, "#32770") != 0 ||
            !IsWindowVisible(window) || self->handled_.count(window))
            return TRUE;
        if (self->handle_(window))
            self->handled_.insert(window);
        return TRUE;
    }
    void Run()
    {
        while (!stop_) {
            // A closed window's handle may come back for a new dialog.
            for (auto it = handled_.begin(); it != handled_.end();)
                it = IsWindow(*it) ? std::next(it) : handled_.erase(it);
            EnumWindows(Visit, (LPARAM)this);
            Sleep(20);
        }
    }
    Handler handle_;
    std::atomic<bool> stop_{false};
    std::set<HWND> handled_;
    std::mutex mutex_;
    std::vector<Seen> seen_;
    std::thread thread_;
};

}  // namespace wintest

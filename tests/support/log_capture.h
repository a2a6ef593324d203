#pragma once
// Captures standard output (fd 1) for the life of the object and lets a test
// read what was written so far, while other threads keep logging.
#include "console/log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

class log_capture {
public:
    log_capture()
    {
        char name[] = "/tmp/kestrune_log_XXXXXX";
        int fd = mkstemp(name);
        path_ = name;
        std::lock_guard<std::mutex> lock(console_mutex);
        std::fflush(stdout);
        saved_ = dup(1);
        dup2(fd, 1);
        close(fd);
    }
    ~log_capture()
    {
        {
            std::lock_guard<std::mutex> lock(console_mutex);
            std::fflush(stdout);
            dup2(saved_, 1);
            close(saved_);
        }
        // Assertion messages went to the capture too: show everything on failure.
        if (::testing::Test::HasFailure()) {
            const std::string all = text();
            std::fwrite(all.data(), 1, all.size(), stderr);
        }
        unlink(path_.c_str());
    }
    std::string text() const
    {
        {
            std::lock_guard<std::mutex> lock(console_mutex);
            std::fflush(stdout);
        }
        std::ifstream in(path_, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    int count(const std::string& needle) const
    {
        const std::string all = text();
        int n = 0;
        for (size_t at = all.find(needle); at != std::string::npos; at = all.find(needle, at + needle.size()))
            ++n;
        return n;
    }
    bool contains(const std::string& needle) const { return count(needle) > 0; }

private:
    std::string path_;
    int saved_ = -1;
};

// Polls cond every millisecond, at most limit_ms; true once it holds.
inline bool wait_until(const std::function<bool()>& cond, int limit_ms = 10000)
{
    for (int i = 0; i < limit_ms; ++i) {
        if (cond())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return cond();
}

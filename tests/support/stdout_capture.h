#pragma once
// Redirects standard output into a temporary file while alive, so a test can read
// the log lines that another thread prints, as they arrive.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

class stdout_capture {
public:
    stdout_capture()
    {
        std::fflush(stdout);
        char name[] = "/tmp/kestrune_stdout_XXXXXX";
        const int fd = mkstemp(name);
        path_ = name;
        saved_ = dup(STDOUT_FILENO);
        dup2(fd, STDOUT_FILENO);
        close(fd);
    }
    ~stdout_capture()
    {
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
        unlink(path_.c_str());
    }
    stdout_capture(const stdout_capture&) = delete;
    stdout_capture& operator=(const stdout_capture&) = delete;

    // Everything written so far.
    std::string text() const
    {
        std::ifstream in(path_, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }

private:
    std::string path_;
    int saved_ = -1;
};

#pragma once
// Captures everything written to standard output (fd 1) while alive, by pointing
// fd 1 at a temporary file; text() restores fd 1 and returns what was written.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

class capture_stdout {
public:
    capture_stdout()
    {
        char name[] = "/tmp/kestrune_stdout_XXXXXX";
        int fd = mkstemp(name);
        path_ = name;
        std::fflush(stdout);
        saved_ = dup(1);
        dup2(fd, 1);
        close(fd);
    }
    ~capture_stdout()
    {
        restore();
        unlink(path_.c_str());
    }
    std::string text()
    {
        restore();
        std::ifstream in(path_, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

private:
    void restore()
    {
        if (saved_ < 0)
            return;
        std::fflush(stdout);
        dup2(saved_, 1);
        close(saved_);
        saved_ = -1;
    }
    std::string path_;
    int saved_ = -1;
};

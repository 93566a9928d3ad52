#pragma once

#include <stdexcept>
#include <string>

namespace hg::names {

// An error raised inside a handler's work. Its message is code page 932 text, shown as it
// stands in the default error box.
//
// An error about a file carries the file's path apart from the words around it: a path is the
// file system's bytes (see pathtext.h), so the window shows it as it is, while what() holds the
// whole message in code page 932 with any character it lacks as "?".
class EHanagumoError : public std::runtime_error {
public:
    explicit EHanagumoError(const std::string& cp932Message) : std::runtime_error(cp932Message) {}
    EHanagumoError(std::string cp932Before, std::string path, std::string cp932After);

    bool HasPath() const noexcept { return hasPath_; }
    const std::string& Before() const noexcept { return before_; }
    const std::string& Path() const noexcept { return path_; }
    const std::string& After() const noexcept { return after_; }

private:
    bool hasPath_ = false;
    std::string before_, path_, after_;
};

} // namespace hg::names

#pragma once
// A fresh folder for one test, removed afterwards.
#include <string>

namespace testsupport {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    // Writes a file below the folder, making folders on the way.
    void Write(const std::string& name, const std::string& contents) const;

private:
    std::string path_;
};

}  // namespace testsupport

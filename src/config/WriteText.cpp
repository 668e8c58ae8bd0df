#include "config/WriteText.h"

#include "config/TextEncoding.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace shell {

void WriteText::WriteAll(const std::string& _path, const std::string& _data, bool _isUseDefault) {
    std::ofstream out(_path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + _path + ": " + std::strerror(errno));
    if (!_isUseDefault) out << TextEncoding::kUtf8Bom;
    out << _data;
    out.close();
    if (!out) throw std::runtime_error("cannot write " + _path);
}

} // namespace shell

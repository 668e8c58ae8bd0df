#include "config/WriteText.h"

#include "config/TextEncoding.h"

#include "engine/Files.h"

namespace vandra::config {

void WriteText::WriteAll(const std::string& _path, const std::string& _data, bool _isUseDefault) {
    engine::Files::WriteAtomic(_path, _isUseDefault ? _data : std::string(TextEncoding::kUtf8Bom) + _data);
}

}  // namespace vandra::config

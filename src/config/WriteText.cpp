/*
 * Hands the whole text to the engine's file writer, with the UTF-8 byte-order mark in front unless
 * isUseDefault is set.
 */
#include "config/WriteText.h"

#include "config/TextEncoding.h"

#include "engine/Files.h"

namespace vandra::config {

void WriteText::WriteAll(const std::string& path, const std::string& data, bool isUseDefault) {
    engine::Files::WriteAtomic(path, isUseDefault ? data : std::string(TextEncoding::kUtf8Bom) + data);
}

}  // namespace vandra::config

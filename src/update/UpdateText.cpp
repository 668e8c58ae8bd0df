#include "update/UpdateText.h"

#include <cctype>
#include <filesystem>
#include <system_error>

#include "engine/Files.h"

namespace shell {

std::string UpdateText::Trim(std::string_view s) {
    auto sp = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!s.empty() && sp(s.front())) s.remove_prefix(1);
    while (!s.empty() && sp(s.back())) s.remove_suffix(1);
    return std::string(s);
}

std::string UpdateText::ReadTrimmed(const std::string& path) {
    auto text = engine::Files::ReadAll(path);
    return text ? Trim(*text) : std::string();
}

bool UpdateText::IsPlainFileName(std::string_view name) {
    return !name.empty() && name.find('/') == std::string_view::npos &&
           name.find('\\') == std::string_view::npos && name.find("..") == std::string_view::npos &&
           name.find('\0') == std::string_view::npos && !(name.size() >= 2 && name[1] == ':');
}

void UpdateText::CopyAtomic(const std::string& from, const std::string& to) {
    std::string tmp = to + ".part";
    std::error_code ec;
    std::filesystem::copy_file(from, tmp, std::filesystem::copy_options::overwrite_existing, ec);
    if (!ec) std::filesystem::rename(tmp, to, ec);
    if (ec) {
        std::error_code ignored;
        std::filesystem::remove(tmp, ignored);
        throw std::system_error(ec, "copy " + from + " to " + to);
    }
}

}  // namespace shell

/*
 * Splits a text by repeatedly searching the remaining view and cutting off the piece before the
 * separator.
 */
#include "config/TextFields.h"

namespace vandra::config {

std::vector<std::string> TextFields::Split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    for (;;) {
        const size_t at = text.find(separator);
        // With no separator left, at is npos and substr takes the whole rest.
        parts.emplace_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

}  // namespace vandra::config

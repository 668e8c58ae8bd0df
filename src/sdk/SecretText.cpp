#include "sdk/SecretText.h"

#include <regex>

namespace vandra::sdk {

std::string SecretText::Mask(const std::string& secret) {
    if (secret.empty()) return "(empty)";
    size_t keep = secret.size() > 8 ? 4 : 0;  // short secrets show nothing of themselves
    return secret.substr(0, keep) + "…(" + std::to_string(secret.size()) + ")";
}

std::string SecretText::MaskTokens(const std::string& whole) {
    // A log line needs no more than the start of a huge answer.
    constexpr size_t kShown = 16384;
    const std::string json = whole.substr(0, kShown);
    const std::string tail = whole.size() > kShown ? "…(" + std::to_string(whole.size()) + " bytes)" : "";
    static const std::regex member(R"re(("[^"]*(?:token|openid|uid)[^"]*"\s*:\s*")((?:[^"\\]|\\.)*)")re", std::regex::icase);
    std::string out;
    auto begin = std::sregex_iterator(json.begin(), json.end(), member);
    size_t last = 0;
    for (auto it = begin; it != std::sregex_iterator(); ++it) {
        const auto& m = *it;
        out += json.substr(last, m.position(0) - last);
        out += m.str(1) + Mask(m.str(2)) + "\"";
        last = m.position(0) + m.length(0);
    }
    return out + json.substr(last) + tail;
}

}  // namespace vandra::sdk

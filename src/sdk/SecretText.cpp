#include "sdk/SecretText.h"

#include <string_view>

namespace vandra::sdk {
namespace {

// A log line needs no more than the start of a huge answer.
constexpr size_t kShown = 16384;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool ContainsWord(std::string_view text, std::string_view word) {
    if (word.size() > text.size()) return false;
    for (size_t at = 0; at + word.size() <= text.size(); ++at) {
        size_t k = 0;
        while (k < word.size() && Lower(text[at + k]) == word[k]) ++k;
        if (k == word.size()) return true;
    }
    return false;
}

// Keys whose string values are secrets: a token, or the user id that goes with one.
bool NamesSecret(std::string_view key) {
    return ContainsWord(key, "token") || ContainsWord(key, "openid") || ContainsWord(key, "uid");
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// A secret member found in the text: the key's opening quote, where its value starts (after
// its opening quote) and the value's closing quote.
struct Member {
    size_t begin, value, end;
};

// The member whose key opens with the quote at `quote`, if it is one: a quoted key without
// quotes inside that names a secret, optional white space, ':', optional white space, and a
// quoted value whose escapes are a backslash and any character but a line break.
bool MemberAt(std::string_view text, size_t quote, size_t keyEnd, Member& m) {
    if (!NamesSecret(text.substr(quote + 1, keyEnd - quote - 1))) return false;
    size_t at = keyEnd + 1;
    while (at < text.size() && IsSpace(text[at])) ++at;
    if (at >= text.size() || text[at] != ':') return false;
    ++at;
    while (at < text.size() && IsSpace(text[at])) ++at;
    if (at >= text.size() || text[at] != '"') return false;
    const size_t value = ++at;
    while (at < text.size() && text[at] != '"') {
        if (text[at] != '\\') {
            ++at;
            continue;
        }
        if (at + 1 >= text.size() || text[at + 1] == '\n' || text[at + 1] == '\r') return false;
        at += 2;
    }
    if (at >= text.size()) return false;
    m = {quote, value, at};
    return true;
}

}  // namespace

std::string SecretText::Mask(const std::string& secret) {
    if (secret.empty()) return "(empty)";
    // Nine characters "abcdefghi" give "abcd…(9)", while eight give just "…(8)".
    size_t keep = secret.size() > 8 ? 4 : 0;  // short secrets show nothing of themselves
    return secret.substr(0, keep) + "…(" + std::to_string(secret.size()) + ")";
}

// One pass from left to right, every character looked at a bounded number of times: a
// failed member leaves nothing to look at again, since its value holds no bare quote.
std::string SecretText::MaskTokens(const std::string& whole) {
    const std::string_view text(whole);
    std::string out;
    size_t copied = 0;  // text before this is in `out`
    size_t quote = text.find('"');
    while (quote != std::string_view::npos && quote < kShown) {
        const size_t keyEnd = text.find('"', quote + 1);
        if (keyEnd == std::string_view::npos) break;
        Member m{};
        if (!MemberAt(text, quote, keyEnd, m)) {
            quote = keyEnd;  // that quote may open the next key
            continue;
        }
        // A member that starts in the shown part is masked whole, even where it runs past it.
        out.append(text.substr(copied, m.value - copied));
        out += Mask(std::string(text.substr(m.value, m.end - m.value)));
        out += '"';
        copied = m.end + 1;
        quote = text.find('"', copied);
    }
    if (copied < kShown) out.append(text.substr(copied, kShown - copied));
    if (whole.size() > kShown) out += "…(" + std::to_string(whole.size()) + " bytes)";
    return out;
}

}  // namespace vandra::sdk

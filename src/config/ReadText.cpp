#include "config/ReadText.h"

#include "config/NumberText.h"
#include "config/TextEncoding.h"
#include "config/TextFields.h"

#include "engine/Files.h"

#include <stdexcept>

namespace vandra::config {

namespace {

// Line reading as a text reader does it: "\n", "\r" and "\r\n" end a line;
// a final terminator does not start another line.
void appendLines(const std::string& text, std::vector<std::string>& lines) {
    size_t start = 0, i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == '\n' || c == '\r') {
            lines.push_back(text.substr(start, i - start));
            // "\r\n" is skipped as one terminator: "a\r\n\nb" gives "a", an empty line and "b".
            i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
            start = i;
        } else {
            ++i;
        }
    }
    // Text after the last terminator is still a line; for "a\n" start is already at the end and
    // nothing is added.
    if (start < text.size()) lines.push_back(text.substr(start));
}

template <typename T, typename Parse>
std::optional<std::vector<T>> parseArray(const std::string* f, Parse parse) {
    // A missing field and an empty one both give no array. Items are parsed one by one, so with
    // IntParse "1,x,3" becomes 1, -1, 3.
    if (!f || f->empty()) return std::nullopt;
    std::vector<T> out;
    for (const auto& item : TextFields::Split(*f, ',')) out.push_back(parse(item));
    return out;
}

}  // namespace

void ReadText::addRecord(std::vector<std::string> fields) {
    // Copied because fields is moved from in the next statement while the error message still
    // needs the key. The record must have at least one field.
    const std::string key = fields[0];
    if (!configList.emplace(key, std::move(fields)).second)
        throw std::invalid_argument("An item with the same key has already been added. Key: " + key);
}

bool ReadText::Load(const std::string& path) {
    if (!engine::Files::IsFile(path)) return false;
    const std::optional<std::string> bytes = engine::Files::ReadAll(path);
    if (!bytes) throw std::runtime_error("cannot read " + path);
    appendLines(TextEncoding::DecodeWithBom(*bytes), readTextList);
    for (const auto& line : readTextList) {
        auto fields = TextFields::Split(line, '#');
        if (fields.size() >= 2) addRecord(std::move(fields));
    }
    return true;
}

bool ReadText::LoadText(const std::string& textAsset) {
    for (const auto& line : TextFields::Split(textAsset, '\n')) addRecord(TextFields::Split(line, '#'));
    return true;
}

const std::string* ReadText::field(const std::string& id, int index) const {
    auto it = configList.find(id);
    if (it == configList.end() || index < 0 || static_cast<size_t>(index) >= it->second.size()) return nullptr;
    return &it->second[static_cast<size_t>(index)];
}

std::string ReadText::ReadString(const std::string& id, int index) const {
    const std::string* f = field(id, index);
    return f ? *f : std::string();
}

std::optional<std::vector<std::string>> ReadText::ReadStringArray(const std::string& id, int index) const {
    return parseArray<std::string>(field(id, index), [](const std::string& s) { return s; });
}

int ReadText::ReadInt(const std::string& id, int index) const {
    const std::string* f = field(id, index);
    return f ? IntParse(*f) : -1;
}

std::optional<std::vector<int>> ReadText::ReadIntArray(const std::string& id, int index) const {
    return parseArray<int>(field(id, index), IntParse);
}

float ReadText::ReadFloat(const std::string& id, int index) const {
    const std::string* f = field(id, index);
    return f ? FloatParse(*f) : -1.0f;
}

std::optional<std::vector<float>> ReadText::ReadFloatArray(const std::string& id, int index) const {
    return parseArray<float>(field(id, index), FloatParse);
}

int ReadText::IntParse(const std::string& value) { return NumberText::ParseInt(value).value_or(-1); }

float ReadText::FloatParse(const std::string& value) { return NumberText::ParseFloat(value).value_or(-1.0f); }

std::string ReadText::ReadLineAll() const {
    std::string out;
    for (size_t i = 0; i < readTextList.size(); ++i) {
        // Lines are joined with "\r\n" whatever ended them in the file, with none after the last.
        if (i) out += "\r\n";
        out += readTextList[i];
    }
    return out;
}

std::string ReadText::ReadTargetLine(const std::string& targetText) const {
    for (const auto& line : readTextList)
        if (line.find(targetText) != std::string::npos) return line;
    return std::string();
}

}  // namespace vandra::config

#pragma once
// Line-based configuration tables: each line is a record of "#"-separated
// fields whose first field is the record's key; fields may hold
// ","-separated arrays. Typed lookups never fail; they return -1, the empty
// string or no array.
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vandra::config {

class ReadText {
public:
    // Raw lines read by Load, in file order, without terminators. Load appends.
    std::vector<std::string> readTextList;
    // Record key -> all fields of the record (the key itself at index 0).
    std::map<std::string, std::vector<std::string>> configList;

    // False when the file does not exist. Otherwise appends the file's lines
    // to readTextList and parses all of readTextList (earlier loads included)
    // into configList. Lines split at "\n", "\r" or "\r\n"; lines without "#"
    // are skipped. A repeated key throws std::invalid_argument; the records
    // added before it stay.
    bool Load(const std::string& path);
    // Parses the text into configList only. Splits at "\n" alone, and every
    // line becomes a record (an empty line the record with the empty key).
    bool LoadText(const std::string& textAsset);

    std::string ReadString(const std::string& id, int index) const;
    std::optional<std::vector<std::string>> ReadStringArray(const std::string& id, int index) const;
    int ReadInt(const std::string& id, int index) const;
    std::optional<std::vector<int>> ReadIntArray(const std::string& id, int index) const;
    float ReadFloat(const std::string& id, int index) const;
    std::optional<std::vector<float>> ReadFloatArray(const std::string& id, int index) const;

    // Strict decimal parses: optional sign, digits (and for floats one point
    // and an exponent); nothing else, no surrounding spaces. -1 otherwise.
    static int IntParse(const std::string& value);
    static float FloatParse(const std::string& value);

    std::string ReadLineAll() const;
    std::string ReadTargetLine(const std::string& targetText) const;
    const std::vector<std::string>& ReadLineList() const { return readTextList; }
    const std::map<std::string, std::vector<std::string>>& config() const { return configList; }

private:
    void addRecord(std::vector<std::string> fields);
    const std::string* field(const std::string& id, int index) const;
};

}  // namespace vandra::config

// Costs of the configuration readers and the local text cipher, each against a baseline
// that does the same raw work without the reader's bookkeeping (ratios printed at the end).
#include "config/Base64.h"
#include "config/ReadText.h"
#include "config/ReadXmlFile.h"
#include "config/TextCipher.h"
#include "config/TextEncoding.h"
#include "config/XmlDocument.h"

#include <benchmark/benchmark.h>
#include "support/RatioReporter.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kRecords = 5000;
// The last element is Node499, which BM_ReadXmlLoadXml looks up by name, so a smaller count needs
// a new name there.
constexpr int kNodes = 500;

const std::string& tableText() {
    static const std::string text = [] {
        std::string t;
        // Each line is a key and four more fields split by '#'. Record 42 reads item42, 名字42, the
        // list 1,2,3, then 4.5 and 42.
        for (int i = 0; i < kRecords; ++i)
            t += "item" + std::to_string(i) + "#名字" + std::to_string(i) + "#1,2,3#4.5#" + std::to_string(i) + "\n";
        // Drops the final newline; with it, the splitting loop in BM_BaselineSplitFields would add
        // a row for an empty last line.
        t.pop_back();
        return t;
    }();
    return text;
}

const std::string& xmlText() {
    static const std::string text = [] {
        std::string t = "<?xml version=\"1.0\" encoding=\"utf-8\"?><root>";
        // Child e of node i holds the list "i*e,7". For Node499 and E4 that is 1996,7, the array
        // BM_ReadXmlLoadXml reads.
        for (int i = 0; i < kNodes; ++i) {
            t += "<Node" + std::to_string(i) + ">";
            for (int e = 0; e < 5; ++e)
                t += "<E" + std::to_string(e) + ">" + std::to_string(i * e) + ",7</E" + std::to_string(e) + ">";
            t += "</Node" + std::to_string(i) + ">";
        }
        return t + "</root>";
    }();
    return text;
}

void BM_ReadTextLoadText(benchmark::State& state) {
    for (auto _ : state) {
        vandra::config::ReadText t;
        t.LoadText(tableText());
        // Looks up a single record, so nearly all the measured time is loading. Index 4 is the
        // last field when the key counts as 0.
        benchmark::DoNotOptimize(t.ReadInt("item42", 4));
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_ReadTextLoadText)->Unit(benchmark::kMillisecond);

// The same lines split into fields, kept in a plain vector.
void BM_BaselineSplitFields(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<std::vector<std::string>> rows;
        const std::string& s = tableText();
        size_t start = 0;
        // The last line has no newline, so end becomes s.size() and start then moves one past it,
        // which ends the loop.
        while (start <= s.size()) {
            size_t end = s.find('\n', start);
            if (end == std::string::npos) end = s.size();
            std::vector<std::string> fields;
            size_t f = start;
            // Stops at the first '#' that lies beyond this line. When none is left, find returns
            // npos, the largest size_t, which also fails the test. For "a#b" it stores "a" and
            // leaves f at 2.
            for (size_t hash; (hash = s.find('#', f)) < end; f = hash + 1) fields.push_back(s.substr(f, hash - f));
            // No '#' follows the last field, so it is added here; a line without '#' becomes one
            // field.
            fields.push_back(s.substr(f, end - f));
            rows.push_back(std::move(fields));
            start = end + 1;
        }
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_BaselineSplitFields)->Unit(benchmark::kMillisecond);

void BM_ReadXmlLoadXml(benchmark::State& state) {
    for (auto _ : state) {
        // The test document is plain XML, so the cryptography object is built from nullopt.
        vandra::config::ReadXmlFile r(vandra::config::XmlCryptography{std::nullopt});
        r.LoadXml(xmlText());
        benchmark::DoNotOptimize(r.ReadIntArray("Node499", "E4"));
    }
}
BENCHMARK(BM_ReadXmlLoadXml)->Unit(benchmark::kMillisecond);

// libxml2's parse alone.
void BM_BaselineXmlParse(benchmark::State& state) {
    for (auto _ : state) {
        vandra::config::XmlDocument doc = vandra::config::XmlDocument::Parse(xmlText());
        benchmark::DoNotOptimize(doc.Root());
    }
}
BENCHMARK(BM_BaselineXmlParse)->Unit(benchmark::kMillisecond);

// Mixes Chinese and ASCII so that the conversions handle both: the four Chinese characters take 12
// bytes in UTF-8 and 8 in UTF-16, while each ASCII character grows from one byte to two.
const std::string kText = "玩家存档 slot=3 gold=123456 level=42";

void BM_TextCipherRoundTrip(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(
            vandra::config::TextCipher::Decrypt("1234", vandra::config::TextCipher::Encrypt("1234", kText)));
}
BENCHMARK(BM_TextCipherRoundTrip)->Unit(benchmark::kMicrosecond);

// The text conversions and Base64 of a round trip, without the cipher.
void BM_BaselineEncodingRoundTrip(benchmark::State& state) {
    for (auto _ : state) {
        std::string b64 = vandra::config::Base64::Encode(
            vandra::config::TextEncoding::Utf16LeBytes(vandra::config::TextEncoding::Utf8ToUtf16(kText)));
        // Undoes the steps above in reverse: Base64 to bytes, bytes to UTF-16, UTF-16 to UTF-8.
        benchmark::DoNotOptimize(vandra::config::TextEncoding::Utf16ToUtf8(
            vandra::config::TextEncoding::FromUtf16LeBytes(vandra::config::Base64::Decode(b64))));
    }
}
BENCHMARK(BM_BaselineEncodingRoundTrip)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchsupport::RatioReporter reporter;
    benchsupport::RunAll(argc, argv, reporter);
    // The strings must equal the registered function names, since the reporter finds the times by
    // name.
    const std::pair<const char*, const char*> pairs[] = {
        {"BM_ReadTextLoadText", "BM_BaselineSplitFields"},
        {"BM_ReadXmlLoadXml", "BM_BaselineXmlParse"},
        {"BM_TextCipherRoundTrip", "BM_BaselineEncodingRoundTrip"},
    };
    // A pair prints only if its ratio is above zero.
    for (auto [name, base] : pairs)
        if (double r = reporter.Ratio(name, base); r > 0) std::printf("%s: %.2fx %s\n", name, r, base);
    benchmark::Shutdown();
    return 0;
}

#pragma once
// Conversions between the encodings the configuration files and the local
// text cipher meet: UTF-8 (our strings), UTF-16 (cipher input, character
// checks) and text files that announce their encoding with a byte-order mark.
#include <string>
#include <string_view>

namespace vandra::config {

class TextEncoding {
public:
    // Ill-formed sequences become U+FFFD, one per maximal bad sequence.
    static std::u16string Utf8ToUtf16(std::string_view utf8);
    // Unpaired surrogates become U+FFFD.
    static std::string Utf16ToUtf8(std::u16string_view utf16);

    static std::string Utf16LeBytes(std::u16string_view utf16);
    // An odd trailing byte becomes U+FFFD.
    static std::u16string FromUtf16LeBytes(std::string_view bytes);

    // Decodes the bytes of a text file to UTF-8: a byte-order mark selects
    // UTF-8, UTF-16 LE/BE or UTF-32 LE/BE (and is dropped); without one the
    // bytes are read as UTF-8. Ill-formed input becomes U+FFFD.
    static std::string DecodeWithBom(std::string_view bytes);

    static const std::string_view kUtf8Bom;
};

}  // namespace vandra::config

// xmlcrypt: encrypts or decrypts one element of an XML settings file with
// the XML key, as the shell does, so game teams can prepare encrypted
// settings. The key never appears on the command line or in any output.
#include "config/XmlCryptography.h"
#include "config/XmlDocument.h"

#include "engine/Files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/stat.h>

namespace {

const char* kUsage =
    "usage: xmlcrypt encrypt [--key FILE] [--element NAME] [-o OUT] IN\n"
    "       xmlcrypt decrypt [--key FILE] [-o OUT] IN\n"
    "\n"
    "  encrypt  replaces the first element NAME (default \"root\") by a W3C XML\n"
    "           Encryption EncryptedData element (AES-CBC, key size 16/24/32 bytes)\n"
    "  decrypt  replaces the first EncryptedData element by the element it holds\n"
    "\n"
    "  --key FILE  the XML key: a file of exactly 16, 24 or 32 bytes (one trailing\n"
    "              newline is ignored); without it the key is read from the\n"
    "              environment variable VANDRA_XML_KEY\n"
    "  -o OUT      write the result to OUT (replaced only when complete);\n"
    "              default: standard output\n";

// Returns 2 so that main can hand it straight back as the exit status: 2 means a bad command line,
// 1 a failure while working. An empty problem prints the usage text alone. Everything goes to
// standard error, because standard output may be carrying the resulting XML.
int usage(const std::string& problem) {
    if (!problem.empty()) std::cerr << "xmlcrypt: " << problem << "\n";
    std::cerr << kUsage;
    return 2;
}

bool validSize(size_t n) { return n == 16 || n == 24 || n == 32; }

// Returns the raw key bytes or throws, so a caller never gets a key of another length. Messages
// name the path and the byte count, never the content.
std::string readKeyFile(const std::string& path) {
    // Cleared first so that a nonzero value after a failed read comes from that read and not from
    // an earlier call.
    errno = 0;
    std::optional<std::string> read = vandra::engine::Files::ReadAll(path);
    // A folder is refused without an errno.
    if (!read)
        throw std::runtime_error("cannot read the key file " + path + ": " +
                                 (errno ? std::strerror(errno) : "not a file"));
    std::string key = std::move(*read);
    // The newline is dropped only when the size is wrong as it stands, since a binary key may
    // itself end in that byte: 16 bytes ending in a newline stay whole, while 17 become 16. A CRLF
    // ending counts as one newline, so 34 bytes become 32. If trimming gives no valid size, the
    // key stays untouched and the error below reports the file's real size.
    if (!validSize(key.size()) && key.size() > 1 && key.back() == '\n') {
        std::string trimmed = key.substr(0, key.size() - 1);
        if (!trimmed.empty() && trimmed.back() == '\r') trimmed.pop_back();
        if (validSize(trimmed.size())) key = trimmed;
    }
    if (!validSize(key.size()))
        throw std::runtime_error("the key file " + path + " holds " + std::to_string(key.size()) +
                                 " bytes; an XML key is 16, 24 or 32 bytes");
    struct stat st {};
    // The mask 077 covers all group and other permission bits, so 0640 warns and 0600 does not. It
    // is only a warning: the key is still used, and a failed stat is passed over.
    if (::stat(path.c_str(), &st) == 0 && (st.st_mode & 077))
        std::cerr << "xmlcrypt: warning: the key file " << path << " is readable by other users (chmod 600 it)\n";
    return key;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage("");
    // Help asked for anywhere is an answer, not a usage error.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
            std::cout << kUsage;
            return 0;
        }
    const std::string command = argv[1];
    if (command != "encrypt" && command != "decrypt") return usage("unknown command '" + command + "'");

    std::optional<std::string> keyFile, output, input;
    std::string element = "root";
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        // Takes the argument after the option and moves i onto it, so the loop does not read it
        // again as an option or input. The value may therefore begin with a dash. An option given
        // twice keeps its last value.
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc) return std::nullopt;
            return std::string(argv[++i]);
        };
        if (arg == "--key" || arg == "--element" || arg == "-o") {
            auto v = value();
            if (!v) return usage(arg + " needs a value");
            if (arg == "--key")
                keyFile = v;
            else if (arg == "--element")
                element = *v;
            else
                output = v;
        } else if (!arg.empty() && arg[0] == '-') {
            return usage("unknown option '" + arg + "'");
        } else if (input) {
            return usage("only one input file");
        } else {
            input = arg;
        }
    }
    if (!input) return usage("no input file");
    if (command == "decrypt" && element != "root") return usage("--element is for encrypt");
    if (element.empty()) return usage("--element needs a name");

    try {
        std::string key;
        // A key file wins over the environment, which is then not looked at. An empty variable
        // counts as unset. Its value gets no newline trimming, and as an environment string it
        // cannot hold a zero byte; such a key needs a file.
        if (keyFile) {
            key = readKeyFile(*keyFile);
        } else if (const char* env = std::getenv("VANDRA_XML_KEY"); env && *env) {
            key = env;
            if (!validSize(key.size()))
                throw std::runtime_error("VANDRA_XML_KEY holds " + std::to_string(key.size()) +
                                         " bytes; an XML key is 16, 24 or 32 bytes");
        } else {
            return usage("no key: give --key FILE or set VANDRA_XML_KEY");
        }

        vandra::config::XmlDocument doc = vandra::config::XmlDocument::ParseFile(*input);
        vandra::config::XmlCryptography crypto(std::move(key));
        if (command == "encrypt")
            crypto.Encrypt(doc.get(), element);
        else
            crypto.Decrypt(doc.get());

        // Reached only once the whole document has been parsed and converted, so an earlier
        // failure leaves OUT untouched and prints no partial XML.
        if (output)
            doc.Save(*output);
        else
            std::cout << doc.ToString();
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "xmlcrypt: " << e.what() << "\n";
        return 1;
    }
}

// uipack: checks a UI package folder (its description and the images it names) and packs it
// into one resource bundle that the shell's PackageManager adds with AddPackage.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/archive/UpkWriter.h"
#include "ui/UIPackage.h"

namespace fs = std::filesystem;

namespace {

const char* kUsage =
    "usage: uipack check [--with FOLDER]... FOLDER\n"
    "       uipack pack [--with FOLDER]... FOLDER OUT\n"
    "\n"
    "  FOLDER holds the package description FOLDER/<name>.json (or its only .json file)\n"
    "         and the image and font files it names\n"
    "  check  reads the description and reports the first problem, naming the package and\n"
    "         the item (unknown kinds, unknown properties with the nearest known one,\n"
    "         missing fields, wrong types, missing images, pictures that cannot be decoded,\n"
    "         duplicate names, components that contain each other)\n"
    "  pack   checks, then writes the bundle OUT (replaced only when complete): the\n"
    "         description as a \"uipackage\" asset and the images beside it\n"
    "  --with FOLDER  another package that this one refers to with \"ui://\" addresses\n";

// An empty problem prints the usage alone, as when the program is run without arguments. Returns
// 2, while a package that fails returns 1 from main.
int Usage(const std::string& problem) {
    if (!problem.empty()) std::cerr << "uipack: " << problem << "\n";
    std::cerr << kUsage;
    return 2;
}

std::string ReadText(const fs::path& p) {
    // Binary mode keeps the bytes as they are in the file.
    std::ifstream in(p, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + p.string());
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

fs::path DescriptionOf(const fs::path& folder) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) throw std::runtime_error("no package folder " + folder.string());
    // For a folder named hud this is hud/hud.json. It wins even when other .json files lie beside
    // it.
    fs::path named = folder / (folder.filename().string() + ".json");
    if (fs::is_regular_file(named, ec)) return named;
    std::vector<fs::path> found;
    for (auto& e : fs::directory_iterator(folder))
        if (e.is_regular_file() && e.path().extension() == ".json") found.push_back(e.path());
    // The fallback needs exactly one candidate. With none or several the choice would be a guess,
    // so both end in the error below.
    if (found.size() == 1) return found[0];
    throw std::runtime_error("no package description in " + folder.string() + " (expected " +
                             named.filename().string() + ")");
}

vandra::ui::UIPackage::FileReader ReaderFor(const fs::path& folder, std::set<std::string>* used) {
    // The folder is captured by value, so the reader can outlive the argument. used is only a
    // pointer: the set must live as long as the reader is called, and null turns recording off.
    return [folder, used](const std::string& rel) -> std::optional<std::vector<uint8_t>> {
        std::ifstream in(folder / rel, std::ios::binary);
        std::error_code ec;
        // Opening a directory as a stream can succeed on some systems, so the regular-file test is
        // needed too. A missing file is reported as no value, not as an exception.
        if (!in || !fs::is_regular_file(folder / rel, ec)) return std::nullopt;
        // Recorded only once the file has been opened; as a set, it lists a file read twice only
        // once.
        if (used) used->insert(rel);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return Usage("");
    if (args[0] == "--help" || args[0] == "-h") {
        std::cout << kUsage;
        return 0;
    }
    std::string command = args[0];
    if (command != "check" && command != "pack") return Usage("unknown command " + command);
    std::vector<std::string> with, positional;
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--with") {
            // The word after --with is taken as a folder whatever it looks like, because it is
            // consumed before the option test below can see it.
            if (i + 1 >= args.size()) return Usage("--with needs a folder");
            with.push_back(args[++i]);
        } else if (args[i].rfind("--", 0) == 0) {
            return Usage("unknown option " + args[i]);
        } else {
            positional.push_back(args[i]);
        }
    }
    // check takes the folder alone; pack takes the folder and the output file.
    if (positional.size() != (command == "check" ? 1u : 2u)) return Usage("wrong number of arguments");

    vandra::engine::Log::SetConsoleEnabled(false);
    vandra::engine::Runtime runtime;
    try {
        // The referred packages are added before the check, so that references to them can be
        // looked up. Their readers record nothing, so their files stay out of this bundle.
        for (auto& w : with) {
            fs::path desc = DescriptionOf(w);
            vandra::ui::UIPackage::AddPackage(ReadText(desc), ReaderFor(fs::path(w), nullptr), desc.string());
        }
        fs::path folder = positional[0];
        fs::path desc = DescriptionOf(folder);
        std::string description = ReadText(desc);
        std::set<std::string> used;
        // The check reads files through the reader, and used collects them as it goes. That set
        // decides what is packed, so files the check does not read are left out.
        vandra::ui::UIPackage::Check(description, ReaderFor(folder, &used), desc.string());
        // The name comes from the description, not from the folder; a missing or non-text name
        // throws and is reported below.
        std::string name = nlohmann::json::parse(description).at("name").get<std::string>();
        if (command == "check") {
            std::cout << "uipack: package \"" << name << "\" is fine (" << used.size() << " files)\n";
            return 0;
        }
        // The bundle holds the description under <name>/ and the images beside it.
        fs::path out = positional[1];
        std::vector<vandra::engine::archive::UpkWriter::Source> sources;
        // For the name hud this is hud/hud.json, whatever the description file was called in the
        // source folder.
        std::string descEntry = name + "/" + name + ".json";
        // The doubled braces around the asset make an array holding one object.
        nlohmann::json index = {{"name", out.filename().string()},
                                {"assets", {{{"name", name}, {"type", "uipackage"}, {"path", descEntry}}}}};
        // The process id keeps two runs at the same time apart. Removing the folder first clears
        // what an earlier process with the same id may have left.
        fs::path stage = fs::temp_directory_path() / ("uipack-" + std::to_string(::getpid()));
        fs::remove_all(stage);
        fs::create_directories(stage / name);
        // Removes the staging folder on normal return and when an exception unwinds. The error
        // code overload keeps the destructor from throwing.
        struct Cleanup {
            fs::path p;
            ~Cleanup() {
                std::error_code ec;
                fs::remove_all(p, ec);
            }
        } cleanup{stage};
        // The unnamed stream is closed at the end of this statement, so the index is on disk
        // before Pack reads the folder.
        std::ofstream(stage / "bundle.json", std::ios::binary) << index.dump(2);
        fs::copy_file(desc, stage / descEntry);
        for (auto& rel : used) {
            // Files may sit in subfolders, such as img/a.png, and copy_file does not create them.
            fs::create_directories((stage / name / rel).parent_path());
            fs::copy_file(folder / rel, stage / name / rel);
        }
        // A bare file name has no parent, and nothing needs creating then.
        if (out.has_parent_path()) fs::create_directories(out.parent_path());
        vandra::engine::archive::UpkWriter::Pack(stage, out);
        std::cout << "uipack: wrote " << out.string() << " (package \"" << name << "\", " << used.size() << " files)\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "uipack: " << e.what() << "\n";
        return 1;
    }
}

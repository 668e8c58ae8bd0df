/*
 * Takes font files held in memory, checks them with FreeType and registers them with fontconfig,
 * so they can be found by family name like installed fonts. Adding runs the probe first, then,
 * under one lock, looks the bytes up in a process-wide record, writes new ones to a private folder
 * and hands that file to fontconfig. A counter goes up after each successful registration, while
 * lookups by family ask fontconfig directly.
 */
#include "render/FontRegistry.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <fontconfig/fcfreetype.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

namespace vandra::render {
namespace {

std::atomic<uint64_t> g_generation{0};

// The files added so far, by content, and the private folder that holds them (removed when
// the process ends; fontconfig reads the files again whenever it opens the fonts).
struct Added {
    // Guards the members below; Add holds it from the lookup to the insertion, so two threads
    // bringing the same bytes cannot both register them.
    std::mutex mutex;
    std::map<std::pair<size_t, uint64_t>, std::string> families;  // (size, hash) -> family
    std::filesystem::path folder;
    int files = 0;
    ~Added() {
        // The error_code overload keeps a failed removal from throwing out of a destructor.
        std::error_code ec;
        if (!folder.empty()) std::filesystem::remove_all(folder, ec);
    }
};
Added& AddedFonts() {
    static Added added;
    return added;
}

uint64_t Fnv1a(std::span<const uint8_t> bytes) {
    uint64_t h = 1469598103934665603ull;
    for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
    return h;
}

}  // namespace

// Returns the family name without registering anything. `error` may be null and is written only on
// failure.
std::optional<std::string> FontRegistry::Probe(std::span<const uint8_t> bytes, std::string* error) {
    auto fail = [&](std::string why) -> std::optional<std::string> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    if (bytes.size() > kMaxFontBytes)
        return fail(std::to_string(bytes.size()) + " bytes is more than a font may have (" +
                    std::to_string(kMaxFontBytes) + ")");
    if (bytes.size() < 12) return fail("not a TrueType or OpenType font");
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library)) return fail("FreeType could not start");
    FT_Face face = nullptr;
    std::optional<std::string> family;
    // Stands unless a later step finds a more exact reason, so it also covers a face that
    // fontconfig cannot describe.
    std::string why = "not a TrueType or OpenType font";
    if (FT_New_Memory_Face(library, bytes.data(), FT_Long(bytes.size()), 0, &face) == 0) {
        if (!FT_IS_SCALABLE(face)) {
            why = "not an outline font";
        } else if (FcPattern* pattern = FcFreeTypeQueryFace(face, reinterpret_cast<const FcChar8*>(""), 0, nullptr)) {
            FcChar8* name = nullptr;
            // The name belongs to the pattern, so it is copied into `family` before the pattern is
            // destroyed.
            if (FcPatternGetString(pattern, FC_FAMILY, 0, &name) == FcResultMatch && name && *name)
                family = reinterpret_cast<const char*>(name);
            else
                why = "the font has no family name";
            FcPatternDestroy(pattern);
        }
        // FreeType reads from `bytes` without copying them, so they must stay alive until here;
        // the face goes before its library.
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    if (!family) return fail(why);
    return family;
}

std::optional<std::string> FontRegistry::Add(std::span<const uint8_t> bytes, std::string* error) {
    std::optional<std::string> family = Probe(bytes, error);
    if (!family) return family;
    Added& added = AddedFonts();
    std::lock_guard<std::mutex> lock(added.mutex);
    auto key = std::make_pair(bytes.size(), Fnv1a(bytes));
    // The same bytes added twice give the family found the first time, with no second file and no
    // change of generation.
    if (auto it = added.families.find(key); it != added.families.end()) return it->second;
    auto fail = [&](std::string why) -> std::optional<std::string> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    std::error_code ec;
    if (added.folder.empty()) {
        std::string pattern = (std::filesystem::temp_directory_path(ec) / "vandra-fonts-XXXXXX").string();
        // mkdtemp replaces the X's in place, so `pattern` then holds the real path. On failure
        // `folder` stays empty and the next call tries again.
        if (ec || !::mkdtemp(pattern.data())) return fail("no folder for the font files");
        added.folder = pattern;
    }
    // The number is used up even if a later step fails: after a refused font0.bin the next file is
    // font1.bin.
    std::filesystem::path file = added.folder / ("font" + std::to_string(added.files++) + ".bin");
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!out.flush()) {
            std::filesystem::remove(file, ec);
            return fail("the font file could not be written to " + added.folder.string());
        }
    }
    FcConfig* config = FcConfigGetCurrent();
    // A rescan would build a new configuration without the application fonts.
    FcConfigSetRescanInterval(config, 0);
    if (!FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(file.c_str()))) {
        std::filesystem::remove(file, ec);
        return fail("fontconfig did not take the font");
    }
    // Recorded only once fontconfig has accepted the file, so a font that failed can be tried
    // again.
    added.families.emplace(key, *family);
    g_generation.fetch_add(1);
    return family;
}

bool FontRegistry::HasFamily(const std::string& family) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    // Lists only fonts that match the pattern; unlike FcFontMatch it substitutes no nearest font,
    // so an empty set means the family is absent.
    FcFontSet* set = FcFontList(FcConfigGetCurrent(), pattern, objects);
    bool found = set && set->nfont > 0;
    if (set) FcFontSetDestroy(set);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return found;
}

uint64_t FontRegistry::Generation() { return g_generation.load(); }

}  // namespace vandra::render

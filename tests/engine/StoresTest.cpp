#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "engine/Files.h"
#include "engine/KeyStore.h"
#include "engine/Prefs.h"
#include "engine/Runtime.h"
#include "support/TempDir.h"

using namespace vandra::engine;

TEST(PrefsTest, ValuesSurviveReopeningAndKeepTheirKind) {
    testsupport::TempDir dir;
    {
        Prefs p(dir / "prefs.sqlite");
        p.SetInt("Sound", 1);
        p.SetFloat("MusicVolume", 0.25f);
        p.SetString("name", std::string("\xe4\xb8\xad\0x", 5));
        p.SetInt("gone", 3);
        p.DeleteKey("gone");
    }
    Prefs p(dir / "prefs.sqlite");
    EXPECT_EQ(p.GetInt("Sound"), 1);
    EXPECT_FLOAT_EQ(p.GetFloat("MusicVolume"), 0.25f);
    EXPECT_EQ(p.GetString("name"), std::string("\xe4\xb8\xad\0x", 5));
    EXPECT_FALSE(p.HasKey("gone"));
    EXPECT_EQ(p.GetInt("missing", 7), 7);
    EXPECT_EQ(p.GetInt("MusicVolume", -1), -1);  // another kind reads as the fallback
    EXPECT_EQ(p.GetString("Sound", "x"), "x");
}

TEST(KeyStoreTest, KeysLiveInAUserOnlyFileApartFromThePrefs) {
    testsupport::TempDir dir;
    Runtime rt;
    rt.GetPlatform().persistentDataPath = dir.path();
    rt.GetKeyStore().Set("EncryptKey", "1234");
    struct stat st {};
    ASSERT_EQ(stat(rt.GetKeyStore().path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(rt.GetPrefs().HasKey("EncryptKey"));
    KeyStore again(rt.GetKeyStore().path());
    EXPECT_EQ(again.Get("EncryptKey"), "1234");
    again.Remove("EncryptKey");
    EXPECT_FALSE(KeyStore(rt.GetKeyStore().path()).Get("EncryptKey"));
}

TEST(FilesTest, AtomicWritesReplaceWholeFilesAndLeaveNoTemporaries) {
    testsupport::TempDir dir;
    std::string path = dir / "a/b/c.txt";
    Files::WriteAtomic(path, "old");
    Files::WriteAtomic(path, "new");
    EXPECT_EQ(Files::ReadAll(path), "new");
    int entries = 0;
    for (auto& e : std::filesystem::directory_iterator(dir / "a/b")) entries += e.is_regular_file();
    EXPECT_EQ(entries, 1);
    EXPECT_FALSE(Files::ReadAll(dir / "missing"));
    EXPECT_THROW(Files::WriteAtomic(dir / "a/b/c.txt/x", "y"), std::runtime_error);
}

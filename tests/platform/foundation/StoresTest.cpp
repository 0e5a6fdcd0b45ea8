/*
 * Exercises the on-disk stores, each test in a fresh temporary data directory. It covers
 * persistence of Defaults and SecureStore across reloadFromDisk, reading values across kinds,
 * recovery from a corrupt file, switching the data directory, the secure file's owner-only mode,
 * and changes that replace a file whole. setStorageRoom caps how many more files may be written,
 * which forces full-storage failures; -1 lifts the cap. The Settings tests read bundled values and
 * overrides without a temporary directory.
 */
#include "BuildPaths.h"
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <fstream>
#include <sstream>

#include "foundation/Defaults.h"
#include "foundation/Files.h"
#include "foundation/RunLoop.h"
#include "foundation/SecureStore.h"
#include "foundation/Settings.h"

using namespace foundation;

namespace {

std::string readAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class StoresTest : public ::testing::Test {
protected:
    // mkdtemp fills in the X's in place, so tmpl then names the created directory; the stores are
    // pointed there, and TearDown deletes it with all that was written.
    void SetUp() override {
        char tmpl[] = "/tmp/trevalyne-stores-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        setDataDirectory(dir_);
    }
    void TearDown() override {
        std::filesystem::remove_all(dir_);
    }
    std::string dir_;
};

}  // namespace

TEST_F(StoresTest, DefaultsSurviveARelaunch) {
    auto& d = Defaults::standard();
    d.setString("onboarding", "seen");
    d.setBool("flag", true);
    d.setNumber("count", 12.5);
    d.reloadFromDisk();
    EXPECT_EQ(d.string("onboarding"), "seen");
    EXPECT_TRUE(d.boolValue("flag"));
    EXPECT_EQ(d.number("count"), 12.5);
    EXPECT_FALSE(d.string("missing").has_value());
    EXPECT_FALSE(d.boolValue("missing"));
    EXPECT_FALSE(d.number("missing").has_value());
}

TEST_F(StoresTest, DefaultsRemoveIsPersisted) {
    auto& d = Defaults::standard();
    d.setString("url", "https://dash.trevalyne.example/x");
    ASSERT_TRUE(d.contains("url"));
    d.remove("url");
    d.reloadFromDisk();
    EXPECT_FALSE(d.contains("url"));
    EXPECT_FALSE(d.string("url").has_value());
}

TEST_F(StoresTest, DefaultsReadAcrossKinds) {
    auto& d = Defaults::standard();
    d.setNumber("n", 0);
    d.setString("s", "YES");
    d.setBool("b", true);
    // Values convert by kind when read. Number 0 reads false, the string YES reads true, and bool
    // true reads as number 1.0 and as the string true. A non-numeric string has no number.
    EXPECT_FALSE(d.boolValue("n"));
    EXPECT_TRUE(d.boolValue("s"));
    EXPECT_EQ(d.number("b"), 1.0);
    EXPECT_EQ(d.string("b"), "true");
    EXPECT_FALSE(d.number("s").has_value());
}

TEST_F(StoresTest, CorruptDefaultsFileReadsEmptyAndIsReplaced) {
    {
        std::ofstream out(dir_ + "/defaults.json");
        // The truncated JSON holds a key, so the log check below can tell whether file contents
        // leak into the message.
        out << "{\"token\": \"abc\", broken";
    }
    foundation::Console::shared().clear();
    auto& d = Defaults::standard();
    d.reloadFromDisk();
    EXPECT_FALSE(d.contains("token"));
    // Said in the log, without what the file held.
    const auto lines = foundation::Console::shared().lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find("defaults") != std::string::npos && l.find("could not be read") != std::string::npos;
    }));
    for (const auto& line : lines) EXPECT_EQ(line.find("token"), std::string::npos) << line;
    d.setString("onboarding", "seen");
    d.reloadFromDisk();
    EXPECT_EQ(d.string("onboarding"), "seen");
    // The save after recovery writes a new file, so the broken text is gone rather than patched.
    EXPECT_EQ(readAll(dir_ + "/defaults.json").find("broken"), std::string::npos);
}

TEST_F(StoresTest, MovingTheDataFolderReadsTheNewFolder) {
    Defaults::standard().setString("k", "first");
    char tmpl[] = "/tmp/trevalyne-stores-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string other = tmpl;
    // Defaults follow the data directory: the empty new folder has no k, and going back finds the
    // first folder's value. TearDown removes only dir_, so other is removed by hand.
    setDataDirectory(other);
    EXPECT_FALSE(Defaults::standard().contains("k"));
    setDataDirectory(dir_);
    EXPECT_EQ(Defaults::standard().string("k"), "first");
    std::filesystem::remove_all(other);
}

TEST_F(StoresTest, SecureStoreKeepsValuesInItsOwnOwnerOnlyFile) {
    auto& s = SecureStore::shared();
    Defaults::standard().setString("onboarding", "seen");
    s.set("token", "secret-token-123");
    s.reloadFromDisk();
    EXPECT_EQ(s.get("token"), "secret-token-123");

    struct stat st {};
    ASSERT_EQ(stat((dir_ + "/secure.json").c_str(), &st), 0);
    // The mode is checked after a set and again after a removal rewrites the file.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(readAll(dir_ + "/defaults.json").find("secret-token-123"), std::string::npos);

    s.remove("token");
    s.reloadFromDisk();
    EXPECT_FALSE(s.get("token").has_value());
    ASSERT_EQ(stat((dir_ + "/secure.json").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(StoresTest, NoTemporaryFilesAreLeftBehind) {
    Defaults::standard().setString("a", "1");
    SecureStore::shared().set("token", "t");
    std::set<std::string> names;
    for (auto& entry : std::filesystem::directory_iterator(dir_)) names.insert(entry.path().filename().string());
    // Only the two store files are listed, so no temporary file from a write stays in the folder.
    EXPECT_EQ(names, (std::set<std::string>{"defaults.json", "secure.json"}));
}

TEST(SettingsTest, BundleValuesAndOverrides) {
    auto& s = Settings::shared();
    s.resetOverrides();
    std::string backend = s.string("backendURL");
    ASSERT_TRUE(s.has("backendURL"));
    EXPECT_EQ(backend.rfind("https://", 0), 0u);
    EXPECT_EQ(backend.substr(backend.size() - 5), "/api/");

    s.set("backendURL", "http://127.0.0.1:1234/api/");
    EXPECT_EQ(s.string("backendURL"), "http://127.0.0.1:1234/api/");
    s.resetOverrides();
    EXPECT_EQ(s.string("backendURL"), backend);

    EXPECT_FALSE(s.has("noSuchKey"));
    EXPECT_EQ(s.string("noSuchKey"), "");
    s.set("noSuchKey", "x");
    EXPECT_TRUE(s.has("noSuchKey"));
    // Overrides are cleared at the end because Settings::shared is shared with later tests.
    s.resetOverrides();
}

TEST(SettingsTest, ResourcePathPointsIntoTheBundle) {
    EXPECT_EQ(resourcePath("Settings.json"), std::string(TREVALYNE_RESOURCES) + "/Settings.json");
    std::ifstream in(resourcePath("Settings.json"));
    EXPECT_TRUE(in.good());
}

TEST_F(StoresTest, ChangesReplaceTheFileWholeInsteadOfRewritingItInPlace) {
    // A second name for the current file sees what a reader that opened it
    // before the change sees: a write in place would change it under them.
    for (const char* file : {"defaults.json", "secure.json"}) {
        SCOPED_TRACE(file);
        Defaults::standard().setString("onboarding", "seen");
        SecureStore::shared().set("token", "first-token");
        const std::string path = dir_ + "/" + file;
        const std::string before = readAll(path);
        ASSERT_FALSE(before.empty());
        const std::string linked = dir_ + "/earlier.json";
        // The hard link keeps naming the file as it was; a change written in place would show
        // through it too. Both stores change each round, and the link is unlinked so link() can
        // make it again.
        ASSERT_EQ(::link(path.c_str(), linked.c_str()), 0);

        Defaults::standard().setString("onboarding", "seen-again");
        SecureStore::shared().set("token", "second-token");

        EXPECT_EQ(readAll(linked), before);
        EXPECT_NE(readAll(path), before);
        ::unlink(linked.c_str());
    }
    Defaults::standard().reloadFromDisk();
    SecureStore::shared().reloadFromDisk();
    EXPECT_EQ(Defaults::standard().string("onboarding"), "seen-again");
    EXPECT_EQ(SecureStore::shared().get("token"), "second-token");
}

TEST_F(StoresTest, AFullStorageRefusesWritesFromTheChosenOneOnKeepingWhatWasWritten) {
    auto& d = Defaults::standard();
    // Room for one more file: the first change goes, the second does not.
    setStorageRoom(1);
    // With room for one file, the first save uses it and the second is refused and returns false.
    EXPECT_TRUE(d.setString("first", "kept"));
    EXPECT_FALSE(d.setString("second", "lost"));
    errno = 0;
    // errno was cleared just before, so ENOSPC comes from this call, which also leaves no file
    // named other.
    EXPECT_FALSE(writeFileAtomically(dir_ + "/other", "x", 0600));
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/other"));
    setStorageRoom(-1);
    d.reloadFromDisk();
    EXPECT_EQ(d.string("first"), "kept");
    // The refused value never reached disk, so after the reload only first is present.
    EXPECT_FALSE(d.string("second"));
    EXPECT_TRUE(d.setString("second", "kept"));
    d.reloadFromDisk();
    EXPECT_EQ(d.string("second"), "kept");
}

// A removal the full storage refused is refused again when asked again: the
// file still holds the key until a save takes it.
TEST_F(StoresTest, ARemovalTheStorageRefusedIsNotReportedDoneWhenAskedAgain) {
    auto& d = Defaults::standard();
    ASSERT_TRUE(d.setString("waiting", "[1]"));
    setStorageRoom(0);
    // Both calls return false: the key is still in the file, so the second removal must not count
    // it as already gone.
    EXPECT_FALSE(d.remove("waiting"));
    EXPECT_FALSE(d.remove("waiting"));
    setStorageRoom(-1);
    EXPECT_TRUE(d.remove("waiting"));
    d.reloadFromDisk();
    EXPECT_FALSE(d.contains("waiting"));
    // Nothing left to write: removing an absent key writes nothing.
    setStorageRoom(0);
    EXPECT_TRUE(d.remove("waiting"));
    setStorageRoom(-1);
}

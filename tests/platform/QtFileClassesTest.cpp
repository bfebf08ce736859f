// Below the user interface every path goes through NativePath, which keeps names that are not
// UTF-8; Qt's file classes take a path as text and lose such a name (or hand it to a regular
// expression). This test keeps them out of every layer but app/ and cli/. QDir's pure text
// functions stay allowed: they work on characters and keep lone surrogates.
#include "platform/NativePath.h"

#include <QDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// "file:line: text" for every use of a Qt file class in the source below `root`.
std::string QtFileClassUses(const fs::path& root)
{
    static const std::regex kFileClass(
        "\\bQ(File|FileInfo|FileDevice|SaveFile|LockFile|DirIterator|StorageInfo|TemporaryFile|"
        "TemporaryDir)\\b|\\bQDir\\b(?!::(cleanPath|toNativeSeparators|fromNativeSeparators)\\b)");
    std::ostringstream uses;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        const fs::path relative = fs::relative(entry.path(), root);
        const std::string top = relative.begin()->string();
        const std::string extension = entry.path().extension().string();
        if (top == "app" || top == "cli" || (extension != ".h" && extension != ".cpp"))
            continue;
        std::ifstream file(entry.path());
        std::string line;
        for (int number = 1; std::getline(file, line); ++number) {
            if (line == "#include <QDir>")
                continue;
            if (std::regex_search(line, kFileClass))
                uses << relative.generic_string() << ':' << number << ": " << line << '\n';
        }
    }
    return uses.str();
}

} // namespace

TEST(QtFileClasses, AreUsedOnlyInTheUserInterfaceLayers)
{
    const fs::path root(FERROLO_SOURCE_DIR);
    ASSERT_TRUE(fs::is_directory(root / "platform")) << root;
    EXPECT_EQ(QtFileClassUses(root), "");
}

// The allowed text functions keep a byte that is not UTF-8 (a lone surrogate) where it was.
TEST(QtFileClasses, PathTextFunctionsKeepBytesThatAreNotUtf8)
{
    const QString path = PathFromNativeBytes("/data/./Pl\xE4nt//loc\xFF/../Unit\xE9/");
    EXPECT_EQ(NativePathBytes(QDir::cleanPath(path)), QByteArray("/data/Pl\xE4nt/Unit\xE9"));
    EXPECT_EQ(NativePathBytes(QDir::toNativeSeparators(QDir::fromNativeSeparators(path))),
              NativePathBytes(path));
}

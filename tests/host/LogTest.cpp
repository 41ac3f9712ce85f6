// The host log: a bounded record of the newest lines, and a console that folds repeats.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/Log.h"
#include "support/TempDir.h"

namespace host {
namespace {

TEST(Log, KeepsTheNewestLinesAndCountsTheOthers) {
    Log log;
    for (size_t i = 0; i < Log::kKeptLines + 3; ++i) log.info("line " + std::to_string(i));
    EXPECT_EQ(log.lines().size(), Log::kKeptLines);
    EXPECT_EQ(log.dropped(), 3u);
    EXPECT_EQ(log.lines().front().text, "line 3");
    EXPECT_EQ(log.lines().back().text, "line " + std::to_string(Log::kKeptLines + 2));
    log.clear();
    EXPECT_EQ(log.dropped(), 0u);
}

// A full log writes each new line into the room of the one it drops: the texts and levels must be
// the new ones whatever the lengths, even when the new text is the dropped line itself.
TEST(Log, AFullLogKeepsEachNewLineExactly) {
    Log log;
    const std::string longText(100, 'x');
    for (size_t i = 0; i < Log::kKeptLines; ++i) log.warning(i % 2 ? longText : "short " + std::to_string(i));
    log.info("a");                        // shorter than the dropped "short 0"
    log.error(longText + "!");            // longer than the dropped long one
    log.debug(log.lines().front().text);  // the oldest line's own short text ("short 2")
    log.info(log.lines().front().text);   // and its own long one
    ASSERT_EQ(log.lines().size(), Log::kKeptLines);
    EXPECT_EQ(log.dropped(), 4u);
    const auto& lines = log.lines();
    const size_t n = lines.size();
    EXPECT_EQ(lines[n - 4], (LogLine{LogLevel::Info, "a"}));
    EXPECT_EQ(lines[n - 3], (LogLine{LogLevel::Error, longText + "!"}));
    EXPECT_EQ(lines[n - 2], (LogLine{LogLevel::Debug, "short 2"}));
    EXPECT_EQ(lines[n - 1], (LogLine{LogLevel::Info, longText}));
    EXPECT_EQ(lines.front(), (LogLine{LogLevel::Warning, "short 4"}));
}

/// What the log echoed to standard error while `write` ran, the log's end included.
template <class F>
std::string echoed(F&& write) {
    TempDir dir;
    const std::string file = (dir.path() / "stderr").string();
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    std::FILE* sink = std::fopen(file.c_str(), "w");
    dup2(fileno(sink), STDERR_FILENO);
    {
        Log log;
        log.setEcho(true);
        write(log);
    }
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::fclose(sink);
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Log, TheConsoleFoldsALineRepeatedBackToBack) {
    const std::string text = echoed([](Log& log) {
        for (int i = 0; i < 5; ++i) log.info("standing on an unlisted machine");
        log.warning("low on plates");
        log.warning("low on plates");
        log.info("standing on an unlisted machine");
        log.error("no storage");
        for (int i = 0; i < 3; ++i) log.error("no storage");
    });
    EXPECT_EQ(text,
              "[info] standing on an unlisted machine\n"
              "[info] … repeated 4 times\n"
              "[warning] low on plates\n"
              "[warning] … repeated 1 time\n"
              "[info] standing on an unlisted machine\n"
              "[error] no storage\n"
              "[error] … repeated 3 times\n");
}

TEST(Log, ExcerptsCutLongInputAndKeepShortInputWhole) {
    const std::string accented = std::string(59, 'a') + "é";  // the cut falls inside the é
    const struct {
        std::string text;
        std::string excerpt;
    } cases[] = {
        {"", ""},
        {"Gym/Storage", "Gym/Storage"},
        {std::string(60, 'x'), std::string(60, 'x')},
        {std::string(3'000'000, 'x'), std::string(60, 'x') + "… (3000000 bytes)"},
        {accented + "tail", std::string(59, 'a') + "… (65 bytes)"},
    };
    for (const auto& c : cases) EXPECT_EQ(excerpt(c.text), c.excerpt) << c.text.substr(0, 80);
}

TEST(Log, TheLogFileIsOnlyEverARegularFileOfItsOwnAndRollsOverAtItsSize) {
    TempDir dir;
    const std::string victim = dir.file("save.db");
    std::ofstream(victim) << "the player's save";
    const std::string fifo = dir.file("fifo.log"), link = dir.file("link.log"),
                      folder = dir.file("folder.log");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_symlink(victim, link);
    std::filesystem::create_directories(folder);
    // A pipe there would wait for a reader inside open() for ever; a link would write the log into
    // the file it names.
    for (const std::string& path : {fifo, link, folder}) {
        SCOPED_TRACE(path);
        std::string problem;
        EXPECT_FALSE(Log::echoToFile(path, 1024, problem));
        EXPECT_NE(problem.find("no log file: " + path), std::string::npos) << problem;
    }
    std::ifstream in(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the player's save");

    const std::string file = dir.file("game.log");
    std::string problem;
    ASSERT_TRUE(Log::echoToFile(file, 200, problem)) << problem;
    {
        Log log;
        log.setEcho(true);
        for (int i = 0; i < 10; ++i) log.info("a line of the game number " + std::to_string(i));
    }
    EXPECT_TRUE(std::filesystem::exists(dir.file("game.1.log")));
    EXPECT_LE(std::filesystem::file_size(file), 200u);
    std::ifstream last(file);
    EXPECT_NE(std::string(std::istreambuf_iterator<char>(last), {}).find("number 9"), std::string::npos);
}

}  // namespace
}  // namespace host

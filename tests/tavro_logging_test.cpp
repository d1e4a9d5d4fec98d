// The logging layer: named loggers, levels, UTF-8 whatever the locale.
#include <log4qt/logger.h>

#include "logcapture.h"

#include <gtest/gtest.h>

#include <clocale>

namespace {

TEST(LoggingTest, RussianLineIsCapturedByteForByte)
{
    // The test programs run with LC_ALL=C; make sure of it here too.
    std::setlocale(LC_ALL, "C");
    // Collects log lines from here until it goes out of scope.
    testsupport::LogCapture capture;
    Log4Qt::Logger::logger("terminal")->error(QString::fromUtf8("Исключение в цикле событий: ошибка №5"));

    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].logger, "terminal");
    EXPECT_EQ(lines[0].level, Log4Qt::Level::Error);
    // The text must match the UTF-8 input byte for byte despite the C locale.
    EXPECT_EQ(lines[0].text, "Исключение в цикле событий: ошибка №5");
}

TEST(LoggingTest, LevelsFilterAndTraceIsAQuestion)
{
    // With the threshold at Info, trace and debug lines are not captured.
    testsupport::LogCapture capture(Log4Qt::Level::Info);
    Log4Qt::Logger *logger = Log4Qt::Logger::logger("dravo-mirel");
    // The same name yields the same logger object, so a level set on it is seen by every user of
    // that name.
    EXPECT_EQ(logger, Log4Qt::Logger::logger("dravo-mirel"));
    EXPECT_FALSE(logger->isTraceEnabled());
    logger->trace("hidden");
    logger->debug("hidden");
    logger->info("shown");
    logger->warn("shown too");

    EXPECT_EQ(capture.texts("dravo-mirel"), (QStringList{"shown", "shown too"}));
    logger->setLevel(Log4Qt::Level::Trace);
    EXPECT_TRUE(logger->isTraceEnabled());
    // The level is put back to Info because the logger outlives this test.
    logger->setLevel(Log4Qt::Level::Info);
}

} // namespace

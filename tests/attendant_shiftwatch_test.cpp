// The shift-duration watch on a clock that the tests set.
#include "attendant_fixture.h"
#include "logcapture.h"

#include <basicexception.h>
#include <config.h>
#include <corefixture.h>
#include <dialog.h>
#include <session.h>
#include <timer.h>

#include <dravoshiftdurationchecker.h>

#include <functional>
#include <ostream>
#include <utility>

namespace {

// The time SetClock answers with; each test assigns it before the checker reads the clock.
QDateTime g_now;

// Every CurrentTime the factory makes returns g_now, so tests move the clock by assigning it.
class SetClock : public CurrentTime
{
public:
    QDateTime currentDateTime() const override { return g_now; }
};

// The core's dialog as the watcher sees it: warnings are counted, and one
// stays shown until it is closed.
class WarningDialog : public Dialog
{
public:
    void showShiftWarning(const tr::Tr &text, int type, int timeout) override
    {
        // The cancel is thrown before the warning is counted, so the checker sees that warning as
        // never shown.
        if (throwCancel)
            throw InactivityTimeout(QString());
        warnings << text.ru();
        // What the front-end's events do while the warning's call waits.
        if (inside)
            std::exchange(inside, nullptr)();
        // lastType and lastTimeout are set after the nested callback, so they describe the outer
        // warning's call.
        lastType = type;
        lastTimeout = timeout;
        // With keepShown set, the warning stays shown until close(), which lets tests see whether
        // the checker closes it.
        shown = keepShown;
    }
    bool isShown() const override { return shown; }
    void close() override
    {
        ++closes;
        shown = false;
    }

    QStringList warnings;
    int lastType = -1;
    int lastTimeout = -1;
    int closes = 0;
    bool shown = false;
    bool keepShown = false;
    bool throwCancel = false;
    std::function<void()> inside;
};

const QDate kToday(2026, 12, 14);

// All test times lie on one fixed day, and at(23, 59, 59) is its last second.
QDateTime at(int hour, int minute = 0, int second = 0)
{
    return QDateTime(kToday, QTime(hour, minute, second));
}

class ShiftWatchTest : public ::testing::Test
{
protected:
    testsupport::CoreSandbox core;
    testsupport::LogCapture log;
    QSharedPointer<WarningDialog> dialog = QSharedPointer<WarningDialog>::create();
    std::unique_ptr<DravoShiftDurationChecker> checker;

    void SetUp() override
    {
        MockFactory<CurrentTime>::creator = [] { return QSharedPointer<CurrentTime>(new SetClock); };
        MockFactory<Dialog>::creator = [this] { return dialog; };
    }

    void set(const QString &key, const QVariant &value) { Singleton<Config>::getInstance()->setValue(key, value); }

    void openShift(const QDateTime &opened, int id = 1)
    {
        Singleton<Session>::getInstance()->setShift(QSharedPointer<Shift>::create(id, opened));
    }

    DravoShiftDurationChecker &make()
    {
        // Replaces any earlier checker. configure() reads the settings written so far, so they
        // must be set before make().
        checker = std::make_unique<DravoShiftDurationChecker>();
        checker->configure();
        return *checker;
    }

    // Returns the checker's child Timer; make() must have run first.
    Timer *timer() const { return checker->findChild<Timer *>(); }
};

struct Timing
{
    const char *name;
    // Limit A: on, maximum and offset in seconds; limit B: end time and
    // offset (B off when empty); limit C: on, and whether the shift holds
    // documents.
    bool lengthOn;
    int maxLength;
    int lengthOffset;
    const char *endTime;
    int endOffset;
    bool dayEndOn;
    bool documents;
    bool shiftOpen;
    QDateTime opened;
    QDateTime now;
    int interval; // ms; -1: the timer is not started
};

std::ostream &operator<<(std::ostream &os, const Timing &t) { return os << t.name; }

const int kHour = 3600;

// LengthWithOffset: opened at 8:00 with 8 hours gives 16:00, and less 900 s gives 15:45. That is
// 45 minutes after 15:00, plus one second, so 2701000 ms. EndTimeToday: 22:00 less 900 s is 21:45,
// 11 h 45 min after 10:00, plus one second gives 42301000. SmallerLimitWins keeps 2701000 over the
// 7 hours to 22:00. FarLimit's 30 days exceed 2147483647 ms and are cut to it. JustBelowTheRange
// is 2147482 s plus one second, 2147483000 ms, which fits.
const Timing kTimings[] = {
    {"LengthWithOffset", true, 8 * kHour, 900, nullptr, 0, false, false, true, at(8), at(15), 2701000},
    // 10 minutes left, offset 15: the offset is not applied.
    {"LengthOffsetNotApplied", true, 8 * kHour, 900, nullptr, 0, false, false, true, at(7), at(14, 50), 601000},
    // End time passed today: to the day's end, then from the day's start.
    {"EndTimeTomorrow", false, 0, 0, "22:00:00", 0, false, false, true, at(22, 30), at(23), 82800000},
    {"EndTimeTomorrowWithOffset", false, 0, 0, "22:00:00", 900, false, false, true, at(22, 30), at(23), 81900000},
    {"EndTimeToday", false, 0, 0, "22:00:00", 900, false, false, true, at(8), at(10), 42301000},
    {"SmallerLimitWins", true, 8 * kHour, 900, "22:00:00", 0, false, false, true, at(8), at(15), 2701000},
    {"EndTimeNearerThanLength", true, 8 * kHour, 0, "22:00:00", 0, false, false, true, at(16), at(21), 3601000},
    {"DayEndWithDocuments", false, 0, 0, nullptr, 0, true, true, true, at(8), at(20), 14400000},
    {"DayEndWithoutDocuments", false, 0, 0, nullptr, 0, true, false, true, at(8), at(20), -1},
    {"ClosedShift", true, 8 * kHour, 900, nullptr, 0, false, false, false, at(8), at(9), -1},
    {"NoTimeLeft", false, 0, 0, nullptr, 0, true, true, true, at(8), at(23, 59, 59), -1},
    // Far limits do not overflow the timer's 32-bit interval.
    {"FarLimit", true, 30 * 24 * kHour, 0, nullptr, 0, false, false, true, at(8), at(8), 2147483647},
    {"JustBelowTheRange", true, 2147482, 0, nullptr, 0, false, false, true, at(8), at(8), 2147483000},
};

class ShiftWatchTimingTest : public ShiftWatchTest, public ::testing::WithParamInterface<Timing>
{
};

TEST_P(ShiftWatchTimingTest, TimerIsArmedForTheNearestLimit)
{
    const Timing &t = GetParam();
    set("Shift:checkDuration", t.lengthOn);
    set("Shift:maxDuration", t.maxLength);
    set("Shift:durationWarning", t.lengthOffset);
    set("Shift:checkEndTime", t.endTime != nullptr);
    if (t.endTime)
        set("Shift:endTime", t.endTime);
    set("Shift:endTimeWarning", t.endOffset);
    set("Shift:checkDayEnd", t.dayEndOn);
    openShift(t.opened, 7);
    // The opened flag and the documents flag are set on shift 7, the id passed to openShift.
    Singleton<Session>::getInstance()->getShift()->setOpened(t.shiftOpen);
    Singleton<DocumentsDao>::getInstance()->setShiftDocuments(7, t.documents);
    g_now = t.now;

    // A single watch(true) decides whether the single-shot timer is armed, and with which
    // interval.
    make().watch(true);

    EXPECT_EQ(timer()->isActive(), t.interval != -1);
    if (t.interval != -1) {
        EXPECT_EQ(timer()->interval(), t.interval);
        EXPECT_TRUE(timer()->isSingleShot());
    }
}

INSTANTIATE_TEST_SUITE_P(Limits, ShiftWatchTimingTest, ::testing::ValuesIn(kTimings),
                         [](const ::testing::TestParamInfo<Timing> &info) { return std::string(info.param.name); });

class ShiftWatchLengthTest : public ShiftWatchTest
{
protected:
    void SetUp() override
    {
        ShiftWatchTest::SetUp();
        set("Shift:checkDuration", true);
        set("Shift:maxDuration", 8 * kHour);
        set("Shift:durationWarning", 900);
        // The shift opened at 6:00 reaches its 8-hour limit at 14:00, and the 900-second margin
        // starts at 13:45.
        openShift(at(6));
        make();
    }
};

TEST_F(ShiftWatchLengthTest, EndsIsShownOncePerApproach)
{
    struct Step
    {
        const char *name;
        QDateTime now;
        int warnings;
    } steps[] = {
        {"far", at(10), 0},
        {"ends", at(13, 50), 1},
        {"still ends", at(13, 55), 1},
        {"far again after a new shift", at(7), 1},
        {"ends again", at(14, 20), 2},
    };
    // The 7:00 step opens a new shift at 6:30. That moves the limit to 14:30 and the margin to
    // 14:15, so 14:20 warns a second time.
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        if (s.now == at(7))
            openShift(at(6, 30));
        g_now = s.now;
        checker->startWatching();
        EXPECT_EQ(dialog->warnings.size(), s.warnings);
        EXPECT_TRUE(timer()->isActive());
    }
    EXPECT_EQ(dialog->warnings.last(), "Смена скоро закончится. Закройте смену");
    // Each warning is logged once under shift-duration, so two shown warnings give two log lines.
    EXPECT_EQ(dialog->lastType, 2);
    EXPECT_EQ(dialog->lastTimeout, 0);
    EXPECT_EQ(log.count("Смена скоро закончится. Закройте смену", "shift-duration"), 2);
}

TEST_F(ShiftWatchLengthTest, ExceededWarnsEveryTimeAndStopsTheTimer)
{
    g_now = at(14, 1);
    // At 14:01 the 14:00 limit has passed, so each watch warns again and leaves the timer stopped.
    checker->watch(true);
    checker->watch(true);
    EXPECT_EQ(dialog->warnings.size(), 2);
    EXPECT_FALSE(timer()->isActive());
    EXPECT_TRUE(log.contains("Превышена допустимая длительность смены", "shift-duration"));
}

TEST_F(ShiftWatchLengthTest, AShownWarningIsClosedFirst)
{
    // The first warning stays shown, so the second check closes it once before showing its own.
    dialog->keepShown = true;
    g_now = at(14, 1);
    checker->startWatching();
    EXPECT_EQ(dialog->closes, 0);
    checker->startWatching();
    EXPECT_EQ(dialog->closes, 1);
    EXPECT_EQ(dialog->warnings.size(), 2);
}

TEST_F(ShiftWatchLengthTest, WatchOffStopsTheTimerAndClosesTheWarning)
{
    dialog->keepShown = true;
    g_now = at(13, 50);
    // At 13:50 the margin is reached: the watch warns, the warning stays shown and the timer is
    // armed. watch(false) then stops both.
    checker->watch(true);
    ASSERT_TRUE(timer()->isActive());
    ASSERT_TRUE(dialog->isShown());
    checker->watch(false);
    EXPECT_FALSE(timer()->isActive());
    EXPECT_EQ(dialog->closes, 1);
    checker->watch(false); // nothing shown: nothing closed
    EXPECT_EQ(dialog->closes, 1);
}

TEST_F(ShiftWatchLengthTest, CancelledWarningEndsTheCheckQuietly)
{
    dialog->throwCancel = true;
    g_now = at(13, 50);
    // The dialog throws InactivityTimeout; watch must absorb it and leave the timer stopped.
    EXPECT_NO_THROW(checker->watch(true));
    EXPECT_FALSE(timer()->isActive());
    // "ends" was not taken as shown: the next check warns.
    dialog->throwCancel = false;
    checker->startWatching();
    EXPECT_EQ(dialog->warnings.size(), 1);
    EXPECT_TRUE(timer()->isActive());
}

// A watch() call made while the warning waits has the last word, also when
// the warning's call then returns normally.
TEST_F(ShiftWatchLengthTest, WatchCalledDuringTheWarningStands)
{
    struct Case
    {
        const char *name;
        bool on;
        int warnings;
        bool armed;
    } cases[] = {
        {"turned off", false, 1, false},
        // The inner check warns again: the outer one had not noted "ends" yet.
        {"turned on again", true, 2, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh checker for each case, so a noted warning from an earlier case does not carry
        // over.
        make();
        dialog->warnings.clear();
        g_now = at(13, 50);
        // The nested watch call runs from inside the first warning, and its outcome is what the
        // assertions see.
        dialog->inside = [&] { checker->watch(c.on); };
        checker->watch(true);
        EXPECT_EQ(dialog->warnings.size(), c.warnings);
        EXPECT_EQ(timer()->isActive(), c.armed);
        if (c.armed) {
            EXPECT_EQ(timer()->interval(), 601000); // ten minutes to the limit, plus one second
        }
    }
}

TEST_F(ShiftWatchLengthTest, TheCoreOnlySeesExceeded)
{
    // At 13:50 check() reports neither an end nor any text; at 14:00 it reports exceeded.
    EXPECT_FALSE(checker->check(at(13, 50)).isEnds());
    EXPECT_TRUE(tr::Tr(checker->check(at(13, 50))).isEmpty());
    EXPECT_TRUE(checker->check(at(14)).isExceeded());
}

TEST_F(ShiftWatchLengthTest, TimeoutRunsTheCheck)
{
    g_now = at(13, 50);
    // Emitting timeout by hand runs the same check as the timer firing; at 13:50 that is one
    // warning.
    Q_EMIT timer()->timeout();
    EXPECT_EQ(dialog->warnings.size(), 1);
}

TEST_F(ShiftWatchTest, WithoutLimitsTheTimerIsNotWired)
{
    openShift(at(6));
    g_now = at(23);
    make();
    // With no limit configured the timeout is not connected and the timer is not single-shot, even
    // at 23:00.
    Q_EMIT timer()->timeout();
    EXPECT_TRUE(dialog->warnings.isEmpty());
    EXPECT_FALSE(timer()->isSingleShot());
}

TEST_F(ShiftWatchTest, EmptyDialogFactoryFailsConstruction)
{
    MockFactory<Dialog>::creator = nullptr;
    // The checker asks the Dialog factory while it is constructed, so an empty creator throws
    // std::bad_function_call.
    EXPECT_THROW(DravoShiftDurationChecker(), std::bad_function_call);
}

} // namespace

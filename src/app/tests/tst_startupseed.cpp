#include "Pipscast1.h"
#include "RandomSource.h"
#include "TestSupport.h"

Q_DECLARE_METATYPE(TSeedInputs)

namespace {

TSeedInputs GivenInputs;
int Reads = 0;

TSeedInputs ReadGivenInputs()
{
    ++Reads;
    return GivenInputs;
}

} // namespace

// The main window's creation seeds the random source, once, from the clock,
// the process and the time since boot as read at that moment.
class TestStartUpSeed : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void startUpSeedsFromTheInputsRead_data();
    void startUpSeedsFromTheInputsRead();
    void differentInputsGiveDifferentStates();

private:
    std::uint32_t StateAfterStartUp(const TSeedInputs &inputs);
};

void TestStartUpSeed::initTestCase()
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/pipscast-test-bus");
    SeedInputsReader = ReadGivenInputs;
}

void TestStartUpSeed::cleanupTestCase()
{
    SeedInputsReader = ReadSeedInputs;
}

std::uint32_t TestStartUpSeed::StateAfterStartUp(const TSeedInputs &inputs)
{
    GivenInputs = inputs;
    Reads = 0;
    // Not a state any of the inputs below seeds.
    RandomState = 0xdeadbeefu;
    MainForm = new TMainForm(std::make_unique<TFakeSound>(std::make_shared<TSoundLog>()));
    const std::uint32_t state = RandomState;
    DestroyProgramWindows();
    return state;
}

void TestStartUpSeed::startUpSeedsFromTheInputsRead_data()
{
    QTest::addColumn<TSeedInputs>("inputs");
    QTest::addColumn<std::uint32_t>("state");

    // 13:45:12.345 is 49,512,345 ms; | 4242 gives 49,512,443; ^ 987,654,321.
    QTest::newRow("afternoon") << TSeedInputs { 13, 45, 12, 345, 4242, 987654321u }
                               << std::uint32_t(942479146u);
    // Midnight: the process id alone, then the time since boot.
    QTest::newRow("midnight") << TSeedInputs { 0, 0, 0, 0, 77, 0x100u } << std::uint32_t(0x14du);
    // The last millisecond of the day, a large process id, a wrapped tick count.
    QTest::newRow("end of day") << TSeedInputs { 23, 59, 59, 999, 0x400000u, 0xffffffffu }
                                << std::uint32_t(~(86399999u | 0x400000u));
}

void TestStartUpSeed::startUpSeedsFromTheInputsRead()
{
    QFETCH(TSeedInputs, inputs);
    QFETCH(std::uint32_t, state);
    QCOMPARE(StateAfterStartUp(inputs), state);
    QCOMPARE(Reads, 1);
}

// A millisecond later on the clock, another process or another time since
// boot: start-up ends in another state.
void TestStartUpSeed::differentInputsGiveDifferentStates()
{
    const TSeedInputs base { 9, 30, 0, 500, 1234, 5000000u };
    const std::uint32_t first = StateAfterStartUp(base);

    TSeedInputs later = base;
    later.Millisecond += 1;
    TSeedInputs otherProcess = base;
    otherProcess.ProcessId += 2;
    TSeedInputs otherBoot = base;
    otherBoot.MillisecondsSinceBoot += 1;
    for (const TSeedInputs &other : { later, otherProcess, otherBoot })
        QVERIFY(StateAfterStartUp(other) != first);
}

PIPSCAST_TEST_MAIN(TestStartUpSeed)
#include "tst_startupseed.moc"

/*
 * Tests how the program picks a Qt platform plugin from the session's DISPLAY and WAYLAND_DISPLAY.
 * It is tested first as a pure function of three byte arrays and then through the real process
 * environment. One table, built by addRows, feeds both tests. A null array stands for an unset
 * variable, and an empty expected result means nothing is chosen, so QT_QPA_PLATFORM is left as it
 * was.
 */
#include "PlatformChoice.h"

#include <QtTest>

class TestPlatformChoice : public QObject
{
    Q_OBJECT

private slots:
    void choice_data();
    void choice();
    void applyChoice_data();
    void applyChoice();

private:
    void addRows();
};

void TestPlatformChoice::addRows()
{
    QTest::addColumn<QByteArray>("requested");
    QTest::addColumn<QByteArray>("display");
    QTest::addColumn<QByteArray>("wayland");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("X11 session") << QByteArray() << QByteArray(":0") << QByteArray()
                                 << QByteArray("xcb");
    // With both an X display and a Wayland socket, both names come back, with xcb first.
    QTest::newRow("Wayland session with XWayland")
        << QByteArray() << QByteArray(":1") << QByteArray("wayland-0") << QByteArray("xcb;wayland");
    QTest::newRow("Wayland session without XWayland")
        << QByteArray() << QByteArray() << QByteArray("wayland-0") << QByteArray("wayland");
    // With neither variable set there is no choice, and Qt decides alone.
    QTest::newRow("no display at all: Qt's own choice")
        << QByteArray() << QByteArray() << QByteArray() << QByteArray();
    // Any platform the user asked for stops the choice, even one that matches the session.
    QTest::newRow("the user's wayland wins over an X display")
        << QByteArray("wayland") << QByteArray(":0") << QByteArray("wayland-0") << QByteArray();
    QTest::newRow("the user's offscreen wins with no display")
        << QByteArray("offscreen") << QByteArray() << QByteArray() << QByteArray();
    QTest::newRow("the user's xcb stays as it is")
        << QByteArray("xcb") << QByteArray(":0") << QByteArray() << QByteArray();
}

void TestPlatformChoice::choice_data()
{
    addRows();
}

void TestPlatformChoice::choice()
{
    QFETCH(QByteArray, requested);
    QFETCH(QByteArray, display);
    QFETCH(QByteArray, wayland);
    QFETCH(QByteArray, expected);

    QCOMPARE(ChooseQtPlatform(requested, display, wayland), expected);
}

void TestPlatformChoice::applyChoice_data()
{
    // The shared rows come first. The row below needs a variable that is set but empty, which only
    // the environment test can express.
    addRows();
    // Qt reads an empty variable as an unset one.
    QTest::newRow("an empty choice counts as none")
        << QByteArray("") << QByteArray(":0") << QByteArray() << QByteArray("xcb");
}

// The same table through the process environment: the variable is set only
// when there is a choice, and what the user set is never touched.
void TestPlatformChoice::applyChoice()
{
    QFETCH(QByteArray, requested);
    QFETCH(QByteArray, display);
    QFETCH(QByteArray, wayland);
    QFETCH(QByteArray, expected);

    const auto setOrUnset = [](const char *name, const QByteArray &value) {
        // A null array unsets the variable, so a row can say whether the variable exists at all.
        // An empty but non-null array sets it to empty.
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    };
    setOrUnset("QT_QPA_PLATFORM", requested);
    setOrUnset("DISPLAY", display);
    setOrUnset("WAYLAND_DISPLAY", wayland);

    // ApplyQtPlatformChoice reports whether it set the variable.
    QCOMPARE(ApplyQtPlatformChoice(), !expected.isEmpty());
    // With no choice, the variable still holds what the row put there.
    QCOMPARE(qgetenv("QT_QPA_PLATFORM"), expected.isEmpty() ? requested : expected);
    // The variable exists afterwards if it was chosen or was already set, even to empty.
    QCOMPARE(
        qEnvironmentVariableIsSet("QT_QPA_PLATFORM"), !expected.isEmpty() || !requested.isNull());
}

// No application object is made, since these tests only read and write environment variables.
QTEST_APPLESS_MAIN(TestPlatformChoice)
#include "tst_platformchoice.moc"

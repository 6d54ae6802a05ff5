#include "platform/desktopsignals/linux/LinuxClockEvents.h"

#include <QDir>
#include <QFile>
#include <QFileSystemWatcher>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <ctime>
#include <sys/timerfd.h>

using namespace plinket;

class TestSystemClockEvents : public QObject {
    Q_OBJECT

private:
    // Replaces the link "localtime" in dir the way a zone tool does: a new link renamed over it.
    static void relink(const QDir &dir, const QString &target)
    {
        const QString temp = dir.filePath("localtime.new");
        QFile::remove(temp);
        QVERIFY(QFile::link(target, temp));
        QVERIFY(::rename(QFile::encodeName(temp).constData(), QFile::encodeName(dir.filePath("localtime")).constData()) == 0);
    }

private Q_SLOTS:
    void timerIsArmedAtAnAbsoluteTimeFarAhead()
    {
        LinuxClockEvents events({});
        QVERIFY(events.isAvailable());
        QVERIFY(events.timerDescriptor() >= 0);
        itimerspec setting{};
        QCOMPARE(::timerfd_gettime(events.timerDescriptor(), &setting), 0);
        // Still armed, and decades rather than seconds away.
        QVERIFY(setting.it_value.tv_sec > 10LL * 365 * 86400);
        QCOMPARE(setting.it_interval.tv_sec, 0);

        auto made = SystemClockEvents::create();
        QVERIFY(made->isAvailable());
    }

    // Only a different zone identifier is announced; the link is replaced by rename, which a
    // watch on the file alone would miss.
    void zoneChangeIsAnnouncedOncePerNewZone()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QByteArray zone = "Europe/Berlin";
        relink(QDir(dir.path()), "/usr/share/zoneinfo/Europe/Berlin");
        LinuxClockEvents events({dir.path(), [&] { return zone; }});
        QSignalSpy changed(&events, &SystemClockEvents::timeZoneChanged);
        QSignalSpy set(&events, &SystemClockEvents::clockSet);

        QFileSystemWatcher seen({dir.path()});
        QSignalSpy folder(&seen, &QFileSystemWatcher::directoryChanged);

        // Something else in the folder changes; the zone stays.
        QFile other(QDir(dir.path()).filePath("hostname"));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("x");
        other.close();
        QTRY_VERIFY(folder.count() >= 1);
        QCoreApplication::processEvents();
        QCOMPARE(changed.count(), 0);

        zone = "Asia/Tokyo";
        relink(QDir(dir.path()), "/usr/share/zoneinfo/Asia/Tokyo");
        QTRY_COMPARE(changed.count(), 1);

        zone = "America/Chicago";
        relink(QDir(dir.path()), "/usr/share/zoneinfo/America/Chicago");
        QTRY_COMPARE(changed.count(), 2);
        QCOMPARE(set.count(), 0);
    }

    // Setting the system clock needs CAP_SYS_TIME and touches the whole machine, so this runs
    // only when asked for: it sets the clock to its own reading (a jump of microseconds), twice,
    // to see the timer announce each set and arm itself again.
    void settingTheClockIsAnnouncedEachTime()
    {
        if (qEnvironmentVariable("PLINKET_TEST_SETS_CLOCK") != "1")
            QSKIP("sets the system clock: run with PLINKET_TEST_SETS_CLOCK=1 and CAP_SYS_TIME");
        LinuxClockEvents events({});
        QSignalSpy set(&events, &SystemClockEvents::clockSet);
        for (int i = 1; i <= 2; ++i) {
            timespec now{};
            QCOMPARE(::clock_gettime(CLOCK_REALTIME, &now), 0);
            QCOMPARE(::clock_settime(CLOCK_REALTIME, &now), 0);
            QTRY_COMPARE(set.count(), i);
        }
        itimerspec setting{};
        QCOMPARE(::timerfd_gettime(events.timerDescriptor(), &setting), 0);
        QVERIFY(setting.it_value.tv_sec > 0);
    }
};

QTEST_GUILESS_MAIN(TestSystemClockEvents)
#include "tst_systemclockevents.moc"

// Two computers of one couple and the room, through lost, late and doubled messages, dropped
// connections and restarts of every party: whatever the order, once everything is back and has
// drained, the room and both computers hold the board the edits make.
//
// Each row is one seeded run. PLINKET_CONVERGENCE_SEED replays one seed (alone, 250 steps by
// default), and PLINKET_CONVERGENCE_STEPS sets the number of steps of every run.

#include "ConvergenceRun.h"

#include <QDir>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <optional>

using namespace plinket;
using namespace plinket::convergence;

namespace {

constexpr int defaultSteps = 250;

// The steps asked for in the environment, if any.
std::optional<int> stepsFromEnvironment()
{
    bool ok = false;
    const int steps = qEnvironmentVariableIntValue("PLINKET_CONVERGENCE_STEPS", &ok);
    if (ok && steps > 0)
        return steps;
    return std::nullopt;
}

// A folder in memory when the system has one: the room commits and the outboxes flush often.
QString scratchTemplate()
{
    const QString shm = QStringLiteral("/dev/shm");
    if (QFileInfo(shm).isDir() && QFileInfo(shm).isWritable())
        return shm + QStringLiteral("/plinket-convergence-XXXXXX");
    return QDir::tempPath() + QStringLiteral("/plinket-convergence-XXXXXX");
}

// One run in a scratch folder of its own: what broke, or nothing.
QString runIn(quint64 seed, const std::function<QString(ConvergenceRun &)> &what)
{
    QTemporaryDir folder(scratchTemplate());
    if (!folder.isValid())
        return QStringLiteral("no scratch folder: ") + folder.errorString();
    ConvergenceRun run(seed, folder.path());
    return what(run);
}

} // namespace

class TestConvergence : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Every run loses connections by the hundred; what the sync client and the room say about
        // each would bury the one line that matters.
        QLoggingCategory::setFilterRules(QStringLiteral("com.vellumworks.plinket.*.debug=false\n"
                                                        "com.vellumworks.plinket.*.info=false\n"
                                                        "com.vellumworks.plinket.*.warning=false"));
    }

    void everyOrderEndsOnTheEditsBoard_data()
    {
        QTest::addColumn<quint64>("seed");
        QTest::addColumn<int>("steps");
        const std::optional<int> asked = stepsFromEnvironment();
        const QByteArray seed = qgetenv("PLINKET_CONVERGENCE_SEED");
        if (!seed.isEmpty()) {
            bool ok = false;
            const quint64 value = seed.toULongLong(&ok);
            if (ok) {
                QTest::addRow("seed %llu", value) << value << asked.value_or(defaultSteps);
                return;
            }
            qWarning("PLINKET_CONVERGENCE_SEED is not a number; running the usual seeds");
        }
        // Seeds that once found a fault, named after it, each with a few steps more than it took.
        const struct {
            quint64 seed;
            int steps;
            const char *found;
        } seeds[] = {
            // A welcome brought the room's board without its deletions, and the computer's
            // unacknowledged edit of an item the partner had deleted since came back on it.
            {1, 100, "a pending edit over a welcome brings a deleted item back"},
            {2, 100, "a pending edit over a welcome brings a deleted item back, offline since"},
            {3, 200, "a pending edit over a welcome brings a deleted item back, after restarts"},
            {6, 250, "a pending edit over a welcome brings a deleted item back, late in the run"},
        };
        for (const auto &row : seeds)
            QTest::addRow("seed %llu: %s", row.seed, row.found) << row.seed << asked.value_or(row.steps);
    }
    void everyOrderEndsOnTheEditsBoard()
    {
        QFETCH(quint64, seed);
        QFETCH(int, steps);
        const QString failure = runIn(seed, [steps](ConvergenceRun &run) { return run.run(steps); });
        if (!failure.isEmpty())
            QFAIL(qPrintable(failure + QStringLiteral(" (replay: PLINKET_CONVERGENCE_SEED=%1 PLINKET_CONVERGENCE_STEPS=%2)").arg(seed).arg(steps)));
    }

    // Many items in one batch, one more, one of the first raised over them all, then the
    // partner's computer leaving and a new one of theirs joining, after a seeded stretch of
    // everything else: every board and what it would store stack the items alike.
    void stackingSurvivesComingsAndGoings_data()
    {
        QTest::addColumn<quint64>("seed");
        QTest::addColumn<int>("steps");
        for (const quint64 seed : {11, 12, 13, 14})
            QTest::addRow("seed %llu", seed) << seed << stepsFromEnvironment().value_or(60);
    }
    void stackingSurvivesComingsAndGoings()
    {
        QFETCH(quint64, seed);
        QFETCH(int, steps);
        const QString failure = runIn(seed, [steps](ConvergenceRun &run) { return run.runStacking(steps); });
        if (!failure.isEmpty())
            QFAIL(qPrintable(failure));
    }
};

QTEST_GUILESS_MAIN(TestConvergence)
#include "tst_convergence.moc"

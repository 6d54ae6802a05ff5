// bench-needs: plinket_app
// Process start to first window shown: plinket on fresh temporary folders (offscreen, no session
// bus), next to a bare Qt program showing an empty QMainWindow the same way, in the same run,
// each started 10 times (argument: another count). Prints the medians in milliseconds and, last,
// the ratio of plinket's to the bare window's (goal: within 5×).

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

// Milliseconds from the start of `program` to its "the board window is up" line, or none.
std::optional<double> timeToWindow(const QString &program)
{
    QTemporaryDir home;
    QDir(home.path()).mkpath(QStringLiteral("run"));
    QFile::setPermissions(home.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_RUNTIME_DIR", home.filePath("run"));
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    env.insert("XDG_CACHE_HOME", home.filePath("cache"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home.filePath("no-bus"));
    env.insert("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + home.filePath("no-system-bus"));
    env.insert("QT_LOGGING_RULES", "com.vellumworks.plinket.*=true");
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer clock;
    clock.start();
    process.start(program, {});
    QByteArray said;
    std::optional<double> out;
    while (clock.elapsed() < 60000 && process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(5);
        said += process.readAll();
        if (said.contains("the board window is up")) {
            out = double(clock.nsecsElapsed()) / 1e6;
            break;
        }
    }
    process.terminate();
    if (!process.waitForFinished(10000))
        process.kill();
    process.waitForFinished(5000);
    return out;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 10;
    const QDir here(QCoreApplication::applicationDirPath());
    const QString plinket = here.filePath(QStringLiteral("../src/app/plinket"));
    const QString bare = here.filePath(QStringLiteral("bench_bare_window"));
    std::vector<double> app_ms, bare_ms;
    // Alternated, so that a busy moment of the machine weighs on both alike.
    for (int i = 0; i < runs; ++i) {
        const std::optional<double> a = timeToWindow(plinket);
        const std::optional<double> b = timeToWindow(bare);
        if (!a || !b) {
            std::fprintf(stderr, "bench_app_start: %s showed no window\n", !a ? "plinket" : "the bare program");
            return 1;
        }
        app_ms.push_back(*a);
        bare_ms.push_back(*b);
    }
    const double appMedian = median(app_ms);
    const double bareMedian = median(bare_ms);
    std::printf("plinket start to window: %.1f ms\n", appMedian);
    std::printf("bare window start to window: %.1f ms\n", bareMedian);
    std::printf("ratio: %.2f\n", appMedian / bareMedian);
    return 0;
}

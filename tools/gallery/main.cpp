#include "Gallery.h"

#include <QApplication>
#include <QDir>
#include <QTextStream>

#include <cstdio>
#include <string_view>

#include <map>
#include <set>

namespace plinket::gallery {

// Several areas may draw states of one view ("ink-markers" beside "ink-glass"); a picture written
// twice is what goes wrong, and the sink catches that.
static std::multimap<QString, Renderer> &renderers()
{
    static std::multimap<QString, Renderer> map;
    return map;
}

bool add(const QString &view, Renderer renderer)
{
    renderers().emplace(view, std::move(renderer));
    return true;
}

QImage canvas(QSizeF size, const QColor &fill)
{
    QImage image((size * kScale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(kScale);
    image.fill(fill);
    return image;
}

namespace {

class FolderSink : public Sink {
public:
    FolderSink(QDir folder, QString view) : m_folder(std::move(folder)), m_view(std::move(view)) {}
    void write(const QString &state, const QImage &image) override
    {
        const QString name = m_view + "-" + state + ".png";
        static std::set<QString> names;
        if (!names.insert(name).second) {
            QTextStream(stderr) << "gallery: " << name << " is drawn twice; the later picture is left out\n";
            ++failed;
        } else if (!image.save(m_folder.filePath(name))) {
            QTextStream(stderr) << "gallery: could not write " << name << "\n";
            ++failed;
        } else {
            ++written;
        }
    }
    int written = 0;
    int failed = 0;

private:
    QDir m_folder;
    QString m_view;
};

} // namespace
} // namespace plinket::gallery

namespace {

const char *const usage = "usage: gallery <folder> [view…]\n"
                          "Renders every view in its states into <folder> as <view>-<state>.png; views named\n"
                          "after the folder limit the run to them.\n";

} // namespace

int main(int argc, char **argv)
{
    // Read before anything starts: asking for help renders nothing, and an option is never taken
    // for the folder (a folder whose name starts with "-" is given as "./-name").
    if (argc < 2 || argv[1][0] == '-') {
        const std::string_view first = argc < 2 ? std::string_view() : std::string_view(argv[1]);
        const bool help = first == "--help" || first == "-h";
        if (!help && !first.empty())
            std::fprintf(stderr, "gallery: unknown option %s\n", argv[1]);
        std::fputs(usage, help ? stdout : stderr);
        return help ? 0 : 2;
    }
    // The note composer's web view shares the window's GL context.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    QDir folder(args[1]);
    if (!folder.mkpath(".")) {
        QTextStream(stderr) << "gallery: cannot make the folder " << args[1] << "\n";
        return 1;
    }
    int total = 0, failed = 0;
    // Views named after the folder limit the run to them, to look at one view at a time.
    const QStringList only = args.mid(2);
    for (const auto &[view, render] : plinket::gallery::renderers()) {
        if (!only.isEmpty() && !only.contains(view))
            continue;
        plinket::gallery::FolderSink sink(folder, view);
        render(sink);
        total += sink.written;
        failed += sink.failed;
    }
    QTextStream(stdout) << "gallery: wrote " << total << " pictures to " << folder.absolutePath() << "\n";
    return failed == 0 ? 0 : 1;
}

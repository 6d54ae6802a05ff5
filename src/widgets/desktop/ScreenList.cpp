/*
 * Turns QGuiApplication's screen signals into the ScreenList ones, and reads the screens from Qt
 * at each screens() call, so no list of its own can go stale.
 */
#include "widgets/desktop/ScreenList.h"

#include <QGuiApplication>
#include <QScreen>

namespace plinket {

std::optional<QString> Display::id(const QScreen *screen)
{
    if (!screen || screen->name().isEmpty())
        return std::nullopt;
    return screen->name();
}

QtScreenList::QtScreenList(QObject *parent) : ScreenList(parent)
{
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this](QScreen *screen) {
        follow(screen);
        emit screenAdded();
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, [this](QScreen *) { emit screenRemoved(); });
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, &ScreenList::screenChanged);
    // Screens connected before this object existed send no screenAdded, so their geometry is
    // followed from here; later ones are followed by the handler above.
    for (QScreen *screen : QGuiApplication::screens())
        follow(screen);
}

void QtScreenList::follow(QScreen *screen)
{
    connect(screen, &QScreen::geometryChanged, this, &ScreenList::screenChanged);
}

QList<ScreenInfo> QtScreenList::screens() const
{
    QList<ScreenInfo> out;
    for (const QScreen *screen : QGuiApplication::screens())
        out << ScreenInfo{Display::id(screen).value_or(QString()), screen->geometry()};
    return out;
}

} // namespace plinket

#pragma once

// What wakes a program at rest: the paint events each widget gets and the timer events each
// object gets, counted from the whole application between two reports. A widget is named by its
// object name (else its class) and its window's; a timer by its receiver's class and its parent's.

#include <QApplication>
#include <QEvent>
#include <QMap>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace plinket::bench {

class EventCensus final : public QObject {
public:
    EventCensus() { qApp->installEventFilter(this); }
    ~EventCensus() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            const auto *widget = static_cast<QWidget *>(watched);
            ++m_counts[QStringLiteral("paint %1 in %2").arg(name(watched), name(widget->window()))];
        } else if (event->type() == QEvent::Timer) {
            // A QTimer by its interval too: most have no name and no parent.
            const auto *timer = qobject_cast<QTimer *>(watched);
            const QString every = timer ? QStringLiteral(" every %1 ms").arg(timer->interval()) : QString();
            ++m_counts[QStringLiteral("timer %1%2 of %3").arg(name(watched), every, name(watched->parent()))];
        }
        return false;
    }

    void reset() { m_counts.clear(); }

    // Every count since the last report, per second of `seconds`, to stderr; then starts again.
    void report(const char *title, double seconds)
    {
        std::fprintf(stderr, "-- %s (per second)\n", title);
        for (auto it = m_counts.cbegin(); it != m_counts.cend(); ++it)
            std::fprintf(stderr, "  %7.2f  %s\n", it.value() / seconds, qPrintable(it.key()));
        m_counts.clear();
    }

private:
    static QString name(const QObject *object)
    {
        if (!object)
            return QStringLiteral("-");
        const QString objectName = object->objectName();
        return objectName.isEmpty() ? QString::fromLatin1(object->metaObject()->className()) : objectName;
    }

    QMap<QString, int> m_counts;
};

} // namespace plinket::bench

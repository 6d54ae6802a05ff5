#pragma once

// A shader library that records every call of the window's six image functions and answers each
// with a flat picture of the asked size (or, for a name set to fail, a null picture). Set it as the
// board's override to check what a caller passes; calls may come from worker threads.

#include "widgets/support/ShaderLibrary.h"

#include <QMutex>
#include <QSet>

#include <memory>

namespace plinket::test {

class RecordingShaderLibrary {
public:
    struct Call {
        QString name;
        ShaderCall call;
    };

    static inline const QStringList windowFunctions{
        QStringLiteral("windowFrame"), QStringLiteral("windowCurtain"), QStringLiteral("cityPaint"),
        QStringLiteral("cityWindow"),  QStringLiteral("windowLens"),    QStringLiteral("windowGlass")};

    // The library to install: every window function records into this object, which must outlive it.
    ShaderLibrary library()
    {
        ShaderLibrary l;
        for (const QString &name : windowFunctions)
            l.add(name, ShaderLibrary::ImageFunction([state = m_state, name](const ShaderCall &call) {
                QMutexLocker lock(&state->mutex);
                state->calls.push_back({name, call});
                if (state->failing.contains(name))
                    return QImage();
                QImage image(call.pixelSize(), QImage::Format_ARGB32_Premultiplied);
                image.fill(state->fill);
                return image;
            }));
        return l;
    }
    void install() { ShaderLibrary::setShaderOverride(library()); }

    std::vector<Call> calls() const
    {
        QMutexLocker lock(&m_state->mutex);
        return m_state->calls;
    }
    std::vector<Call> calls(const QString &name) const
    {
        std::vector<Call> out;
        for (const Call &c : calls())
            if (c.name == name)
                out.push_back(c);
        return out;
    }
    void clear()
    {
        QMutexLocker lock(&m_state->mutex);
        m_state->calls.clear();
    }
    void setFailing(const QString &name, bool failing = true)
    {
        QMutexLocker lock(&m_state->mutex);
        if (failing)
            m_state->failing.insert(name);
        else
            m_state->failing.remove(name);
    }
    void setFill(QColor colour)
    {
        QMutexLocker lock(&m_state->mutex);
        m_state->fill = colour;
    }

private:
    struct State {
        mutable QMutex mutex;
        std::vector<Call> calls;
        QSet<QString> failing;
        QColor fill = QColor(40, 120, 200);
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace plinket::test

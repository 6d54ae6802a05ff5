#pragma once

// The city photographer's seam: a request for one city view, the photograph that answers it and
// the ways it fails. This header includes no web engine, so that whoever asks for photographs (the
// city view store, tests) does not depend on the one that takes them.

#include <QImage>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <stdexcept>

namespace plinket {

struct CityRenderRequest {
    double lat = 0;     // degrees
    double lon = 0;     // degrees
    double heading = 0; // compass degrees
    double height = 0;  // camera metres above the ground
    double pitch = 0;   // degrees
    double fov = 0;     // vertical, degrees
    int width = 0;      // pixels
    int heightPx = 0;   // pixels
    double supersample = 1;
    double sse = 0; // the tiles' screen-space error target

    bool operator==(const CityRenderRequest &) const = default;
};

struct CityRenderPhotograph {
    QImage color;
    QImage depth; // distance per pixel, encoded as the window shaders read it
    QStringList credits;
    bool complete = false;
};

// Why a photograph failed. `message` is the page's own text for `script`.
class CityRenderFailure : public std::runtime_error {
public:
    enum class Kind { script, noPage, badResponse };

    CityRenderFailure(Kind kind, QString message = {});

    Kind kind() const { return m_kind; }
    const QString &message() const { return m_message; }

    static CityRenderFailure script(const QString &message) { return {Kind::script, message}; }

private:
    Kind m_kind;
    QString m_message;
};

// What the city view store asks of a renderer; the web page one is CityRenderer (widgets/cityview/),
// fakes in tests.
class CityPhotographer {
public:
    virtual ~CityPhotographer() = default;
    // Answers every call exactly once, in the order of the calls; throws only CityRenderFailure.
    // A caller that stops waiting does not stop its photograph.
    virtual QCoro::Task<CityRenderPhotograph> photograph(CityRenderRequest request, QString mapsKey) = 0;
};

} // namespace plinket

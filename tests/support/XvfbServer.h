#pragma once

// An X server of the test's own: Xvfb on a display it picks itself, with DISPLAY pointed at it.
// Start it before the QApplication, so that the application connects to it.

#include <QProcess>
#include <QString>

#include <memory>

namespace plinket::test {

class XvfbServer {
public:
    XvfbServer() = default;
    ~XvfbServer() { stop(); }
    XvfbServer(const XvfbServer &) = delete;
    XvfbServer &operator=(const XvfbServer &) = delete;

    // Starts Xvfb with one screen of `screen` ("800x600x24") and sets DISPLAY; empty on success,
    // else why not (for QSKIP).
    QString start(const QString &screen);
    void stop();

private:
    std::unique_ptr<QProcess> m_process;
};

} // namespace plinket::test

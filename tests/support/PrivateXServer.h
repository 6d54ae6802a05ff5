#pragma once

// An X server of the test's own (Xvfb on a free display, no TCP), so that tests needing a real
// display or a GL context never touch the desktop's.

#include <QProcess>
#include <QString>

namespace plinket::test {

class PrivateXServer {
public:
    // Starts Xvfb with one screen of the given size and waits until it names its display;
    // isRunning() tells whether that worked. Nothing is exported: see display().
    explicit PrivateXServer(const QString &screen = QStringLiteral("1280x1024x24"));
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer &) = delete;
    PrivateXServer &operator=(const PrivateXServer &) = delete;

    bool isRunning() const { return !m_display.isEmpty(); }
    // Why the server could not be started, for QSKIP.
    QString failure() const { return m_failure; }
    // ":<number>", for DISPLAY.
    QString display() const { return m_display; }

private:
    QProcess m_server;
    QString m_display;
    QString m_failure;
};

} // namespace plinket::test

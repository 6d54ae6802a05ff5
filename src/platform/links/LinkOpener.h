#pragma once

// A link handed to the desktop's opener, with word of whether anything took it. Qt's own opener
// says yes as soon as xdg-open has started, and an xdg-open that finds no program for the link
// says so only in how it ends: so xdg-open is started here and watched. The program is started
// with the link as its one argument, never through a shell.

#include <QString>
#include <QUrl>

#include <functional>

namespace plinket {

class LinkOpener {
public:
    // Called once, on the thread that opened: false when nothing here opens the link.
    using Answer = std::function<void(bool opened)>;

    static constexpr int defaultPatienceMs = 5000;

    // `program` stands in for xdg-open; empty finds xdg-open on the path and, where there is none,
    // leaves the link to Qt's opener. An opener still running after `patienceMs` has handed the
    // link to a program that stays in the foreground: that counts as opened.
    explicit LinkOpener(QString program = {}, int patienceMs = defaultPatienceMs);

    void open(const QUrl &url, Answer answer) const;

private:
    QString m_program;
    int m_patienceMs;
};

} // namespace plinket

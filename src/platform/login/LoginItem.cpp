/*
 * Keeps a desktop entry in the autostart folder so that the program starts at login. enable()
 * makes the folder and replaces the entry, while isEnabled() parses whatever entry is there, since
 * others may have changed it. Nothing is cached: both work out the path and go to the disk at each
 * call.
 */
#include "platform/login/LoginItem.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace plinket {

AutostartLoginItem::AutostartLoginItem(QString program, QString folder)
    : m_program(std::move(program))
    , m_folder(std::move(folder))
{
}

QString AutostartLoginItem::folder() const
{
    if (!m_folder.isEmpty())
        return m_folder;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
}

QString AutostartLoginItem::filePath() const
{
    return folder() + QStringLiteral("/plinket.desktop");
}

bool AutostartLoginItem::isEnabled() const
{
    QFile file(filePath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The entry is a few lines; a larger file is not ours to parse whole.
    const QByteArray text = file.read(64 * 1024);
    // Only keys under [Desktop Entry] count, so Hidden=true in another group does not turn the
    // entry off.
    bool inEntry = false;
    for (QByteArray line : text.split('\n')) {
        line = line.trimmed();
        if (line.startsWith('[')) {
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        if (!inEntry)
            continue;
        const qsizetype equals = line.indexOf('=');
        if (equals < 0)
            continue;
        // Comment lines need no test of their own: #Hidden=true gives the key #Hidden, which
        // matches nothing below.
        const QByteArray key = line.left(equals).trimmed();
        const QByteArray value = line.mid(equals + 1).trimmed();
        if (key == "Hidden" && value == "true")
            return false;
        if (key == "X-GNOME-Autostart-enabled" && value == "false")
            return false;
    }
    return true;
}

QString AutostartLoginItem::quotedExec(const QString &program)
{
    QString quoted;
    for (QChar c : program) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    quoted = u'"' + quoted + u'"';
    // Must follow the quoting above, because it also doubles the backslashes added there: a$b is
    // first a\$b, then a\\$b, and a single backslash in the path ends up as four.
    quoted.replace(u'\\', QStringLiteral("\\\\"));
    quoted.replace(u'%', QStringLiteral("%%"));
    return quoted;
}

QByteArray AutostartLoginItem::entry(const QString &program)
{
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Plinket\n"
           "Exec="
        + quotedExec(program).toUtf8() + "\n";
}

std::optional<QString> AutostartLoginItem::enable()
{
    const QString where = folder();
    if (!QDir().mkpath(where))
        return QStringLiteral("cannot make the folder %1").arg(where);
    QSaveFile file(filePath());
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // The old entry stays in place until commit() succeeds, so a failed write does not leave half
    // an entry behind.
    if (file.write(entry(m_program)) < 0 || !file.commit())
        return file.errorString();
    return std::nullopt;
}

} // namespace plinket

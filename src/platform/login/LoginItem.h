#pragma once

// Opening the program when the person logs in. Linux: the XDG autostart entry
// $XDG_CONFIG_HOME/autostart/plinket.desktop (~/.config/autostart when unset).

#include <QString>

#include <optional>

namespace plinket {

class LoginItem {
public:
    virtual ~LoginItem() = default;
    // Whether the program opens at login now.
    virtual bool isEnabled() const = 0;
    // Registers the program; the reason when that failed.
    virtual std::optional<QString> enable() = 0;
};

class AutostartLoginItem final : public LoginItem {
public:
    // program: the absolute path written as the entry's Exec. folder: where autostart entries
    // live; by default read from XDG_CONFIG_HOME at each call.
    explicit AutostartLoginItem(QString program, QString folder = {});

    QString filePath() const;
    // Present, and neither Hidden=true nor X-GNOME-Autostart-enabled=false.
    bool isEnabled() const override;
    // Writes the entry atomically, making the folder.
    std::optional<QString> enable() override;

    // The entry's text for a program path.
    static QByteArray entry(const QString &program);
    // A program path as the Exec key wants it: in double quotes with ", `, $ and \ escaped by a
    // backslash, then every backslash doubled as a string value's escaping asks, and % as %%.
    static QString quotedExec(const QString &program);

private:
    QString folder() const;

    QString m_program;
    QString m_folder;
};

} // namespace plinket
